// The frame arithmetic on in-memory sensor records.
#include "musculos/raw14/revelado.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "musculos/raw14/decodificar_raw14.hpp"
#include "musculos/raw14/hilos_raw14.hpp"
#include "sensor_memoria.hpp"

using namespace quill;
using prueba::bayer;
using prueba::bayer_aleatorio;

namespace {

const float* pixel(const FrameRaw14& f, std::uint32_t x, std::uint32_t y) {
  return f.pixeles_rgba.data() + (std::size_t(y) * f.ancho + x) * 4;
}

TEST(Binning, FactorYTamanoDelFrame) {
  struct Caso {
    std::uint32_t ancho, alto, limite, factor, frame_ancho, frame_alto;
  } casos[] = {
      {3200, 2000, 3200, 1, 3200, 2000},  // long edge equal to the limit: not reduced
      {3201, 2000, 3200, 2, 1600, 1000},  // one above: halved
      {6000, 4000, 3200, 2, 3000, 2000},
      {6001, 4000, 2000, 4, 1500, 1000},  // ceil(3.0005)
      {6000, 4000, 2400, 3, 2000, 1333},
      {6000, 4000, 1800, 4, 1500, 1000},
      {4000, 6000, 3200, 2, 2000, 3000},  // portrait sensor: the long edge is the height
      {100, 20, 1, 100, 1, 1},            // never below one pixel
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.ancho) + "x" + std::to_string(c.alto) + " @" + std::to_string(c.limite));
    const std::uint32_t e = factor_binning(c.ancho, c.alto, c.limite);
    EXPECT_EQ(e, c.factor);
    EXPECT_EQ(std::max<std::uint32_t>(1, c.ancho / e), c.frame_ancho);
    EXPECT_EQ(std::max<std::uint32_t>(1, c.alto / e), c.frame_alto);
  }
  EXPECT_EQ(factor_binning(100, 100, 0), 4294967295u);
}

TEST(Binning, TamanosRealesYRechazos) {
  struct Caso {
    std::uint32_t ancho, alto, limite;
    bool ok;
    std::uint32_t frame_ancho, frame_alto;
  } casos[] = {
      {16, 16, 3200, true, 16, 16},   {40, 30, 40, true, 40, 30}, {41, 30, 40, true, 20, 15},
      {37, 29, 12, true, 9, 7},       {15, 2000, 3200, false, 0, 0}, {2000, 15, 3200, false, 0, 0},
  };
  for (const auto& c : casos) {
    auto s = bayer(c.ancho, c.alto, [](auto, auto) { return std::uint16_t(100); });
    auto r = revelar_sensor(s.datos(), c.limite);
    ASSERT_EQ(r.ok(), c.ok) << c.ancho << "x" << c.alto;
    if (!c.ok) {
      EXPECT_EQ(r.error(), "Dimensiones RAW inválidas");
      continue;
    }
    EXPECT_EQ(r->ancho, c.frame_ancho);
    EXPECT_EQ(r->alto, c.frame_alto);
    // Byte length and alpha.
    EXPECT_EQ(copiar_frame_raw14(*r).size(), std::size_t(c.frame_ancho) * c.frame_alto * 16);
    for (std::size_t i = 3; i < r->pixeles_rgba.size(); i += 4) ASSERT_EQ(r->pixeles_rgba[i], 1.0f);
  }
}

TEST(Frame, BytesLittleEndian) {
  FrameRaw14 f;
  f.ancho = f.alto = 1;
  f.pixeles_rgba = {0.25f, 0.5f, 1.5f, 1.0f};
  const auto b = copiar_frame_raw14(f);
  ASSERT_EQ(b.size(), 16u);
  const std::uint8_t r[4] = {0x00, 0x00, 0x80, 0x3E};  // 0.25f
  const std::uint8_t a[4] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f
  EXPECT_EQ(std::memcmp(b.data(), r, 4), 0);
  EXPECT_EQ(std::memcmp(b.data() + 12, a, 4), 0);
}

// At factor 1 each pixel gathers its 3 × 3 neighbourhood, the centre weighing 4.
TEST(Reunion, BayerFactorUno) {
  auto s = bayer_aleatorio(20, 18, 900);
  auto r = revelar_sensor(s.datos(), 3200);
  ASSERT_TRUE(r.ok());
  auto v = [&](std::uint32_t y, std::uint32_t x) { return float(s.muestras[y * 20 + x]) / 1000.0f; };
  // Red site (even row, even column), away from the border.
  {
    const std::uint32_t y = 6, x = 8;
    const float* p = pixel(*r, x, y);
    EXPECT_EQ(p[0], 4.0f * v(y, x) / 4.0f);
    EXPECT_FLOAT_EQ(p[1], (v(y - 1, x) + v(y, x - 1) + v(y, x + 1) + v(y + 1, x)) / 4.0f);
    EXPECT_FLOAT_EQ(p[2], (v(y - 1, x - 1) + v(y - 1, x + 1) + v(y + 1, x - 1) + v(y + 1, x + 1)) / 4.0f);
  }
  // Green site on a red row.
  {
    const std::uint32_t y = 6, x = 9;
    const float* p = pixel(*r, x, y);
    EXPECT_FLOAT_EQ(p[1], (4.0f * v(y, x) + v(y - 1, x - 1) + v(y - 1, x + 1) + v(y + 1, x - 1) +
                           v(y + 1, x + 1)) / 8.0f);
    EXPECT_FLOAT_EQ(p[0], (v(y, x - 1) + v(y, x + 1)) / 2.0f);
    EXPECT_FLOAT_EQ(p[2], (v(y - 1, x) + v(y + 1, x)) / 2.0f);
  }
  // Corner: the window is clipped to the image (red centre, one green each side, one blue).
  {
    const float* p = pixel(*r, 0, 0);
    EXPECT_EQ(p[0], v(0, 0));
    EXPECT_FLOAT_EQ(p[1], (v(0, 1) + v(1, 0)) / 2.0f);
    EXPECT_EQ(p[2], v(1, 1));
  }
}

// The gathering rule written plainly, for any pattern: each class's members of the clipped
// window in row order, the centre as 4 × v with weight 4.
Rgb reunir_referencia(const prueba::SensorMemoria& s, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t w = s.base.ancho, h = s.base.alto;
  const std::uint8_t clase[4] = {0, 1, 2, 1};
  float suma[3] = {0, 0, 0}, peso[3] = {0, 0, 0};
  for (std::uint32_t yy = y > 0 ? y - 1 : 0; yy <= std::min(y + 1, h - 1); ++yy)
    for (std::uint32_t xx = x > 0 ? x - 1 : 0; xx <= std::min(x + 1, w - 1); ++xx) {
      const int k = clase[s.base.color(yy, xx)];
      const float v = float(s.muestras[yy * w + xx]) / 1000.0f;
      const bool centro = yy == y && xx == x;
      suma[k] += centro ? 4.0f * v : v;
      peso[k] += centro ? 4.0f : 1.0f;
    }
  Rgb r;
  for (int k = 0; k < 3; ++k) r[k] = peso[k] > 0 ? suma[k] / peso[k] : 0.0f;
  return r;
}

TEST(Reunion, FactorUnoIgualALaDefinicionParaCualquierPatron) {
  struct Caso {
    std::uint32_t filas, columnas;
    std::vector<std::uint8_t> indices;
  } casos[] = {
      {2, 2, {0, 1, 3, 2}},
      {2, 2, {1, 2, 0, 3}},
      // An X-Trans-like 6 × 6 layout.
      {6, 6, {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1, 1, 1, 2, 1, 1, 0,
              1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1}},
      {3, 4, {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1}},
  };
  for (const auto& c : casos) {
    auto s = bayer_aleatorio(23, 19, 900, 3);
    poner_patron(s.base, c.filas, c.columnas, c.indices);
    auto r = revelar_sensor(s.datos(), 3200);
    ASSERT_TRUE(r.ok());
    for (std::uint32_t y = 0; y < 19; ++y)
      for (std::uint32_t x = 0; x < 23; ++x) {
        const Rgb esperado = reunir_referencia(s, x, y);
        const float* p = pixel(*r, x, y);
        ASSERT_EQ(p[0], esperado[0]) << c.filas << "x" << c.columnas << " @" << x << "," << y;
        ASSERT_EQ(p[1], esperado[1]);
        ASSERT_EQ(p[2], esperado[2]);
      }
  }
}

TEST(Reunion, BloquePorClaseConFactorDos) {
  // Each 2 × 2 block holds one R, two G and one B site.
  auto s = bayer(32, 32, [](std::uint32_t y, std::uint32_t x) {
    return std::uint16_t((y % 2) == 0 ? (x % 2 == 0 ? 100 : 200 + x) : (x % 2 == 0 ? 300 : 400));
  });
  auto r = revelar_sensor(s.datos(), 16);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->ancho, 16u);
  const float* p = pixel(*r, 3, 2);  // block columns 6, 7
  EXPECT_FLOAT_EQ(p[0], 0.1f);
  EXPECT_FLOAT_EQ(p[1], (0.207f + 0.3f) / 2.0f);
  EXPECT_FLOAT_EQ(p[2], 0.4f);
}

TEST(Luces, MezclaHaciaElCanalMayor) {
  // K exactly 0.98: untouched.
  Rgb a = mezclar_luces({0.5f, 0.98f, 0.2f}, 1.0f, 1.0f);
  EXPECT_EQ(a, (Rgb{0.5f, 0.98f, 0.2f}));
  // K at 1.10 or above: every channel at the maximum.
  EXPECT_EQ(mezclar_luces({0.5f, 1.10f, 0.2f}, 1.0f, 1.0f), (Rgb{1.10f, 1.10f, 1.10f}));
  EXPECT_EQ(mezclar_luces({4.0f, 1.5f, 0.2f}, 2.0f, 1.5f), (Rgb{4.0f, 4.0f, 4.0f}));
  // K measured with white balance undone: R = 1.9 with k_R = 2 gives K = 0.95, no blend.
  EXPECT_EQ(mezclar_luces({1.9f, 0.5f, 0.5f}, 2.0f, 1.5f), (Rgb{1.9f, 0.5f, 0.5f}));
  // Half way: t = 0.5.
  Rgb m = mezclar_luces({1.04f, 0.0f, 0.0f}, 1.0f, 1.0f);
  EXPECT_NEAR(m[1], 0.52f, 1e-5f);
  EXPECT_NEAR(m[0], 1.04f, 1e-6f);
  // NaN operands are skipped by the maxima.
  Rgb n = mezclar_luces({NAN, 1.2f, 0.1f}, 1.0f, 1.0f);
  EXPECT_EQ(n[1], 1.2f);
  EXPECT_EQ(n[2], 1.2f);
}

TEST(Negativos, DesaturaHaciaLaLuminancia) {
  Rgb c = corregir_negativos({-0.1f, 0.5f, 0.5f});
  EXPECT_NEAR(c[0], 0.0f, 1e-6f);
  EXPECT_NEAR(c[1], 0.4730f, 1e-4f);
  EXPECT_NEAR(c[2], 0.4730f, 1e-4f);
  EXPECT_EQ(corregir_negativos({-0.1f, 0.0f, 0.05f}), (Rgb{0, 0, 0}));  // L <= 1e-6
  EXPECT_EQ(corregir_negativos({0.2f, 0.0f, 3.0f}), (Rgb{0.2f, 0.0f, 3.0f}));
}

TEST(Calibracion, BalanceNegrosYBlancos) {
  DatosSensor d;
  d.balance = {0, 0, 0, 0};
  EXPECT_EQ(calibrar(d).k, (std::array<float, 4>{1.8f, 1.0f, 1.5f, 1.0f}));
  d.balance = {-1, NAN, INFINITY, 0};
  EXPECT_EQ(calibrar(d).k, (std::array<float, 4>{1.8f, 1.0f, 1.5f, 1.0f}));
  d.balance = {3.0f, 1.5f, 2.25f, 0};
  EXPECT_EQ(calibrar(d).k, (std::array<float, 4>{2.0f, 1.0f, 1.5f, 1.0f}));
  d.balance = {2.0f, 0.0f, 1.5f, 0};  // green unknown: 1.0
  EXPECT_EQ(calibrar(d).k, (std::array<float, 4>{2.0f, 1.0f, 1.5f, 1.0f}));

  d.negros = {Racional{512, 1}, Racional{1025, 2}, Racional{514, 1}, Racional{515, 1}};
  d.blancos = {16000};
  const Calibracion c = calibrar(d);
  EXPECT_EQ(c.negro, (std::array<float, 4>{512, 512.5f, 514, 515}));
  EXPECT_EQ(c.blanco, (std::array<float, 4>{16000, 16000, 16000, 16000}));
  d.negros = {Racional{600, 1}, Racional{1, 1}};  // not four: the first serves all
  EXPECT_EQ(calibrar(d).negro, (std::array<float, 4>{600, 600, 600, 600}));
}

TEST(Calibracion, MatrizSingularEsIdentidad) {
  const Matriz3 id = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  EXPECT_EQ(matriz_camara_a_srgb(Matriz3{}), id);
  EXPECT_EQ(matriz_camara_a_srgb(Matriz3{{{1, 2, 3}, {2, 4, 6}, {0, 1, 0}}}), id);
  EXPECT_EQ(matriz_camara_a_srgb(Matriz3{{{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), id);
  // The XYZ -> sRGB matrix as camera matrix: the camera already is sRGB.
  const Matriz3 srgb = {{{3.2404542f, -1.5371385f, -0.4985314f},
                         {-0.9692660f, 1.8760108f, 0.0415560f},
                         {0.0556434f, -0.2040259f, 1.0572252f}}};
  const Matriz3 c = matriz_camara_a_srgb(srgb);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(c[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
  // Rows are scaled to sum 1: camera white stays neutral.
  const Matriz3 otra = matriz_camara_a_srgb(Matriz3{{{0.7f, 0.2f, 0.1f}, {0.3f, 0.9f, 0.1f}, {0.05f, 0.1f, 1.2f}}});
  for (const auto& fila : otra) EXPECT_NEAR(fila[0] + fila[1] + fila[2], 1.0f, 1e-5f);
}

TEST(Estadisticas, BitsHeadroomYMaximo) {
  for (auto [blanco, bits] : {std::pair{4096u, 12u}, {4097u, 14u}, {16383u, 14u}}) {
    auto s = bayer(16, 16, [](auto, auto) { return std::uint16_t(10); });
    s.base.blancos = {blanco};
    auto r = revelar_sensor(s.datos(), 3200);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->bits_sensor, bits) << blanco;
  }
  // Every site at the white level: exactly 1.0 everywhere, which is not headroom.
  auto s = bayer(16, 16, [](auto, auto) { return std::uint16_t(1000); });
  auto r = revelar_sensor(s.datos(), 3200);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->pixeles_headroom, 0u);
  EXPECT_EQ(r->max_energia_lineal, 1.0f);
  // Above white in a 4 × 4 corner at factor 2: 2 × 2 frame pixels at 2.0.
  s = bayer(16, 16, [](auto y, auto x) { return std::uint16_t(y < 4 && x < 4 ? 2000 : 500); });
  r = revelar_sensor(s.datos(), 8);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->pixeles_headroom, 4u);
  EXPECT_EQ(r->max_energia_lineal, 2.0f);
  EXPECT_EQ(r->cfa_patron, "RGGB");
}

TEST(Normalizacion, NegroBlancoYBalance) {
  auto s = bayer(16, 16, [](std::uint32_t y, std::uint32_t x) {
    return std::uint16_t(y % 2 == 0 && x % 2 == 0 ? 1112 : (y % 2 && x % 2) ? 1512 : 5512);
  });
  s.base.negros = {Racional{512, 1}};
  s.base.blancos = {16512};
  s.base.balance = {2.0f, 1.0f, 1.25f, 0};
  auto r = revelar_sensor(s.datos(), 8);  // factor 2
  ASSERT_TRUE(r.ok());
  const float* p = pixel(*r, 2, 2);
  EXPECT_FLOAT_EQ(p[0], 600.0f / 16000.0f * 2.0f);
  EXPECT_FLOAT_EQ(p[1], 5000.0f / 16000.0f);
  EXPECT_FLOAT_EQ(p[2], 1000.0f / 16000.0f * 1.25f);
  // Below black clamps to 0.
  s = bayer(16, 16, [](auto, auto) { return std::uint16_t(3); });
  s.base.negros = {Racional{64, 1}};
  r = revelar_sensor(s.datos(), 3200);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->max_energia_lineal, 0.0f);
}

TEST(Muestras, BufferIncompleto) {
  auto s = bayer(16, 16, [](auto, auto) { return std::uint16_t(1); });
  s.muestras.pop_back();
  auto r = revelar_sensor(s.datos(), 3200);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Buffer RAW incompleto");

  std::vector<float> reales(16 * 16 - 1, 0.5f);
  DatosSensor d = bayer(16, 16, [](auto, auto) { return std::uint16_t(1); }).base;
  d.flotantes = true;
  d.reales = reales;
  r = revelar_sensor(d, 3200);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Buffer RAW float incompleto");
  reales.push_back(0.5f);
  d.reales = reales;
  d.blancos = {1};
  r = revelar_sensor(d, 3200);
  ASSERT_TRUE(r.ok());
  EXPECT_FLOAT_EQ(pixel(*r, 5, 5)[1], 0.5f);
}

TEST(SinFiltro, MonocromoDaGris) {
  auto s = bayer(16, 16, [](std::uint32_t y, std::uint32_t x) { return std::uint16_t(100 + 10 * x + y); });
  s.base.colores.fill(kColorSinFiltro);
  s.base.balance = {0, 0, 0, 0};                                  // fallbacks must not tint it
  s.base.xyz_a_camara = {{{0.9f, 0.1f, 0}, {0.2f, 0.7f, 0.1f}, {0, 0.1f, 0.8f}}};  // nor a matrix
  for (std::uint32_t limite : {3200u, 8u}) {
    auto r = revelar_sensor(s.datos(), limite);
    ASSERT_TRUE(r.ok());
    for (std::size_t i = 0; i < r->pixeles_rgba.size(); i += 4) {
      ASSERT_EQ(r->pixeles_rgba[i], r->pixeles_rgba[i + 1]);
      ASSERT_EQ(r->pixeles_rgba[i + 1], r->pixeles_rgba[i + 2]);
    }
    // Factor 1 keeps each site's own value; factor 2 is the block mean.
    const float esperado = limite == 3200 ? 0.135f : (0.124f + 0.134f + 0.125f + 0.135f) / 4.0f;
    EXPECT_FLOAT_EQ(limite == 3200 ? pixel(*r, 3, 5)[0] : pixel(*r, 1, 2)[0], esperado);
  }
}

TEST(SinFiltro, LinealTresValoresPorSitio) {
  prueba::SensorMemoria s;
  s.base.ancho = 16;
  s.base.alto = 16;
  s.base.colores.fill(kColorSinFiltro);
  s.base.valores_por_sitio = 4;  // as LibRaw hands linear data: R, G, B, unused
  s.base.negros = {Racional{0, 1}, Racional{0, 1}, Racional{0, 1}, Racional{0, 1}};
  s.base.blancos = {1000};
  s.base.balance = {1, 1, 1, 0};
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x) {
      const bool izq = x < 8;
      s.muestras.insert(s.muestras.end(), {std::uint16_t(izq ? 800 : 100), 300,
                                           std::uint16_t(izq ? 100 : 600), 999});
    }
  for (std::uint32_t limite : {3200u, 8u}) {
    auto r = revelar_sensor(s.datos(), limite);
    ASSERT_TRUE(r.ok());
    const float* izq = pixel(*r, 0, 0);
    const float* der = pixel(*r, r->ancho - 1, r->alto - 1);
    EXPECT_FLOAT_EQ(izq[0], 0.8f);
    EXPECT_FLOAT_EQ(izq[1], 0.3f);
    EXPECT_FLOAT_EQ(izq[2], 0.1f);
    EXPECT_FLOAT_EQ(der[0], 0.1f);
    EXPECT_FLOAT_EQ(der[2], 0.6f);
  }
}

TEST(Muestras, PasoEInicioLeenElAreaVisible) {
  // A 20-wide buffer whose visible area starts at row 1, column 2 and is 16 × 16.
  auto s = bayer(20, 18, [](std::uint32_t y, std::uint32_t x) {
    return std::uint16_t(y >= 1 && x >= 2 && y < 17 && x < 18 ? 500 : 60000);
  });
  s.base.ancho = 16;
  s.base.alto = 16;
  s.base.paso = 20;
  s.base.inicio = 20 + 2;
  auto r = revelar_sensor(s.datos(), 3200);
  ASSERT_TRUE(r.ok());
  EXPECT_FLOAT_EQ(r->max_energia_lineal, 0.5f);
}

// The frame's bytes and statistics, and what a row destination receives.
struct Resultado1 {
  std::vector<float> pixeles;
  std::uint64_t headroom = 0;
  float maximo = 0;
};

Resultado1 revelar_con(const DatosSensor& d, std::uint32_t limite, unsigned hilos, std::uint32_t banda,
                       bool por_filas) {
  OpcionesRevelado op;
  op.hilos = hilos;
  op.filas_por_banda = banda;
  Resultado1 r;
  DestinoFilas destino;
  std::uint32_t ancho = 0;
  std::vector<int> vistas;
  destino.preparar = [&](std::uint32_t w, std::uint32_t h) {
    ancho = w;
    r.pixeles.assign(std::size_t(w) * h * 4, -1.0f);
    vistas.assign(h, 0);
  };
  destino.fila = [&](std::uint32_t y, std::span<float> rgba) {
    EXPECT_EQ(rgba.size(), std::size_t(ancho) * 4);
    std::copy(rgba.begin(), rgba.end(), r.pixeles.begin() + std::ptrdiff_t(y) * ancho * 4);
    ++vistas[y];  // rows are distinct: no two workers write the same element
  };
  if (por_filas) op.destino = &destino;
  auto f = revelar_sensor(d, limite, op);
  EXPECT_TRUE(f.ok());
  if (!f.ok()) return r;
  if (por_filas) {
    EXPECT_TRUE(f->pixeles_rgba.empty());
    for (int v : vistas) EXPECT_EQ(v, 1);
  } else {
    r.pixeles.assign(f->pixeles_rgba.begin(), f->pixeles_rgba.end());
  }
  r.headroom = f->pixeles_headroom;
  r.maximo = f->max_energia_lineal;
  return r;
}

// Any number of threads, any band size and the row destination give the single-threaded
// frame, bit for bit: sensors whose sides divide neither by the binning factor nor by the
// band, monochrome and linear data, and frames with fewer rows than threads.
TEST(Pool, IdenticoAUnSoloHilo) {
  auto s = bayer_aleatorio(37, 29, 1400, 11);  // values up to 1.4: highlights and headroom
  s.base.balance = {2.1f, 1.0f, 1.6f, 0};
  s.base.xyz_a_camara = {{{0.6722f, -0.2096f, -0.0696f}, {-0.4412f, 1.2022f, 0.2672f},
                          {-0.0644f, 0.1471f, 0.6171f}}};  // a real camera's: negatives occur
  auto mono = bayer_aleatorio(41, 23, 1300, 5);
  mono.base.colores.fill(kColorSinFiltro);
  prueba::SensorMemoria lineal;
  lineal.base = s.base;
  lineal.base.ancho = 19;
  lineal.base.alto = 17;
  lineal.base.colores.fill(kColorSinFiltro);
  lineal.base.valores_por_sitio = 3;
  lineal.muestras = bayer_aleatorio(19 * 3, 17, 1200, 3).muestras;
  auto xtrans = bayer_aleatorio(31, 25, 1100, 9);
  const std::vector<std::uint8_t> kXTrans = {1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1,
                                             1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2, 0, 2, 1, 2, 0, 1};
  poner_patron(xtrans.base, 6, 6, kXTrans);
  struct Caso {
    const char* nombre;
    const prueba::SensorMemoria* sensor;
  };
  const Caso sensores[] = {{"bayer", &s}, {"monocromo", &mono}, {"lineal", &lineal}, {"xtrans", &xtrans}};
  for (const auto& c : sensores) {
    const DatosSensor d = c.sensor->datos();
    // 100: factor 1; 36 and 12: 2 and 4 with a remainder; 5: a frame of few rows.
    for (std::uint32_t limite : {100u, 36u, 12u, 5u}) {
      const Resultado1 ref = revelar_con(d, limite, 1, 1000, false);
      for (unsigned hilos : {2u, 7u, 16u})
        for (std::uint32_t banda : {0u, 1u, 4u, 7u})
          for (bool por_filas : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.nombre << " limite " << limite << " hilos " << hilos << " banda "
                                            << banda << (por_filas ? " por filas" : ""));
            const Resultado1 r = revelar_con(d, limite, hilos, banda, por_filas);
            ASSERT_EQ(r.pixeles.size(), ref.pixeles.size());
            EXPECT_EQ(std::memcmp(r.pixeles.data(), ref.pixeles.data(), ref.pixeles.size() * 4), 0);
            EXPECT_EQ(r.headroom, ref.headroom);
            EXPECT_EQ(std::memcmp(&r.maximo, &ref.maximo, 4), 0);
          }
      if (limite == 100 && c.sensor == &s) {
        EXPECT_GT(ref.headroom, 0u);
      }
    }
  }
  // Every value of the frame is finite and non-negative.
  auto r = revelar_sensor(s.datos(), 100);
  for (float v : r->pixeles_rgba) ASSERT_TRUE(std::isfinite(v) && v >= 0.0f);
  // A frame with fewer rows than threads: 16 × 16 binned to 4 × 4 on 16 threads.
  auto chico = bayer_aleatorio(16, 16, 1200, 2);
  const Resultado1 uno = revelar_con(chico.datos(), 4, 1, 0, false);
  const Resultado1 muchos = revelar_con(chico.datos(), 4, 16, 1, true);
  ASSERT_EQ(uno.pixeles.size(), 4u * 4 * 4);
  EXPECT_EQ(std::memcmp(uno.pixeles.data(), muchos.pixeles.data(), uno.pixeles.size() * 4), 0);
}

}  // namespace
