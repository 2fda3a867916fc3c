#include "musculos/vision_personas/analisis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "musculos/vision_personas/firma.hpp"
#include "musculos/vision_personas/lienzo.hpp"

namespace quill::vision {
namespace {

using prueba::kPiel;
using prueba::lienzo;
using prueba::pintar;

TEST(VisionAnalisis, AltoDeTrabajo) {
  const struct {
    std::uint32_t w, h, esperado;
  } casos[] = {{4000, 1000, 60}, {1000, 4000, 220}, {640, 427, 107}, {160, 60, 60},
               {160, 220, 220},  {2, 1, 80},        {1, 1, 160},     {0, 100, 220}};
  for (const auto& c : casos) EXPECT_EQ(alto_trabajo(c.w, c.h), c.esperado) << c.w << "x" << c.h;
}

TEST(VisionAnalisis, PielYGrisDeLaBiblioteca) {
  EXPECT_TRUE(es_piel(200, 150, 120));
  EXPECT_FALSE(es_piel(40, 60, 200));
  EXPECT_FALSE(es_piel(200, 195, 120));  // |R - G| <= 8
  EXPECT_FALSE(es_piel(120, 100, 130));  // R <= B
  // Grey goes through 16 bits, rounded to nearest each time: an exact luma of 212.5 gives 212
  // (a one-step 8-bit rounding would give 213).
  codec::Imagen img = lienzo(2, 1, {146, 241, 126});
  pintar(img, 1, 0, 1, 1, kPiel);
  EXPECT_EQ(codec::luma8(img, 0), 212);
  EXPECT_EQ(codec::luma8(img, 1), 158);
  const codec::Imagen gris = codec::convertir(img, 1, 8);
  EXPECT_EQ(gris.datos[0], 212);
  EXPECT_EQ(gris.datos[1], 158);
}

struct Bloque {
  std::uint32_t x, y, w, h;
  std::uint32_t quitar = 0;  // pixels removed from the end of the block's last row
};

std::vector<RegionPiel> regiones_de(std::uint32_t alto, const std::vector<Bloque>& bloques) {
  codec::Imagen p = lienzo(kAnchoTrabajo, alto);
  for (const Bloque& b : bloques) {
    pintar(p, b.x, b.y, b.w, b.h);
    pintar(p, b.x + b.w - b.quitar, b.y + b.h - 1, b.quitar, 1, prueba::kFondo);
  }
  return regiones_piel(mascara_piel(p), kAnchoTrabajo, alto);
}

// The size and shape filters and the order, on a 160-pixel-wide mask (h 60: N = 53; h 220:
// N = 195).
TEST(VisionAnalisis, FiltrosYOrdenDeRegiones) {
  struct Caso {
    const char* que;
    std::uint32_t alto;
    std::vector<Bloque> bloques;
    std::vector<std::uint32_t> x_esperadas;  // kept regions' min x, in order
  };
  const Caso casos[] = {
      {"22 x 10 (2.2) kept", 60, {{10, 10, 22, 10}}, {10}},
      {"23 x 10 dropped", 60, {{10, 10, 23, 10}}, {}},
      {"9 x 20 (0.45) kept", 60, {{10, 10, 9, 20}}, {10}},
      {"8 x 20 dropped", 60, {{10, 10, 8, 20}}, {}},
      {"52 pixels at h 60", 60, {{10, 10, 7, 8, 4}}, {}},
      {"53 pixels at h 60", 60, {{10, 10, 7, 8, 3}}, {10}},
      {"194 pixels at h 220", 220, {{10, 10, 13, 15, 1}}, {}},
      {"195 pixels at h 220", 220, {{10, 10, 13, 15, 0}}, {10}},
      {"largest first, equal counts in seed order",
       60,
       {{100, 2, 10, 10}, {60, 5, 10, 10}, {5, 30, 12, 12}, {130, 40, 10, 10}},
       {5, 100, 60, 130}},
      {"seven equal blobs: the first six in row order",
       60,
       {{140, 1, 8, 8},
        {120, 4, 8, 8},
        {100, 7, 8, 8},
        {80, 10, 8, 8},
        {60, 13, 8, 8},
        {40, 16, 8, 8},
        {20, 19, 8, 8}},
       {140, 120, 100, 80, 60, 40}},
      {"no skin", 60, {}, {}},
  };
  for (const Caso& c : casos) {
    std::vector<std::uint32_t> xs;
    for (const RegionPiel& r : regiones_de(c.alto, c.bloques)) xs.push_back(r.x);
    EXPECT_EQ(xs, c.x_esperadas) << c.que;
  }
  const auto r = regiones_de(60, {{10, 10, 7, 8, 3}});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].pixeles, 53u);
  EXPECT_EQ(r[0].ancho, 7u);
  EXPECT_EQ(r[0].alto, 8u);
}

// A U-shaped region is one region: the flood reaches round the corner.
TEST(VisionAnalisis, RegionConectadaEnU) {
  const auto r = regiones_de(60, {{10, 10, 4, 20}, {10, 26, 20, 4}, {26, 10, 4, 20}});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].x, 10u);
  EXPECT_EQ(r[0].ancho, 20u);
  EXPECT_EQ(r[0].pixeles, 4u * 20 * 2 + 12 * 4);
}

// The eye search on a 40 x 40 grey picture: band rows 8, 10, 12 and columns 4, 6, ... 28; the
// score is G + 28 |x - 20| / 20.
TEST(VisionAnalisis, BusquedaDelOjo) {
  struct Punto {
    std::uint32_t x, y;
    std::uint8_t g;
  };
  struct Caso {
    const char* que;
    std::vector<Punto> oscuros;
    std::uint32_t x, y;
  };
  const Caso casos[] = {
      {"only the background: first point of the expected column", {}, 20, 8},
      {"darker but far loses to lighter and near", {{10, 10, 30}, {18, 12, 40}}, 18, 12},  // 44 vs 42.8
      {"equal scores: the first in scan order", {{18, 12, 40}, {22, 8, 40}}, 22, 8},
      {"odd columns and rows are not visited", {{19, 10, 0}, {20, 9, 0}, {18, 12, 40}}, 18, 12},
  };
  for (const Caso& c : casos) {
    codec::Imagen img = lienzo(40, 40, {200, 200, 200});
    for (const Punto& p : c.oscuros) pintar(img, p.x, p.y, 1, 1, {p.g, p.g, p.g});
    const Gris g(img);
    ContextoCaja caja;
    caja.yn = 0.1f;
    caja.hn = 0.5f;
    caja.fw = 20;
    caja.arriba = 8;
    caja.abajo = 14;
    caja.g = &g;
    const auto ojo = localizar_ojo(caja, 4, 30, 0.5f);
    EXPECT_FLOAT_EQ(ojo[0], static_cast<float>(c.x) / 40.0f) << c.que;
    EXPECT_FLOAT_EQ(ojo[1], static_cast<float>(c.y) / 40.0f) << c.que;
    // A band of two rows, or columns that do not fit, give the default point.
    caja.abajo = 10;
    const auto defecto = localizar_ojo(caja, 4, 30, 0.5f);
    EXPECT_FLOAT_EQ(defecto[0], 0.5f);
    EXPECT_FLOAT_EQ(defecto[1], 0.1f + 0.34f * 0.5f);
    caja.abajo = 14;
    EXPECT_FLOAT_EQ(localizar_ojo(caja, 38, 60, 0.7f)[0], 0.7f);
  }
}

// Laplacian energy: a checkerboard is sharp, a flat field scores 0, a window with no pixel
// inside the 2-pixel margin scores 50.
TEST(VisionAnalisis, FocoOcular) {
  codec::Imagen tablero = lienzo(40, 40, {0, 0, 0});
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = (y % 2); x < 40; x += 2) pintar(tablero, x, y, 1, 1, {100, 100, 100});
  const Gris g(tablero);
  ContextoCaja c;
  c.fw = 20;  // radius 6 (0.14 * 20 = 2.8, clamped up)
  c.g = &g;
  // Every |L| is 400 on a 0/100 checkerboard: 2.2 * 400.
  EXPECT_FLOAT_EQ(medir_foco_ocular(c, 0.5f, 0.5f), 880.0f);
  const codec::Imagen plano = lienzo(40, 40, {90, 90, 90});
  const Gris gp(plano);
  c.g = &gp;
  EXPECT_FLOAT_EQ(medir_foco_ocular(c, 0.0f, 0.0f), 0.0f);
  const codec::Imagen tira = lienzo(40, 4, {90, 90, 90});
  const Gris gt(tira);
  c.g = &gt;
  EXPECT_FLOAT_EQ(medir_foco_ocular(c, 0.5f, 0.5f), 50.0f);
}

// A box on the bottom rows of a 4-row strip: the eye band shrinks to nothing, both eyes take
// their default points and, with no pixel inside the margin, the focus is 50.
TEST(VisionAnalisis, CajaEnElBordeInferior) {
  codec::Imagen d = lienzo(2000, 4);
  pintar(d, 500, 2, 400, 2);
  const auto rostros = analizar_rostros(d);
  ASSERT_EQ(rostros.size(), 1u);
  const RostroDetectado& f = rostros[0];
  const float xn = f.caja[0], yn = f.caja[1], wn = f.caja[2], hn = f.caja[3];
  EXPECT_FLOAT_EQ(f.ojo_izq[0], xn + 0.33f * wn);
  EXPECT_FLOAT_EQ(f.ojo_der[0], xn + 0.67f * wn);
  EXPECT_FLOAT_EQ(f.ojo_izq[1], yn + 0.34f * hn);
  EXPECT_FLOAT_EQ(f.ojo_der[1], yn + 0.34f * hn);
  EXPECT_EQ(f.foco_ocular, 50);
}

// Tiny proxies (the working copy is stretched from one or two pixels) answer with one face.
TEST(VisionAnalisis, ProxiesDeUnoYDosPixeles) {
  for (std::uint32_t w : {1u, 2u}) {
    codec::Imagen d = lienzo(w, 1, kPiel);
    const auto rostros = analizar_rostros(d);
    ASSERT_EQ(rostros.size(), 1u) << w;
    EXPECT_EQ(rostros[0].embedding.size(), kLargoFirma);
    EXPECT_GE(rostros[0].foco_ocular, 1);
    EXPECT_LE(rostros[0].foco_ocular, 99);
  }
}

std::vector<float> unitario(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> v;
  for (std::uint8_t b : bytes) v.push_back(static_cast<float>(b) / 255.0f - 0.5f);
  float s = 0;
  for (float x : v) s += x * x;
  for (float& x : v) x /= std::sqrt(s);
  return v;
}

float norma(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += double{x} * x;
  return static_cast<float>(std::sqrt(s));
}

TEST(VisionFirma, OchoPorOchoTalCualYDieciseisReducido) {
  // An 8 x 8 crop is read as it is.
  codec::Imagen ocho = std::move(codec::crear_imagen(8, 8, 1, 8).valor());
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < 64; ++i) bytes[i] = ocho.datos[i] = static_cast<std::uint8_t>(i * 4);
  EXPECT_EQ(firma_rostro(ocho), unitario(bytes));
  EXPECT_NEAR(norma(firma_rostro(ocho)), 1.0f, 1e-6f);
  // 16 x 16, black top half, white bottom half: rows 3 and 4 blend with weights 1/8, 3/8, 3/8,
  // 1/8 over input rows 5..8 and 7..10: 255 / 8 = 31.875 -> 32 and 255 * 7 / 8 = 223.125 -> 223.
  codec::Imagen dieciseis = std::move(codec::crear_imagen(16, 16, 1, 8).valor());
  for (std::size_t i = 0; i < 256; ++i) dieciseis.datos[i] = i >= 128 ? 255 : 0;
  const std::uint8_t filas[8] = {0, 0, 0, 32, 223, 255, 255, 255};
  std::vector<std::uint8_t> esperados;
  for (std::uint8_t f : filas) esperados.insert(esperados.end(), 8, f);
  EXPECT_EQ(firma_rostro(dieciseis), unitario(esperados));
  // An all-grey crop of 127.5 would be all zeros; 128 is nearly so and still unit length.
  codec::Imagen gris = std::move(codec::crear_imagen(12, 9, 1, 8).valor());
  std::fill(gris.datos.begin(), gris.datos.end(), 128);
  EXPECT_NEAR(norma(firma_rostro(gris)), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace quill::vision
