/*
 * Runs a table of paths through the four path functions, which decide from the text of the path
 * whether a photo is raw or supported and which format and name to show; no file is created. A
 * second test then goes through the accepted extensions one by one, so dropping one from either
 * group fails with that extension in the message.
 */
#include <gtest/gtest.h>

#include "estomago/tipos_foto.hpp"

namespace quill::estomago {
namespace {

struct CasoTipo {
  const char* ruta;
  bool raw, soportada;
  const char* formato;
  const char* nombre;
};

// The format is the extension in capitals, while the name keeps its own case: "x.Nef" gives "NEF"
// and "x.Nef". Only the last extension counts, so "x.nef.bak" is "BAK". Without an extension the
// format is "IMG", as for ".nef", whose leading dot starts a name; a lone final dot gives an empty
// format instead.
const CasoTipo kCasos[] = {
    {"DSC_0001.NEF", true, true, "NEF", "DSC_0001.NEF"},
    {"x.Nef", true, true, "NEF", "x.Nef"},
    {"/fotos/x.nef", true, true, "NEF", "x.nef"},
    {"x.nef.bak", false, false, "BAK", "x.nef.bak"},
    {".nef", false, false, "IMG", ".nef"},
    {"album.2024/foto", false, false, "IMG", "foto"},
    {"foto.", false, false, "", "foto."},
    {"a.jpeg", false, true, "JPEG", "a.jpeg"},
    {"a.TIFF", false, true, "TIFF", "a.TIFF"},
    {"a.WebP", false, true, "WEBP", "a.WebP"},
    {"a.pef", true, true, "PEF", "a.pef"},
    {"a.rw2", true, true, "RW2", "a.rw2"},
    {"a.txt", false, false, "TXT", "a.txt"},
    {"a.jpg/", false, true, "JPG", "a.jpg"},    // trailing separator ignored
    {"a.jpg/.", false, true, "JPG", "a.jpg"},
    {"fotos/..", false, false, "IMG", "Foto"},  // ends in the parent component: no name
    {"", false, false, "IMG", "Foto"},
    {"/", false, false, "IMG", "Foto"},
    // Only A-Z fold: a dotless capital I (U+0130) never matches "i".
    {"a.t\xC4\xB0" "f", false, false, "T\xC4\xB0" "F", "a.t\xC4\xB0" "f"},
    // Extension that is not UTF-8: none; a name that is not UTF-8: "Foto".
    {"a.jp\xFF", false, false, "IMG", "Foto"},
    {"caf\xE9.jpg", false, true, "JPG", "Foto"},
};

TEST(TiposFoto, TablaDeExtensiones) {
  for (const CasoTipo& c : kCasos) {
    SCOPED_TRACE(c.ruta);
    EXPECT_EQ(es_archivo_raw(c.ruta), c.raw);
    EXPECT_EQ(es_foto_soportada(c.ruta), c.soportada);
    EXPECT_EQ(formato_de(c.ruta), c.formato);
    EXPECT_EQ(nombre_de(c.ruta), c.nombre);
  }
}

TEST(TiposFoto, LasNueveExtensionesRawYLasSeisComunes) {
  for (const char* e : {"dng", "nef", "cr2", "cr3", "arw", "raf", "orf", "rw2", "pef"}) {
    EXPECT_TRUE(es_archivo_raw(std::string("f.") + e)) << e;
    EXPECT_TRUE(es_foto_soportada(std::string("F.") + e)) << e;
  }
  for (const char* e : {"jpg", "jpeg", "png", "tif", "tiff", "webp"}) {
    EXPECT_FALSE(es_archivo_raw(std::string("f.") + e)) << e;
    EXPECT_TRUE(es_foto_soportada(std::string("f.") + e)) << e;
  }
  // "jp" begins both "jpg" and "jpeg", so the whole extension has to match, not a prefix.
  EXPECT_FALSE(es_foto_soportada("f.heic"));
  EXPECT_FALSE(es_foto_soportada("f.jp"));
}

}  // namespace
}  // namespace quill::estomago
