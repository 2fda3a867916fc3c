#include "codec/remuestreo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/ayudas.hpp"

namespace quill::codec {
namespace {

Imagen constante(std::uint32_t w, std::uint32_t h, int canales, int bits, std::uint16_t valor) {
  Imagen img = std::move(crear_imagen(w, h, canales, bits).valor());
  for (std::size_t i = 0; i < img.pixeles() * canales; ++i) {
    if (bits == 16)
      img.muestras16()[i] = valor;
    else
      img.datos[i] = static_cast<std::uint8_t>(valor);
  }
  return img;
}

std::uint32_t muestra(const Imagen& img, std::size_t i) {
  return img.bits == 16 ? img.muestras16()[i] : img.datos[i];
}

struct Tamano {
  std::uint32_t ancho, alto;
};
constexpr Tamano kOrigenes[] = {{1, 1}, {7, 5}, {64, 48}, {1, 40}};
constexpr Tamano kDestinos[] = {{1, 1}, {3, 2}, {96, 72}, {200, 13}, {1, 96}, {5, 300}};

TEST(Remuestreo, ImagenConstanteSigueConstanteConTamanoExacto) {
  for (Filtro f : {Filtro::lanczos3, Filtro::triangulo})
    for (int bits : {8, 16})
      for (int canales : {1, 3, 4})
        for (const auto& o : kOrigenes)
          for (const auto& d : kDestinos) {
            const std::uint16_t valor = bits == 16 ? 65535 : 255;
            for (std::uint16_t v : {std::uint16_t(0), std::uint16_t(valor / 3), valor}) {
              auto r = redimensionar(constante(o.ancho, o.alto, canales, bits, v), d.ancho, d.alto, f);
              ASSERT_TRUE(r) << r.error();
              ASSERT_EQ(r->ancho, d.ancho);
              ASSERT_EQ(r->alto, d.alto);
              ASSERT_EQ(r->canales, canales);
              ASSERT_EQ(r->bits, bits);
              for (std::size_t i = 0; i < r->pixeles() * canales; ++i)
                ASSERT_EQ(muestra(*r, i), v) << o.ancho << "x" << o.alto << " -> " << d.ancho << "x"
                                             << d.alto << " bits " << bits << " muestra " << i;
            }
          }
}

TEST(Remuestreo, MismoTamanoEsCopiaYDestinoNuloFalla) {
  const Imagen img = prueba::patron(9, 4, 3, 16);
  auto r = redimensionar_lanczos3(img, 9, 4);
  ASSERT_TRUE(r);
  EXPECT_TRUE(prueba::iguales(*r, img));
  EXPECT_FALSE(redimensionar_lanczos3(img, 0, 4));
  EXPECT_FALSE(redimensionar_triangulo(img, 4, 0));
  EXPECT_FALSE(redimensionar_triangulo(Imagen{}, 4, 4));
  EXPECT_FALSE(redimensionar_lanczos3(img, 65535, 65535));
}

// A mirrored input gives the mirrored output: catches half-pixel offsets in the sample centres.
TEST(Remuestreo, SimetriaEspecular) {
  for (Filtro f : {Filtro::lanczos3, Filtro::triangulo}) {
    const Imagen img = prueba::patron(31, 1, 1, 8, 3);
    Imagen espejo = img;
    for (std::uint32_t x = 0; x < 31; ++x) espejo.datos[x] = img.datos[30 - x];
    for (std::uint32_t w : {7u, 12u, 50u}) {
      auto a = redimensionar(img, w, 1, f);
      auto b = redimensionar(espejo, w, 1, f);
      ASSERT_TRUE(a && b);
      for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(a->datos[x], b->datos[w - 1 - x]) << w;
    }
  }
}

TEST(Remuestreo, SobreoscilacionDeLanczosSeRecortaYElTrianguloPromedia) {
  // A hard black/white edge makes Lanczos ring below 0 and above the maximum: clamped.
  Imagen borde = constante(16, 1, 1, 16, 0);
  for (std::uint32_t x = 8; x < 16; ++x) borde.muestras16()[x] = 65535;
  auto r = redimensionar_lanczos3(borde, 40, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->muestras16()[0], 0);
  EXPECT_EQ(r->muestras16()[39], 65535);
  // Halving alternating 0/200 columns with the triangle filter gives their mean (away from
  // the borders, where the window is cut short).
  Imagen rayas = constante(64, 4, 1, 8, 0);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 1; x < 64; x += 2) rayas.datos[y * 64 + x] = 200;
  auto t = redimensionar_triangulo(rayas, 32, 2);
  ASSERT_TRUE(t);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 1; x < 31; ++x) EXPECT_NEAR(t->datos[y * 32 + x], 100, 1) << x;
}

TEST(Remuestreo, ReduccionGrandeDeFotoASeisMegapixeles) {
  const Imagen img = prueba::degradado(3000, 2000);
  auto r = redimensionar_triangulo(img, 96, 64);
  ASSERT_TRUE(r);
  // The gradient survives: red rises left to right, green top to bottom.
  EXPECT_LT(r->datos[0], r->datos[(95) * 3]);
  EXPECT_LT(r->datos[1], r->datos[(63 * 96) * 3 + 1]);
}

// The 32-bit weight mode on single rows and columns (grey, 8 bits); expected bytes worked by hand
// from the float formulas. The last rows are sizes where the two modes part by one.
TEST(Remuestreo, PesosDe32BitsEnUnaDimension) {
  struct Caso {
    std::vector<std::uint8_t> entrada;
    std::uint32_t salida;
    std::vector<std::uint8_t> f32, f64;
  };
  const Caso casos[] = {
      {{10, 20, 200, 255}, 2, {41, 198}, {41, 198}},
      {{0, 100, 255}, 8, {0, 6, 44, 81, 129, 187, 245, 255}, {0, 6, 44, 81, 129, 187, 245, 255}},
      {{137}, 8, std::vector<std::uint8_t>(8, 137), std::vector<std::uint8_t>(8, 137)},
      {{0, 1, 50, 99, 150, 200, 254, 255}, 8, {0, 1, 50, 99, 150, 200, 254, 255},
       {0, 1, 50, 99, 150, 200, 254, 255}},
      {{80, 80, 80, 79, 79, 79}, 1, {80}, {79}},  // exact sum 79.5: float weights land above it
      {{108, 18, 227, 57, 145}, 4, {85, 105, 128, 123}, {86, 105, 128, 123}},
      {{3, 253, 34, 185, 255, 43}, 9, {3, 128, 216, 70, 110, 197, 243, 149, 43},
       {3, 128, 217, 71, 110, 197, 243, 149, 43}},
  };
  for (const Caso& c : casos) {
    const auto n = static_cast<std::uint32_t>(c.entrada.size());
    for (bool fila : {true, false}) {
      Imagen img = std::move(crear_imagen(fila ? n : 1, fila ? 1 : n, 1, 8).valor());
      std::copy(c.entrada.begin(), c.entrada.end(), img.datos.begin());
      const std::uint32_t w = fila ? c.salida : 1, h = fila ? 1 : c.salida;
      auto a = redimensionar(img, w, h, Filtro::triangulo, PesosFiltro::f32);
      auto b = redimensionar(img, w, h, Filtro::triangulo);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(std::vector<std::uint8_t>(a->datos.begin(), a->datos.end()), c.f32)
          << n << " -> " << c.salida << (fila ? " fila" : " columna");
      EXPECT_EQ(std::vector<std::uint8_t>(b->datos.begin(), b->datos.end()), c.f64)
          << n << " -> " << c.salida << (fila ? " fila" : " columna");
    }
  }
}

// Channels are filtered independently, and pictures of 3 and 4 channels take their own
// path: each channel of such a result equals the one-channel result of that channel alone,
// bit for bit (halves, clamps and the row's last pixel included), at 8 and 16 bits.
TEST(Remuestreo, CadaCanalComoSiFueraSolo) {
  std::uint32_t semilla = 12345;
  auto azar = [&] { return semilla = semilla * 1103515245u + 12345u; };
  for (int bits : {8, 16})
    for (int canales : {3, 4})
      for (Filtro f : {Filtro::triangulo, Filtro::lanczos3})
        for (Tamano t : {Tamano{37, 23}, Tamano{320, 200}}) {
          Imagen img = std::move(crear_imagen(t.ancho, t.alto, canales, bits).valor());
          const std::size_t n = img.pixeles() * static_cast<std::size_t>(canales);
          // Extremes often, so Lanczos overshoots and is clamped on both sides.
          for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t v = azar() >> 8, tope = bits == 16 ? 65535 : 255;
            const std::uint32_t m = v % 4 == 0 ? 0 : v % 4 == 1 ? tope : (v >> 2) % (tope + 1);
            if (bits == 16)
              img.muestras16()[i] = static_cast<std::uint16_t>(m);
            else
              img.datos[i] = static_cast<std::uint8_t>(m);
          }
          for (Tamano d : {Tamano{128, 96}, Tamano{11, 7}, Tamano{401, 13}}) {
            auto todo = redimensionar(img, d.ancho, d.alto, f);
            ASSERT_TRUE(todo);
            for (int c = 0; c < canales; ++c) {
              Imagen uno = std::move(crear_imagen(t.ancho, t.alto, 1, bits).valor());
              for (std::size_t p = 0; p < img.pixeles(); ++p) {
                if (bits == 16)
                  uno.muestras16()[p] = img.muestras16()[p * canales + c];
                else
                  uno.datos[p] = img.datos[p * canales + c];
              }
              auto solo = redimensionar(uno, d.ancho, d.alto, f);
              ASSERT_TRUE(solo);
              std::size_t distintas = 0;
              for (std::size_t p = 0; p < solo->pixeles(); ++p)
                distintas += muestra(*todo, p * canales + c) != muestra(*solo, p);
              EXPECT_EQ(distintas, 0u) << bits << " bits, " << canales << " canales, canal " << c << ", "
                                       << t.ancho << "x" << t.alto << " -> " << d.ancho << "x" << d.alto;
            }
          }
        }
}

}  // namespace
}  // namespace quill::codec

namespace quill::codec {
namespace {

TEST(MuestreoVecino, TomaElPixelBajoElCentro) {
  // A 10 x 1 grey ramp (value = column) sampled to 4 x 1 and a 2 x 3 RGB picture up to 4 x 6.
  Imagen rampa = std::move(crear_imagen(10, 1, 1, 8).valor());
  for (std::uint8_t x = 0; x < 10; ++x) rampa.datos[x] = x;
  auto r = muestrear_vecino(rampa, 4, 1);
  ASSERT_TRUE(r.ok());
  // Centres 1.25, 3.75, 6.25, 8.75.
  EXPECT_EQ(std::vector<int>(r->datos.begin(), r->datos.end()), (std::vector<int>{1, 3, 6, 8}));
  Imagen rgb = std::move(crear_imagen(2, 3, 3, 16).valor());
  for (std::size_t i = 0; i < 18; ++i) rgb.muestras16()[i] = static_cast<std::uint16_t>(1000 * i);
  auto g = muestrear_vecino(rgb, 4, 6);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->canales, 3);
  EXPECT_EQ(g->bits, 16);
  // Output (3, 5) lies over source (1, 2): samples 15, 16, 17.
  EXPECT_EQ(g->muestras16()[(5 * 4 + 3) * 3 + 2], 17000);
  EXPECT_FALSE(muestrear_vecino(rgb, 0, 3).ok());
  EXPECT_FALSE(muestrear_vecino(Imagen{}, 3, 3).ok());
}

}  // namespace
}  // namespace quill::codec
