// The compute path on the machine's Vulkan device (the software driver here), with the
// Khronos validation layer on: any validation message fails the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "soporte/carpeta_temporal.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "exportacion/revelado_cpu.hpp"
#include "exportacion/shader_revelado.hpp"
#include "plataforma/gpu_computo.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;

using namespace quill;
using namespace quill::exportacion;

namespace {

// Fixture for the tests that use the device. The validation variable is set before each test body,
// and any message found afterwards fails that test even if its pixels were right.
class Gpu : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUILLMERE_VULKAN_VALIDACION", "1", 1);
    plataforma::gpu::mensajes_validacion();
  }
  void TearDown() override {
    const auto m = plataforma::gpu::mensajes_validacion();
    // The streamed part is evaluated just when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(m.empty()) << m.front();
  }
};

// Default parameters are not neutral, because luces starts above zero. Clearing it lets a test
// change one adjustment without a second one acting on the same pixels.
ParamsExportGpu neutro() {
  ParamsExportGpu p;
  p.luces = 0;
  return p;
}

std::vector<float> plano(std::uint32_t w, std::uint32_t h, float r, float g, float b) {
  std::vector<float> v(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < v.size(); i += 4) {
    v[i] = r;
    v[i + 1] = g;
    v[i + 2] = b;
    v[i + 3] = 1;
  }
  return v;
}

// Largest difference in 16-bit codes between the two paths' results.
int diferencia(const std::vector<float>& a, const std::vector<float>& b) {
  // Both values are quantised first, so the result is in steps of 1/65535. The casts to int keep a
  // negative difference from wrapping, and alpha, at index 3 of each pixel, is skipped.
  int peor = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3) peor = std::max(peor, std::abs(int(cuantizar16(a[i])) - int(cuantizar16(b[i]))));
  return peor;
}

}  // namespace

TEST_F(Gpu, IgualAlCpuParametroAParametro) {
  // The adjustment is a plain function pointer, which works because the lambdas in the table
  // capture nothing.
  struct Fila {
    const char* nombre;
    void (*ajustar)(ParamsExportGpu&);
    float r, g, b;
  };
  // One row for each adjustment, with both signs where the table tries them, and a flat colour to
  // apply it to. Inputs may exceed 1, as in the 2.0 of the negative luces row, because the buffers
  // hold floats that are limited later. The two grey rows cover colour adjustments on pixels that
  // have no colour.
  const Fila filas[] = {
      {"neutro", [](ParamsExportGpu&) {}, 0.3f, 0.2f, 0.1f},
      {"ev", [](ParamsExportGpu& p) { p.ev = 1.2f; }, 0.3f, 0.2f, 0.1f},
      {"luces", [](ParamsExportGpu& p) { p.luces = -0.7f; }, 2.0f, 1.6f, 1.1f},
      {"luces+", [](ParamsExportGpu& p) { p.luces = 0.5f; }, 0.5f, 0.45f, 0.4f},
      {"sombras", [](ParamsExportGpu& p) { p.sombras = 0.6f; }, 0.03f, 0.02f, 0.015f},
      {"blancos", [](ParamsExportGpu& p) { p.blancos = 0.5f; }, 0.7f, 0.6f, 0.5f},
      {"negros+", [](ParamsExportGpu& p) { p.negros = 0.4f; }, 0.01f, 0.01f, 0.01f},
      {"negros-", [](ParamsExportGpu& p) { p.negros = -0.6f; }, 0.01f, 0.012f, 0.008f},
      {"contraste", [](ParamsExportGpu& p) { p.contraste = 0.5f; }, 0.1f, 0.08f, 0.06f},
      {"temp", [](ParamsExportGpu& p) { p.temp = 0.6f; }, 0.3f, 0.2f, 0.1f},
      {"matiz", [](ParamsExportGpu& p) { p.matiz = -0.5f; }, 0.3f, 0.2f, 0.1f},
      {"sat gris", [](ParamsExportGpu& p) { p.sat_oklch = 0.2f; }, 0.25f, 0.25f, 0.25f},
      {"vibrance gris", [](ParamsExportGpu& p) { p.vibrance = 0.8f; }, 0.25f, 0.25f, 0.25f},
      {"bn", [](ParamsExportGpu& p) { p.bn_activo = true; p.sat_oklch = 1.7f; }, 0.3f, 0.2f, 0.1f},
  };
  for (const auto& f : filas) {
    ParamsExportGpu p = neutro();
    f.ajustar(p);
    // Both paths write over their input, so the CPU copy is made before the GPU run.
    auto gpu = plano(32, 24, f.r, f.g, f.b), cpu = gpu;
    // Asserting the path matters: after a fallback both buffers would come from the CPU, and the
    // comparison would pass without testing the GPU.
    ASSERT_EQ(revelar(gpu, 32, 24, 0, p), Camino::Gpu) << f.nombre;
    revelar_cpu_f32_en_sitio(cpu, p);
    EXPECT_LE(diferencia(gpu, cpu), 2) << f.nombre;
  }
}

TEST_F(Gpu, BordeSoloCambiaCercaDelEscalon) {
  const std::uint32_t w = 64, h = 40;
  // The left half stays at 0.02 and the right half becomes 0.6 from column 32 on, which puts one
  // vertical step between columns 31 and 32.
  auto frame = plano(w, h, 0.02f, 0.02f, 0.02f);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = w / 2; x < w; ++x)
      for (int c = 0; c < 3; ++c) frame[(std::size_t{y} * w + x) * 4 + c] = 0.6f;
  ParamsExportGpu p = neutro();
  p.sombras = 0.8f;
  auto gpu = frame, cpu = frame;
  ASSERT_EQ(revelar(gpu, w, h, 0, p), Camino::Gpu);
  revelar_cpu_f32_en_sitio(cpu, p);
  bool alguno_distinto = false;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t i = (std::size_t{y} * w + x) * 4;
      const int d = std::abs(int(cuantizar16(gpu[i])) - int(cuantizar16(cpu[i])));
      // Columns 31 and 32 are the two sides of the step. Being within 7 of either one covers
      // columns 24 to 39; outside that band both paths must agree within 2 codes. The casts avoid
      // unsigned wrap to the left of the step.
      const bool cerca = std::abs(int(x) - int(w / 2)) <= 7 || std::abs(int(x) - int(w / 2 - 1)) <= 7;
      if (!cerca) {
        EXPECT_LE(d, 2) << x << "," << y;
      }
      if (d > 2) alguno_distinto = true;
    }
  // Requires a visible difference somewhere. Without this, the test would also pass if the step
  // had no effect on the GPU result at all.
  EXPECT_TRUE(alguno_distinto);
}

TEST_F(Gpu, CuadroMayorQueUnaDimensionDeGrupos) {
  // 2100 x 2100 = 4,410,000 pixels: beyond 65,535 one-dimensional groups of 64.
  const std::uint32_t w = 2100, h = 2100;
  // At 64 pixels to a group this frame needs 68,907 groups, so a dispatch along one dimension
  // would exceed 65,535.
  auto frame = plano(w, h, 0.2f, 0.3f, 0.4f);
  ParamsExportGpu p = neutro();
  p.ev = 0.5f;
  float esperado[4];
  // The frame is flat, so one pixel developed on the CPU is the reference for all. It is taken
  // before revelar overwrites the frame.
  revelar_pixel_cpu(frame.data(), esperado, p);
  ASSERT_EQ(revelar(frame, w, h, 0, p), Camino::Gpu);
  for (std::size_t i = 0; i < frame.size(); i += 4)
    for (int c = 0; c < 4; ++c)
      ASSERT_LE(std::abs(int(cuantizar16(frame[i + c])) - int(cuantizar16(esperado[c]))), 2) << i / 4;
}

TEST_F(Gpu, CuadroMayorQueElLimiteDelAdaptadorVaAlRespaldo) {
  // 2900 x 2900 x 16 bytes: beyond the software device's 128 MiB storage binding.
  const std::uint32_t w = 2900, h = 2900;
  // 2900 × 2900 × 16 is 134,560,000 bytes, just above the 134,217,728 of 128 MiB, so the frame
  // misses the limit by a small margin.
  auto frame = plano(w, h, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(revelar(frame, w, h, 0, neutro()), Camino::CpuRespaldo);
  float esperado[4];
  const float in[4] = {0.2f, 0.3f, 0.4f, 1};
  revelar_pixel_cpu(in, esperado, neutro());
  // Both results come from the CPU code, so they must match bit for bit. Checking the last pixel
  // shows that the fallback reached the end of the buffer.
  EXPECT_EQ(std::memcmp(&frame[frame.size() - 4], esperado, 16), 0);
}

TEST_F(Gpu, FallosVuelvenAlCpu) {
  for (const char* paso : {"dispositivo", "memoria", "envio", "lectura"}) {
    // The hook receives the name of a step and makes it fail by returning true, so each pass
    // breaks the computation at one point.
    plataforma::gpu::fijar_fallo_computo([paso](const std::string& s) { return s == paso; });
    auto frame = plano(8, 8, 0.5f, 0.5f, 0.5f), cpu = frame;
    EXPECT_EQ(revelar(frame, 8, 8, 0, neutro()), Camino::CpuRespaldo) << paso;
    revelar_cpu_f32_en_sitio(cpu, neutro());
    // Exact equality shows that the fallback developed the original input, not a buffer that a
    // failed GPU attempt had partly changed.
    EXPECT_EQ(frame, cpu);
  }
  plataforma::gpu::fijar_fallo_computo(nullptr);
  auto frame = plano(8, 8, 0.5f, 0.5f, 0.5f);
  // With tier 2 the CPU is chosen from the start, so the result is CpuSeguro and not CpuRespaldo,
  // which stands for a failed or unavailable GPU.
  EXPECT_EQ(revelar(frame, 8, 8, 2, neutro()), Camino::CpuSeguro);
}

TEST_F(Gpu, LaCapaDeValidacionVigila) {
  // Without the layer the other tests here would prove nothing about validity.
  auto frame = plano(16, 16, 0.5f, 0.5f, 0.5f);
  const auto u = bloque_uniformes(neutro(), 16, 16);
  plataforma::gpu::TrabajoComputo t;
  t.spirv = spirv_revelado16();
  t.uniformes = u;
  // The job holds a view of the frame, not a copy, so frame has to stay alive until the
  // computation has run.
  t.entrada = std::as_bytes(std::span<const float>(frame));
  // The size is in bytes: 16 × 16 pixels × 4 floats × 4 bytes = 4096. The 2 × 2 groups of 64
  // pixels below cover the same 256 pixels.
  t.bytes_salida = frame.size() * 4;
  t.grupos_x = t.grupos_y = 2;
  const auto r = plataforma::gpu::ejecutar_computo(t);
  ASSERT_EQ(r.desenlace, plataforma::gpu::Desenlace::Hecho) << r.detalle;
  EXPECT_TRUE(r.validado);
}

namespace {
using Carpeta = prueba::CarpetaTemporal;

fs::path dng(const fs::path& dir) {
  prueba::DngSintetico d;
  d.ancho = 40;
  d.alto = 30;
  d.llenar_cfa(6000, 5000, 4000);
  d.escribir(dir / "g.dng");
  return dir / "g.dng";
}
}  // namespace

TEST_F(Gpu, EtiquetasDelInformePorCamino) {
  Carpeta c;
  const fs::path raw = dng(*c);
  // Tier 0 tries the GPU, and the label in the report is what shows that the GPU was used.
  auto r = exportar_16bit_raw(raw, c / "g.tiff", 0, ParamsExportGpu{}, 0, 0, "tiff");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->find(" · GPU f32 Compute · "), std::string::npos) << *r;
  // Tier 2 never asks for a Vulkan instance, even with a usable device.
  const auto antes = plataforma::gpu::instancias_creadas();
  r = exportar_16bit_raw(raw, c / "c.tiff", 2, ParamsExportGpu{}, 0, 0, "tiff");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->find(" · CPU f32 Safe · "), std::string::npos) << *r;
  EXPECT_EQ(plataforma::gpu::instancias_creadas(), antes);
  // An injected device failure releases everything and falls back.
  plataforma::gpu::fijar_fallo_computo([](const std::string& s) { return s == "envio"; });
  // Tier 1 also tries the GPU first, so an injected failure at submission must end in the Fallback
  // label while the export still succeeds.
  r = exportar_16bit_raw(raw, c / "f.tiff", 1, ParamsExportGpu{}, 0, 0, "tiff");
  plataforma::gpu::fijar_fallo_computo(nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->find(" · CPU f32 Fallback · "), std::string::npos) << *r;
}

TEST(GpuSinDriver, SinAdaptadorVaAlRespaldo) {
  ::setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
  ::setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
  // Both variables point the Vulkan loader at a driver manifest that doesn't exist, so it finds no
  // device. This test stays out of the fixture, since it needs no validation layer.
  auto frame = plano(8, 8, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(revelar(frame, 8, 8, 0, neutro()), Camino::CpuRespaldo);
  Carpeta c;
  auto r = exportar_16bit_raw(dng(*c), c / "s.png", 0, ParamsExportGpu{}, 0, 0, "png");
  ::unsetenv("VK_ICD_FILENAMES");
  ::unsetenv("VK_DRIVER_FILES");
  // The variables are removed before this check, because a failed ASSERT leaves the function at
  // once and would otherwise keep the driver hidden from later tests.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->find(" · CPU f32 Fallback · "), std::string::npos) << *r;
}

TEST(Uniformes, DisposicionDelBloque) {
  ParamsExportGpu p;
  // Each adjustment gets a different number, so a swapped slot shows up in the comparison.
  p.ev = 1; p.luces = 2; p.sombras = 3; p.blancos = 4; p.negros = 5; p.contraste = 6;
  p.temp = 7; p.matiz = 8; p.sat_oklch = 9; p.vibrance = 10; p.bn_activo = true;
  const auto b = bloque_uniformes(p, 30, 20);
  ASSERT_EQ(b.size(), 64u);
  float v[16];
  std::memcpy(v, b.data(), 64);
  // The block is not in declaration order: contraste, 6, comes before blancos and negros, 4 and 5.
  // After the adjustments come the black-and-white flag as 1, the pixel count 30 × 20 = 600, the
  // two sides, and two zeros that fill the block up to 64 bytes.
  const float esperado[16] = {1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 1, 600, 30, 20, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], esperado[i]) << i;
}
