/*
 * Exercises sending photos to a gallery folder of a separately installed program, and the search
 * for that installation. The fixture builds a fake installation in a temporary folder and points
 * two environment variables at it, so the calls without explicit locations resolve inside that
 * folder. The tests then transmit real files and compare the resulting folder, copied bytes and
 * manifest, or remove the installation piece by piece to see which location wins.
 */
#include "archivista/galeria.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "estomago/fabrica_fotos.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {
namespace {

using prueba::CarpetaTemporal;

using prueba::contar_entradas;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

class Galeria : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(d / "instalada" / "datos_lounge");
    fs::create_directories(d / "datos");
    ::setenv("QUILLMERE_TAMBORELA_CANDIDATAS", ((d / "falta").string() + "::" + (d / "instalada").string()).c_str(), 1);
    ::setenv("LOCALAPPDATA", (d / "datos").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("QUILLMERE_TAMBORELA_CANDIDATAS"); }
  // Expected location of an output file; nombre may also be a show's folder, since the tests
  // append file names to the result.
  fs::path muestra(const std::string& nombre) const {
    return d / "instalada" / "datos_lounge" / "corvane_gallery_quillmere" / nombre;
  }

  // Must stay declared before d: members are initialised in declaration order, and d takes its
  // path from this one.
  CarpetaTemporal carpeta;
  const fs::path d = carpeta.ruta();
};

TEST_F(Galeria, ObrasYManifiesto) {
  // A RAW-like file whose preview (over 16 KiB) carries an EXIF thumbnail: written whole.
  const std::string preview = prueba::con_exif(prueba::jpeg_prueba(160, 120), prueba::tiff_exif(1, false, prueba::jpeg_prueba(16, 16)));
  // Guards the premise of the test: a preview of 16384 bytes or less would be skipped like the one
  // in solo_miniatura.CR2.
  ASSERT_GT(preview.size(), 16384u);
  const fs::path raw = d / "DSC_0001.NEF";
  escribir_archivo(raw, prueba::crudo(std::string(300, 'a') + preview + std::string(40, 'b')));
  const fs::path jpg = d / "boda.jpg";
  escribir_archivo(jpg, "bytes de una foto");
  const fs::path pequena = d / "solo_miniatura.CR2";  // only small previews: skipped
  escribir_archivo(pequena, prueba::crudo(prueba::tramo_sintetico(16384)));
  fs::create_directories(d / "carpeta.jpg");
  // Opening a named pipe for reading normally blocks until a writer appears, so a transmission
  // that did not rule it out could hang here.
  ASSERT_EQ(::mkfifo((d / "x.jpg").c_str(), 0600), 0);

  auto r = tamborela_transmitir({raw.string(), jpg.string(), (d / "carpeta.jpg").string(), (d / "falta.jpg").string(),
                                 pequena.string(), (d / "x.jpg").string()},
                                "Boda Ana & Luis", "Ana", "calido");
  ASSERT_TRUE(r.ok()) << r.error();
  // Six paths go in, but the directory, the missing file, the small-preview RAW and the pipe are
  // dropped without failing the call.
  EXPECT_EQ(r->cantidad_obras, 2u);
  // The space, the ampersand and the next space each become an underscore, hence the three in a
  // row. The manifest keeps the title as given.
  EXPECT_EQ(r->carpeta_destino, muestra("Boda_Ana___Luis").string());
  EXPECT_EQ(serializar_compacto(transmision_a_valor(*r)),
            R"({"cantidad_obras":2,"carpeta_destino":")" + muestra("Boda_Ana___Luis").string() + R"(","clima":"calido"})");
  // Equality with the whole preview shows that extraction did not stop at the end marker of the
  // thumbnail nested inside it.
  EXPECT_EQ(leer_archivo_entero(muestra("Boda_Ana___Luis") / "DSC_0001.jpg"), preview);
  EXPECT_EQ(leer_archivo_entero(muestra("Boda_Ana___Luis") / "boda.jpg"), "bytes de una foto");
  // Two works and the manifest; skipped inputs leave nothing behind.
  EXPECT_EQ(contar_entradas(muestra("Boda_Ana___Luis")), 3u);
  // Compared byte for byte: sorted keys, two-space indent and no final line break. A work taken
  // from a RAW file records its source under origen_raw, a plain copy under origen.
  EXPECT_EQ(leer_archivo_entero(muestra("Boda_Ana___Luis") / "manifiesto_corvane.json"),
            "{\n"
            "  \"autor\": \"Ana\",\n"
            "  \"clima\": \"calido\",\n"
            "  \"ecosistema\": \"Quillmere Studio -> La Tamborela\",\n"
            "  \"muestra\": \"Boda Ana & Luis\",\n"
            "  \"obras\": [\n"
            "    {\n"
            "      \"archivo\": \"DSC_0001.jpg\",\n"
            "      \"autor\": \"Ana\",\n"
            "      \"origen_raw\": \"" + raw.string() + "\"\n"
            "    },\n"
            "    {\n"
            "      \"archivo\": \"boda.jpg\",\n"
            "      \"autor\": \"Ana\",\n"
            "      \"origen\": \"" + jpg.string() + "\"\n"
            "    }\n"
            "  ],\n"
            "  \"schema\": \"tesaluna.corvane_gallery.v1\"\n"
            "}");
}

TEST_F(Galeria, NombresDeMuestraListaVaciaYMismoNombre) {
  // No character of this title survives as a usable folder name, so the default one is used. An
  // empty list still creates the folder and a manifest.
  auto vacia = tamborela_transmitir({}, "%%% ???", "A", "c");
  ASSERT_TRUE(vacia.ok());
  EXPECT_EQ(vacia->cantidad_obras, 0u);
  const std::string manifiesto = leer_archivo_entero(muestra("Muestra_Quillmere") / "manifiesto_corvane.json");
  EXPECT_NE(manifiesto.find("\"muestra\": \"%%% ???\""), std::string::npos);
  EXPECT_NE(manifiesto.find("\"obras\": [],"), std::string::npos);

  // Two works of one name in one transmission: two files, one entry each.
  const std::string preview = prueba::tramo_sintetico(20000, 'r');
  escribir_archivo(d / "IMG_0001.NEF", prueba::crudo(preview));
  escribir_archivo(d / "IMG_0001.jpg", "jpeg");
  fs::create_directories(muestra("s"));
  // A leftover from an earlier run is overwritten. Only names already used within the same
  // transmission get a suffix, so the RAW preview takes IMG_0001.jpg and the second work becomes
  // IMG_0001_1.jpg.
  escribir_archivo(muestra("s") / "IMG_0001.jpg", "de una transmisión anterior");
  auto r = tamborela_transmitir({(d / "IMG_0001.NEF").string(), (d / "IMG_0001.jpg").string()}, "s", "A", "c");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->cantidad_obras, 2u);
  EXPECT_EQ(leer_archivo_entero(muestra("s") / "IMG_0001.jpg"), preview);
  EXPECT_EQ(leer_archivo_entero(muestra("s") / "IMG_0001_1.jpg"), "jpeg");
  const std::string m = leer_archivo_entero(muestra("s") / "manifiesto_corvane.json");
  EXPECT_NE(m.find("\"archivo\": \"IMG_0001_1.jpg\""), std::string::npos);
}

// Source and destination are the same file here. Opening it for writing before reading it would
// truncate the only copy, yet the work must still be counted.
TEST_F(Galeria, UnaObraQueYaEsSuDestinoNoSeVacia) {
  fs::create_directories(muestra("m"));
  const fs::path obra = muestra("m") / "foto.jpg";
  escribir_archivo(obra, "la foto entera");
  auto r = tamborela_transmitir({obra.string()}, "m", "A", "c");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->cantidad_obras, 1u);
  EXPECT_EQ(leer_archivo_entero(obra), "la foto entera");
}

TEST_F(Galeria, Localizar) {
  const fs::path solo_interfaz = d / "b";
  fs::create_directories(solo_interfaz / "interfaz_escritorio");
  const fs::path sin_sub = d / "datos" / "LaTamborela";
  // A listed candidate needs one of its two sub-folders; the per-user one needs none.
  EXPECT_EQ(localizar_tamborela({d / "vacia", solo_interfaz}, sin_sub), solo_interfaz);
  EXPECT_EQ(localizar_tamborela({d / "vacia"}, sin_sub), std::nullopt);
  EXPECT_FALSE(fs::exists(sin_sub));  // never created by looking
  fs::create_directories(sin_sub);
  EXPECT_EQ(localizar_tamborela({d / "vacia"}, sin_sub), sin_sub);
  // Without arguments the search uses the environment set by the fixture: the first candidate does
  // not exist, and the second qualifies through datos_lounge.
  EXPECT_EQ(localizar_tamborela(), d / "instalada");

  ::setenv("QUILLMERE_TAMBORELA_CANDIDATAS", (d / "nada").c_str(), 1);
  // With no valid candidate left, the per-user folder under LOCALAPPDATA is taken; it is the same
  // path as sin_sub, created above.
  EXPECT_EQ(localizar_tamborela(), sin_sub);
  fs::remove(sin_sub);
  // Even an empty list needs an installation, so the error comes from the search and not from the
  // works.
  auto r = tamborela_transmitir({}, "m", "A", "c");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se detectó La Tamborela instalada en el PC (ej. A:\\LaTamborela)");
}

}  // namespace
}  // namespace quill::archivista
