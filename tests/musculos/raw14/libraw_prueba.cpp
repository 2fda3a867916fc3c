// The decoder through LibRaw, on DNG files the tests write, and on the real camera files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "musculos/raw14/decodificar_raw14.hpp"
#include "musculos/raw14/libraw_adaptador.hpp"
#include "soporte/dng_sintetico.hpp"

using namespace quill;
using prueba::DngSintetico;
using prueba::TipoDng;
namespace fs = std::filesystem;

namespace {

using Rgb = std::array<float, 3>;

// Each test gets a temporary directory of its own, so the decoder reads real files through the
// same path as in use and tests cannot see each other's.
class DngPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char plantilla[] = "/tmp/quill-raw14-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    dir_ = plantilla;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every call writes the same prueba.dng, replacing the one before. The default limit is well
  // above the 64-pixel side used by most tests here, so it leaves the frame at factor 1.
  Resultado<FrameRaw14> decodificar(const DngSintetico& d, std::uint32_t limite = 3200) {
    const fs::path p = dir_ / "prueba.dng";
    d.escribir(p);
    return decodificar_raw14(p.string(), limite);
  }
  // Rows are stored top to bottom, four floats per pixel. The pointer belongs to the frame and x,
  // y are not checked.
  static const float* pixel(const FrameRaw14& f, std::uint32_t x, std::uint32_t y) {
    return f.pixeles_rgba.data() + (std::size_t(y) * f.ancho + x) * 4;
  }
  // Every pixel within 1e-3 of `esperado`.
  static void plano(const FrameRaw14& f, const Rgb& esperado) {
    // Alpha is not compared. A failed ASSERT leaves only this helper, so the calling test goes on
    // to its next line.
    for (std::size_t i = 0; i < f.pixeles_rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(f.pixeles_rgba[i + c], esperado[c], 1e-3) << i / 4 << " " << c;
  }

  fs::path dir_;
};

TEST_F(DngPrueba, CampoPlanoDaLosValoresLineales) {
  DngSintetico d;  // ColorMatrix1 = XYZ -> sRGB: the camera is already linear sRGB
  d.llenar_cfa(3000, 5000, 4000);
  d.negro = {1000};
  d.blanco = 15000;
  d.neutral = {0.5, 1.0, 0.8};  // as-shot multipliers 2, 1, 1.25
  const Rgb esperado = {2000.f / 14000 * 2, 4000.f / 14000, 3000.f / 14000 * 1.25f};
  // Limit 32 halves the 64-pixel side. Averaging a flat field changes nothing, so both sizes must
  // give the same colour: 2000 / 14000 × 2 = 0.286 for red.
  for (std::uint32_t limite : {3200u, 32u}) {
    auto r = decodificar(d, limite);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->ancho, limite == 32 ? 32u : 64u);
    plano(*r, esperado);
    EXPECT_EQ(r->bits_sensor, 14u);
    EXPECT_EQ(r->camara, "Quillcam Q14 Prueba");
    EXPECT_EQ(r->cfa_patron, "RGGB");
    EXPECT_EQ(r->pixeles_headroom, 0u);
    EXPECT_NEAR(r->max_energia_lineal, esperado[0], 1e-3);
  }
}

TEST_F(DngPrueba, MarcaYModeloDelArchivo) {
  DngSintetico d;
  d.ancho = 96;
  d.llenar_cfa(100, 100, 100);
  d.marca = "Quillcam";
  d.modelo = "Q14 Prueba";
  d.orientacion = 6;  // the frame keeps the sensor's order whatever the orientation says
  d.extra.push_back({305, "Quillmere prueba", {}, false});  // Software
  auto r = decodificar(d);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->camara, "Quillcam Q14 Prueba");
  EXPECT_EQ(r->ancho, 96u);
  // Orientation 6 is a quarter turn; applying it would have given 64 × 96.
  EXPECT_EQ(r->alto, 64u);
}

TEST_F(DngPrueba, MatrizQueCambiaRojoYAzul) {
  DngSintetico d;
  // Camera channel 0 sees what sRGB calls blue and channel 2 red.
  d.matriz = {prueba::kMatrizSrgb[6], prueba::kMatrizSrgb[7], prueba::kMatrizSrgb[8],
              prueba::kMatrizSrgb[3], prueba::kMatrizSrgb[4], prueba::kMatrizSrgb[5],
              prueba::kMatrizSrgb[0], prueba::kMatrizSrgb[1], prueba::kMatrizSrgb[2]};
  d.llenar_cfa(8000, 4000, 2000);
  d.blanco = 16000;
  auto r = decodificar(d);
  ASSERT_TRUE(r.ok()) << r.error();
  // Channel 0 reads 8000 / 16000 = 0.5 and comes out as blue; channel 2 reads 2000 / 16000 = 0.125
  // and comes out as red.
  plano(*r, {0.125f, 0.25f, 0.5f});
}

TEST_F(DngPrueba, LaMatrizD65EsLaQueCuenta) {
  DngSintetico d;
  d.llenar_cfa(8000, 4000, 2000);
  d.blanco = 16000;
  d.iluminante = 17;  // standard light A: still the only matrix, so it is used
  auto r = decodificar(d);
  ASSERT_TRUE(r.ok()) << r.error();
  plano(*r, {0.5f, 0.25f, 0.125f});
}

TEST_F(DngPrueba, NombreDelPatron) {
  for (const char* cfa : {"RGGB", "BGGR", "GRBG", "GBRG"}) {
    DngSintetico d;
    d.cfa = cfa;
    d.llenar_cfa(3000, 3000, 3000);
    auto r = decodificar(d);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->cfa_patron, cfa);
    // All sites hold 3000, so the field stays grey under each pattern and the name is what tells
    // the four apart.
    plano(*r, {3000.f / 16383, 3000.f / 16383, 3000.f / 16383});
  }
}

TEST_F(DngPrueba, NegroPorCeldaDelPatron) {
  // BlackLevelRepeatDim 2 × 2: a black per site of the RGGB cell; the data sit 1000 above.
  DngSintetico d;
  // Row by row through the cell: 100 for R, 200 and 300 for the two greens, 400 for B.
  d.negro = {100, 200, 300, 400};
  d.negro_filas = d.negro_columnas = 2;
  d.blanco = 16100;
  d.datos.assign(64 * 64, 0);
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) d.datos[y * 64 + x] = std::uint16_t(1100 + 100 * ((y % 2) * 2 + x % 2));
  // Limit 32 gives factor 2, so each frame pixel is exactly one cell of the pattern.
  auto r = decodificar(d, 32);
  ASSERT_TRUE(r.ok()) << r.error();
  // Each green is scaled by its own range, 16100 - 200 = 15900 and 16100 - 300 = 15800, and only
  // then averaged.
  const float g = (1000.f / 15900 + 1000.f / 15800) / 2;
  plano(*r, {1000.f / 16000, g, 1000.f / 15700});
}

TEST_F(DngPrueba, MonocromoDaGris) {
  DngSintetico d;
  d.tipo = TipoDng::Monocromo;
  // One channel needs one row of three values, not a 3 × 3 matrix.
  d.matriz = {0.9, 1.0, 1.1};
  d.negro = {10};
  d.datos.resize(64 * 64);
  // A ramp from 1000 to 5095 gives each site a different value, so a shifted or swapped read shows
  // up below.
  for (std::size_t i = 0; i < d.datos.size(); ++i) d.datos[i] = std::uint16_t(1000 + i);
  auto r = decodificar(d);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->cfa_patron, "Monocromo");
  EXPECT_EQ(r->bits_sensor, 14u);
  for (std::size_t i = 0; i < r->pixeles_rgba.size(); i += 4) {
    ASSERT_EQ(r->pixeles_rgba[i], r->pixeles_rgba[i + 1]);
    ASSERT_EQ(r->pixeles_rgba[i], r->pixeles_rgba[i + 2]);
  }
  // Site (5, 3) is sample 3 × 64 + 5 = 197, so it holds 1197 and gives 1187 / 16373 = 0.0725. At
  // factor 1 it is not mixed with its neighbours, hence the tight tolerance.
  EXPECT_NEAR(pixel(*r, 5, 3)[0], (1000.f + 3 * 64 + 5 - 10) / (16383 - 10), 1e-6);
}

TEST_F(DngPrueba, LinealDaSusColores) {
  DngSintetico d;
  d.tipo = TipoDng::Lineal;
  // Linear data carries three samples per pixel, so the buffer is rebuilt from empty.
  d.datos.clear();
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      const bool arriba = y < 32;
      d.datos.insert(d.datos.end(), {std::uint16_t(arriba ? 8000 : 1000), 4000, std::uint16_t(arriba ? 1000 : 8000)});
    }
  d.blanco = 16000;
  // Limit 16 means blocks of 4 × 4. The colour changes at row 32, a multiple of 4, so no block
  // mixes the two halves.
  for (std::uint32_t limite : {3200u, 16u}) {
    auto r = decodificar(d, limite);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->cfa_patron, "Lineal RGB");
    const float* a = pixel(*r, 1, 1);
    const float* b = pixel(*r, r->ancho - 1, r->alto - 1);
    EXPECT_NEAR(a[0], 0.5f, 1e-3);
    EXPECT_NEAR(a[1], 0.25f, 1e-3);
    EXPECT_NEAR(a[2], 0.0625f, 1e-3);
    EXPECT_NEAR(b[0], 0.0625f, 1e-3);
    EXPECT_NEAR(b[2], 0.5f, 1e-3);
  }
}

TEST_F(DngPrueba, ErroresConElTextoDelDecodificador) {
  const std::string prefijo = "Error decodificando RAW 14-bit: ";
  {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the decoder opens it.
    std::ofstream(dir_ / "nota.dng") << "esto no es un RAW";
    auto r = decodificar_raw14((dir_ / "nota.dng").string(), 3200);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(prefijo, 0), 0u) << r.error();
    // Some text must follow the prefix, so the cause is not lost.
    EXPECT_GT(r.error().size(), prefijo.size());
  }
  {
    auto r = decodificar_raw14((dir_ / "no_existe.nef").string(), 3200);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(prefijo, 0), 0u) << r.error();
  }
  {
    // Below 22 × 22 the library itself refuses the file.
    DngSintetico d;
    d.ancho = d.alto = 16;
    d.llenar_cfa(1, 2, 3);
    auto r = decodificar(d);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind(prefijo, 0), 0u) << r.error();
  }
}

TEST_F(DngPrueba, TopeDeMemoriaAntesDeDesempaquetar) {
  DngSintetico d;
  d.llenar_cfa(1, 2, 3);
  d.escribir(dir_ / "a.dng");
  OpcionesDecodificacion op;
  op.max_bytes = 16 * 1024;  // 64 × 64 needs ~ 8 KB of samples + 16 KB plane + 64 KB frame
  auto r = decodificar_raw14_con((dir_ / "a.dng").string(), 3200, op);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error decodificando RAW 14-bit: ", 0), 0u);
  // The size in MB tells the cap's own message from an error of the library.
  EXPECT_NE(r.error().find("MB"), std::string::npos);
  // The roughly 88 KB total fits in 1 MB, so the same file now decodes.
  op.max_bytes = 1024 * 1024;
  EXPECT_TRUE(decodificar_raw14_con((dir_ / "a.dng").string(), 3200, op).ok());
}

TEST_F(DngPrueba, SinBalanceDelDisparoUsaLosValoresDeReserva) {
  DngSintetico d;
  d.llenar_cfa(3000, 3000, 3000);
  d.con_neutral = false;  // LibRaw leaves its multipliers unknown
  auto r = decodificar(d);
  ASSERT_TRUE(r.ok()) << r.error();
  const float v = 3000.f / 16383;
  // The fallback multipliers are 1.8, 1 and 1.5: 3000 / 16383 = 0.183 becomes about 0.330 in red
  // and 0.275 in blue.
  plano(*r, {v * 1.8f, v, v * 1.5f});
}

TEST_F(DngPrueba, CabecerasHostiles) {
  // 60000 × 60000 declared, no data: refused by the memory cap before anything is unpacked.
  DngSintetico enorme;
  // 60000 × 60000 is 3.6e9 samples, 7.2e9 bytes at two bytes each, which no longer fits in 32
  // bits; the size has to be computed in a wider type.
  enorme.ancho = enorme.alto = 60000;
  enorme.sin_datos = true;
  auto r = decodificar(enorme, 12000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error decodificando RAW 14-bit: la imagen necesita ", 0), 0u) << r.error();
  // Within the cap but cut short: the library's own error text.
  DngSintetico corto;
  // 2000 × 2000 needs 8 MB of samples and a 64 MB frame, so the cap lets it through and the
  // failure comes from reading the absent data.
  corto.ancho = corto.alto = 2000;
  corto.sin_datos = true;
  r = decodificar(corto);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error decodificando RAW 14-bit: ", 0), 0u) << r.error();
}

// Real camera files (image data mostly stripped): a frame or a clean text, never a crash.
TEST(CamarasReales, FrameOTextoLimpio) {
  const fs::path dir = fs::path(QUILL_FIXTURES) / "camaras";
  ASSERT_TRUE(fs::is_directory(dir));
  // Counts the files tried, so that an empty directory fails the test instead of passing it.
  int vistos = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    auto r = decodificar_raw14(e.path().string(), 1800);
    ++vistos;
    if (r.ok()) {
      EXPECT_GE(r->ancho, 1u) << e.path();
      EXPECT_LE(std::max(r->ancho, r->alto), 1800u) << e.path();
      EXPECT_EQ(r->pixeles_rgba.size(), std::size_t(r->ancho) * r->alto * 4);
      std::printf("%s: %ux%u %s %s\n", e.path().filename().c_str(), r->ancho, r->alto, r->camara.c_str(),
                  r->cfa_patron.c_str());
    } else {
      const std::string& t = r.error();
      // Either the prefixed text or one of the three fixed messages that revelar_sensor gives
      // without a prefix. A new error text must be added here.
      const bool conocido = t.rfind("Error decodificando RAW 14-bit: ", 0) == 0 ||
                            t == "Dimensiones RAW inválidas" || t == "Buffer RAW incompleto" ||
                            t == "Buffer RAW float incompleto";
      EXPECT_TRUE(conocido) << e.path() << ": " << t;
      std::printf("%s: %s\n", e.path().filename().c_str(), t.c_str());
    }
  }
  EXPECT_GT(vistos, 0);
}

}  // namespace
