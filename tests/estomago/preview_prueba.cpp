#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "estomago/fabrica_fotos.hpp"
#include "estomago/preview_jpeg.hpp"

namespace quill::estomago {
namespace {

using prueba::tramo_sintetico;

std::optional<TramoJpeg> buscar(const std::string& s) {
  return extraer_preview_jpeg(s);
}

// A file made of pieces; `esperado` is the index of the piece that must be the preview.
struct CasoPreview {
  const char* nombre;
  std::vector<std::string> piezas;
  std::optional<std::size_t> esperado;
};

std::string relleno(std::size_t n) { return std::string(n, '\x11'); }

// A run without an end marker.
std::string sin_fin(std::size_t largo) {
  std::string s = tramo_sintetico(largo);
  s.resize(s.size() - 2);
  return s;
}

std::vector<CasoPreview> casos() {
  return {
      {"menos de cuatro bytes", {std::string("\xFF\xD8\xFF")}, std::nullopt},
      {"el primero de los dos mayores",
       {relleno(100), tramo_sintetico(9000), relleno(5), tramo_sintetico(1200000), relleno(3),
        tramo_sintetico(1200000), relleno(7)},
       3},
      {"16384 bytes no cuentan", {relleno(10), tramo_sintetico(16384), relleno(10)}, std::nullopt},
      {"16385 bytes cuentan", {relleno(10), tramo_sintetico(16385), relleno(10)}, 1},
      {"un inicio sin fin detiene la búsqueda, el mayor anterior queda",
       {tramo_sintetico(50000), relleno(10), tramo_sintetico(20000), sin_fin(400000)},
       0},
      {"nada tras un tramo sin fin se examina", {relleno(4), sin_fin(30000)}, std::nullopt},
      {"el mayor gana aunque venga después",
       {tramo_sintetico(20000), tramo_sintetico(30000), tramo_sintetico(25000)},
       1},
      {"uno solo un byte mayor, al final justo, gana", {tramo_sintetico(20000), tramo_sintetico(20001)}, 1},
  };
}

TEST(PreviewJpeg, TablaDeTramos) {
  for (const CasoPreview& c : casos()) {
    SCOPED_TRACE(c.nombre);
    std::string archivo;
    std::vector<std::size_t> inicios;
    for (const std::string& p : c.piezas) {
      inicios.push_back(archivo.size());
      archivo += p;
    }
    const auto t = buscar(archivo);
    ASSERT_EQ(t.has_value(), c.esperado.has_value());
    if (!t) continue;
    EXPECT_EQ(t->posicion, inicios[*c.esperado]);
    EXPECT_EQ(t->longitud, c.piezas[*c.esperado].size());
  }
}

TEST(PreviewJpeg, UnaPreviewConSuMiniaturaExifQuedaEntera) {
  // A real preview carrying a real EXIF thumbnail inside its APP1 segment: the thumbnail's end
  // marker is not the preview's end.
  const std::string miniatura = prueba::jpeg_prueba(16, 16);
  const std::string preview =
      prueba::con_exif(prueba::jpeg_prueba(160, 120), prueba::tiff_exif(1, false, miniatura));
  ASSERT_GT(preview.size(), kMinBytesPreview);
  const std::string archivo = prueba::crudo(relleno(300) + preview + relleno(40));
  const auto t = buscar(archivo);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->posicion, 16u + 300u);
  EXPECT_EQ(t->longitud, preview.size());
}

TEST(PreviewJpeg, SinCadenaDeSegmentosTerminaEnLaPrimeraMarcaDeFin) {
  // 0xFF 0x00 is no marker: the chain cannot be walked, so the run ends at the first end
  // marker after its start, here the nested run's.
  const std::string interior = tramo_sintetico(20000);
  const std::string roto = std::string("\xFF\xD8\xFF\x00", 4) + std::string(100, 'z') + interior +
                           std::string(20000, 'z') + "\xFF\xD9";
  const auto t = buscar(roto);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->posicion, 0u);
  EXPECT_EQ(t->longitud, 4u + 100u + interior.size());
  // A segment length past the end of the bytes breaks the chain too.
  std::string largo_roto = tramo_sintetico(30000);
  largo_roto[4] = '\x7F';
  const auto u = buscar(largo_roto);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->longitud, largo_roto.size());
}

TEST(PreviewJpeg, ConEscaneoYSinFinDetiene) {
  // Walkable up to the scan, no end marker anywhere after it.
  const std::string s = sin_fin(40000);
  const FinJpeg f = fin_de_jpeg(s, 0);
  EXPECT_EQ(f.tipo, FinJpeg::Tipo::SinFin);
}

}  // namespace
}  // namespace quill::estomago

namespace quill::estomago {
namespace {

// Hostile bytes: every prefix and many mutations of a preview with a nested thumbnail. Any
// run found lies inside the bytes, starts with a JPEG start and ends with an end marker.
TEST(PreviewJpeg, BytesHostilesNuncaSalenDeLaVista) {
  const std::string preview = prueba::con_exif(prueba::jpeg_prueba(96, 96),
                                               prueba::tiff_exif(6, false, prueba::jpeg_prueba(8, 8)));
  const std::string base = prueba::crudo(std::string(64, '\xFF') + preview + "\xFF\xD8\xFF");
  const auto comprobar = [](const std::string& s) {
    const auto t = extraer_preview_jpeg(s);
    if (!t) return;
    ASSERT_LE(t->posicion + t->longitud, s.size());
    ASSERT_GT(t->longitud, kMinBytesPreview);
    EXPECT_EQ(s.compare(t->posicion, 3, "\xFF\xD8\xFF"), 0);
    EXPECT_EQ(s.compare(t->posicion + t->longitud - 2, 2, "\xFF\xD9"), 0);
  };
  for (std::size_t n = 0; n <= base.size(); n += (n < 600 ? 1 : 997)) comprobar(base.substr(0, n));
  std::mt19937 gen(5);
  for (int i = 0; i < 300; ++i) {
    std::string s = base;
    for (int k = 0; k < 8; ++k) {
      const std::size_t p = gen() % std::min<std::size_t>(s.size(), 400);  // headers live here
      s[p] = static_cast<char>(gen() % 4 == 0 ? 0xFF : gen());
    }
    comprobar(s);
  }
}

}  // namespace
}  // namespace quill::estomago
