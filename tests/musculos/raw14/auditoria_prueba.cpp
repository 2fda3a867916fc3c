// The truth audit: its texts byte for byte, with and without a frame, and the OKLab check.
#include "musculos/raw14/auditoria_verdad.hpp"

#include <gtest/gtest.h>

#include "comun/color.hpp"
#include "comun/json.hpp"

using namespace quill;

namespace {

// Score, fps × 10, milliseconds × 100 and arrhythmias, in that order: 600 and 1660 must come out
// of the audit as 60.0 and 16.6.
const LecturaTelemetria kArranque{1'000'000, 600, 1660, 3};

// Builds a frame with a single RGBA pixel whatever size it claims, which is enough for checks that
// report the declared size, peak and headroom count without going through the pixels.
FrameRaw14 frame_de(std::uint32_t ancho, std::uint32_t alto, std::uint32_t bits, float pico,
                    std::uint64_t headroom, float ms) {
  FrameRaw14 f;
  f.ancho = ancho;
  f.alto = alto;
  f.bits_sensor = bits;
  f.max_energia_lineal = pico;
  f.pixeles_headroom = headroom;
  f.tiempo_ms = ms;
  f.pixeles_rgba = {pico, 0, 0, 1};
  return f;
}

TEST(Auditoria, SinFrame) {
  // A null frame means that no RAW has been developed yet. The physical check then passes with a
  // text saying so, and does not spoil the overall result.
  const InformeAuditoria inf = auditar_verdad(kArranque, nullptr);
  ASSERT_EQ(inf.checks.size(), 5u);
  const std::string ids[] = {"oklch", "libraw_seq", "gamut_neg", "raw14_fisico", "cero_invencion"};
  const std::string nombres[] = {"Invariante OKLCH (Neutros e Ida/Vuelta)",
                                 "Secuencia LibRaw (BlackLevel + WB + Headroom)",
                                 "Compresión Gamut-Preserving (Cero Hue-Shift)",
                                 "Medición Física Buffer RAW 14-bit Activo",
                                 "Cero Invención EXIF / Telemetría Honesta"};
  const std::string medidos[] = {
      "Deriva neutra C=0.00 · Error RT=0.00",
      "Deriva WB=0.00 · Pico lineal sin clip=1.90",
      "Salida [0.416, 0.000, 0.139] sin negativos ni torsión",
      "Sin RAW 14-bit activo aún (pulsá 'RAW 14-bit' sobre un RAW para medir su +EV físico)",
      "Tags ausentes devuelven None (sin estimaciones falsas)"};
  // The size was asserted above, so indexing up to 4 stays in range.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(inf.checks[i].id, ids[i]);
    EXPECT_EQ(inf.checks[i].nombre, nombres[i]);
    EXPECT_EQ(inf.checks[i].medido, medidos[i]);
    EXPECT_TRUE(inf.checks[i].ok) << ids[i];
  }
  EXPECT_TRUE(inf.todo_ok);
  EXPECT_EQ(inf.fps_reales, 60.0f);
  EXPECT_EQ(inf.frame_ms, 16.6f);
  EXPECT_EQ(inf.arritmias_fps, 3u);
  EXPECT_EQ(inf.atp_restante, 1'000'000u);

  const std::string json = serializar_compacto(auditoria_a_valor(inf));
  EXPECT_EQ(json.rfind("{\"arritmias_fps\":3,\"atp_restante\":1000000,\"checks\":[{\"id\":\"oklch\",\"medido\":", 0), 0u)
      << json;
  // 16.6 is stored as a 32-bit float, and widening it to double shows its true value,
  // 16.600000381469727.
  EXPECT_NE(json.find("\"fps_reales\":60.0,\"frame_ms\":16.600000381469727,\"todo_ok\":true}"), std::string::npos)
      << json;
}

// The EV figure is log2 of the linear peak: 2.5 gives 1.32 and 3.0 gives 1.58. A peak of 0.8 would
// give -0.32 and is shown as 0.00, and a peak of 0 avoids an infinite logarithm but fails the
// check. Milliseconds are rounded, so 812.6 reads 813.
TEST(Auditoria, ConFrame) {
  struct Caso {
    FrameRaw14 f;
    bool ok;
    const char* medido;
  } casos[] = {
      {frame_de(6000, 4000, 14, 2.5f, 1234, 812.6f), true,
       "6000×4000 (14-bit) · Pico lineal 2.50 (+1.32 EV) · 1234 px >1.0 · 813 ms"},
      {frame_de(1800, 1200, 12, 3.0f, 7, 40.2f), true,
       "1800×1200 (12-bit) · Pico lineal 3.00 (+1.58 EV) · 7 px >1.0 · 40 ms"},
      {frame_de(1800, 1200, 14, 0.8f, 0, 12.0f), true,
       "1800×1200 (14-bit) · Pico lineal 0.80 (+0.00 EV) · 0 px >1.0 · 12 ms"},
      {frame_de(16, 16, 12, 0.0f, 0, 1.0f), false,
       "16×16 (12-bit) · Pico lineal 0.00 (+0.00 EV) · 0 px >1.0 · 1 ms"},
  };
  for (const auto& c : casos) {
    const InformeAuditoria inf = auditar_verdad(kArranque, &c.f);
    EXPECT_EQ(inf.checks[3].medido, c.medido);
    EXPECT_EQ(inf.checks[3].ok, c.ok) << c.medido;
    // The other four checks pass here, so the overall result follows the frame check alone.
    EXPECT_EQ(inf.todo_ok, c.ok);
  }
  // A peak with no pixels behind it fails too.
  FrameRaw14 vacio = frame_de(16, 16, 12, 2.0f, 0, 1.0f);
  vacio.pixeles_rgba.clear();
  EXPECT_FALSE(auditar_verdad(kArranque, &vacio).checks[3].ok);
}

TEST(Auditoria, OklabConLasMatricesPublicadas) {
  const MedidaOklab m = medir_oklab();
  // deriva is the colour that neutral greys pick up and error the loss on the way to OKLab and
  // back; both should be no more than float rounding.
  EXPECT_LT(m.deriva, 0.0001f);
  EXPECT_LT(m.error, 0.0001f);
  EXPECT_GE(m.deriva, 0.0f);
  // Linear sRGB red in OKLab is (0.62796, 0.22486, 0.12585) with the published matrices.
  const auto lab = oklab_de_srgb_lineal({1.0f, 0.0f, 0.0f});
  EXPECT_NEAR(lab[0], 0.627955f, 1e-5f);
  EXPECT_NEAR(lab[1], 0.224863f, 1e-5f);
  EXPECT_NEAR(lab[2], 0.125846f, 1e-5f);
  const auto rgb = srgb_lineal_de_oklab(lab);
  // Going back must return the starting red, which shows that the two conversions are inverses and
  // not just that the forward one is right.
  EXPECT_NEAR(rgb[0], 1.0f, 1e-5f);
  EXPECT_NEAR(rgb[1], 0.0f, 1e-5f);
  EXPECT_NEAR(rgb[2], 0.0f, 1e-5f);
}

TEST(Auditoria, ValorConNoFinitoComoNull) {
  InformeAuditoria inf = auditar_verdad(LecturaTelemetria{5, 0, 0, 0}, nullptr);
  // JSON has no way to write NaN, so the field has to become null for the page to be able to parse
  // the report.
  inf.frame_ms = NAN;
  const Valor v = auditoria_a_valor(inf);
  EXPECT_TRUE(v["frame_ms"].is_null());
  EXPECT_EQ(v["checks"].size(), 5u);
  // Each check carries id, medido, nombre and ok, and nothing more.
  EXPECT_EQ(v["checks"][0].size(), 4u);
}

}  // namespace
