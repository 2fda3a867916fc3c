/*
 * Checks the CPU develop step, which takes linear RGBA floats and gives sRGB-encoded ones. Small
 * reference versions of the sRGB curve and of OKLab live here, so results are measured by separate
 * arithmetic. Tests start from neutro(), change one or two parameters and compare with the neutral
 * result; the buffer version is held to the single-pixel one bit for bit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "exportacion/revelado_cpu.hpp"

using namespace quill::exportacion;

namespace {

// A default-built ParamsExportGpu has a nonzero luces, so it has to be cleared before the develop
// step leaves colours as they are.
ParamsExportGpu neutro() {
  ParamsExportGpu p;
  p.luces = 0;
  return p;
}

// Decodes sRGB to linear. The 0.04045 limit is on the encoded side; srgb() below goes the other
// way and switches at 0.0031308 on the linear side.
float lin(float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); }

// OKLab chroma of an sRGB-encoded colour.
float croma(const float* c) {
  const float r = lin(c[0]), g = lin(c[1]), b = lin(c[2]);
  // The weights in each of these three rows add up to 1, so a gray gives l = m = s. The weights of
  // A and B add up to about 0, which brings the chroma of a gray to about 0.
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  const float A = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
  const float B = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
  return std::sqrt(A * A + B * B);
}

// croma expects encoded input, so the linear colour first goes through a neutral develop, which
// encodes it.
float croma_lineal(float r, float g, float b) {
  float in[4] = {r, g, b, 1}, out[4];
  ParamsExportGpu p = neutro();
  revelar_pixel_cpu(in, out, p);
  return croma(out);
}

}  // namespace

TEST(ReveladoCpu, SaturacionYVibranceSobreCromaOklch) {
  // A muted colour (chroma < 0.05) and a vivid one (chroma > 0.22).
  const float suave[4] = {0.20f, 0.19f, 0.18f, 1}, vivo[4] = {0.9f, 0.005f, 0.005f, 1};
  // These two checks guard the rest of the test: vibrance acts by chroma, so the samples must lie
  // on either side of the range where its effect fades.
  ASSERT_LT(croma_lineal(0.20f, 0.19f, 0.18f), 0.05f);
  ASSERT_GT(croma_lineal(0.9f, 0.005f, 0.005f), 0.22f);
  auto desarrollar = [](const float* c, float s, float v) {
    ParamsExportGpu p = neutro();
    p.sat_oklch = s;
    p.vibrance = v;
    float out[4];
    revelar_pixel_cpu(c, out, p);
    return croma(out);
  };
  const float base_suave = desarrollar(suave, 1, 0), base_vivo = desarrollar(vivo, 1, 0);
  // Vibrance 1 doubles the chroma of the muted colour and leaves the vivid one within 1% of its
  // own.
  EXPECT_NEAR(desarrollar(suave, 1, 1) / base_suave, 2.0f, 0.02f);
  EXPECT_NEAR(desarrollar(vivo, 1, 1) / base_vivo, 1.0f, 0.01f);
  EXPECT_NEAR(desarrollar(vivo, 0, 0), 0.0f, 1e-3f);
  EXPECT_NEAR(desarrollar(suave, 0.5f, -1), 0.0f, 1e-3f);
}

TEST(ReveladoCpu, BlancoYNegroIgnoraSaturacion) {
  ParamsExportGpu p = neutro();
  p.bn_activo = true;
  p.sat_oklch = 2;
  p.vibrance = 1;
  const float in[4] = {0.7f, 0.2f, 0.05f, 1};
  float out[4];
  revelar_pixel_cpu(in, out, p);
  // Exact equality, not a tolerance: the three channels must hold the same gray value.
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[1], out[2]);
  EXPECT_EQ(out[3], 1.0f);
}

TEST(ReveladoCpu, GruposIncompletosYVacio) {
  EXPECT_TRUE(revelar_cpu_f32({}, neutro()).empty());
  // One whole pixel and two floats left over. The output keeps all six places, with the incomplete
  // group set to 0 and the alpha of the whole pixel set to 1 although it came in as 0.
  const std::vector<float> v = {0.5f, 0.5f, 0.5f, 0.0f, 0.3f, 0.3f};
  const auto r = revelar_cpu_f32(v, neutro());
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[3], 1.0f);
  EXPECT_EQ(r[4], 0.0f);
  EXPECT_EQ(r[5], 0.0f);
  EXPECT_NEAR(r[0], 0.7353569f, 1e-5f);  // sRGB encoding of 0.5
}

TEST(ReveladoCpu, TrabajadoresIgualesAUnHilo) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.1f, 3.0f);
  // 100,003 is prime, so the pixels cannot be split evenly among two or more workers. The values
  // run from below 0 to well above 1 to reach the clamping and highlight paths too.
  std::vector<float> v(4 * 100'003);
  for (auto& x : v) x = d(rng);
  ParamsExportGpu p;
  p.ev = 0.5f;
  p.sombras = 0.4f;
  p.luces = -0.6f;
  p.negros = -0.3f;
  p.contraste = 0.5f;
  p.vibrance = 0.4f;
  const auto todos = revelar_cpu_f32(v, p);
  for (std::size_t i = 0; i < v.size() / 4; ++i) {
    float out[4];
    revelar_pixel_cpu(&v[i * 4], out, p);
    // Comparing bytes also tells 0.0 from -0.0, which == would treat as equal.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(std::memcmp(&out[k], &todos[i * 4 + k], 4), 0) << i;
  }
}

namespace {
std::array<float, 4> revelar1(std::array<float, 4> in, const ParamsExportGpu& p) {
  std::array<float, 4> out{};
  revelar_pixel_cpu(in.data(), out.data(), p);
  return out;
}
float srgb(float v) { return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }
// Takes linear RGB, unlike croma, which decodes first. For a gray v the result is about the cube
// root of v.
float oklab_l(float r, float g, float b) {
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
}
}  // namespace

TEST(ReveladoCpu, NeutroDevuelveElColorYSinSaturacionQuedaGris) {
  const std::array<float, 4> in = {0.2f, 0.1f, 0.05f, 0.3f};
  const auto igual = revelar1(in, neutro());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(igual[c], srgb(in[c]), 2e-5f) << c;
  EXPECT_EQ(igual[3], 1.0f);  // the input alpha is not read
  ParamsExportGpu gris = neutro();
  gris.sat_oklch = 0;
  const auto g = revelar1(in, gris);
  EXPECT_NEAR(g[0], g[1], 1e-5f);
  EXPECT_NEAR(g[1], g[2], 1e-5f);
  // The power branch alone is enough for decoding, since this gray is far above 0.04045. Taking
  // the saturation away must keep the OKLab lightness of the input.
  const float lin = std::pow((g[1] + 0.055f) / 1.055f, 2.4f);
  EXPECT_NEAR(oklab_l(lin, lin, lin), oklab_l(in[0], in[1], in[2]), 1e-4f);
  // Negative channels count as 0.
  EXPECT_EQ(revelar1({-1.0f, 0.1f, 0.05f, 1}, neutro()), revelar1({0.0f, 0.1f, 0.05f, 1}, neutro()));
}

TEST(ReveladoCpu, LimitesDeNegrosYContraste) {
  const std::array<float, 4> oscuro = {0.004f, 0.003f, 0.002f, 1};
  // Blacks: exactly 0 takes the adding branch and adds nothing; below -0.96/0.88 the blend stops at 0.96.
  ParamsExportGpu k = neutro();
  k.negros = 0;
  EXPECT_EQ(revelar1(oscuro, k), revelar1(oscuro, neutro()));
  // Both values are past the limit of about -1.09, so they must give the same pixels. The
  // comparison with neutral afterwards shows that blacks did act on this colour.
  ParamsExportGpu k2 = neutro(), k3 = neutro();
  k2.negros = -2;
  k3.negros = -5;
  EXPECT_EQ(revelar1(oscuro, k2), revelar1(oscuro, k3));
  EXPECT_NE(revelar1(oscuro, k2), revelar1(oscuro, neutro()));
  // Contrast leaves luminances at or above 1 alone.
  const std::array<float, 4> claro = {1.2f, 1.1f, 1.05f, 1};
  ParamsExportGpu c = neutro();
  c.contraste = 0.8f;
  EXPECT_EQ(revelar1(claro, c), revelar1(claro, neutro()));
  EXPECT_NE(revelar1({0.2f, 0.2f, 0.2f, 1}, c), revelar1({0.2f, 0.2f, 0.2f, 1}, neutro()));
  // Highlight recovery pulls bright maxima down (beyond what the highlights weight does).
  ParamsExportGpu h = neutro();
  h.luces = -1;
  ParamsExportGpu h_sin_rec = neutro();
  h_sin_rec.luces = -0.0005f;  // within ±0.001: no recovery
  EXPECT_LT(revelar1({3.0f, 2.0f, 1.0f, 1}, h)[2], revelar1({3.0f, 2.0f, 1.0f, 1}, h_sin_rec)[2]);
}
