/*
 * Checks the frame arithmetic on its own: each sample updates a smoothed frame time and a score in
 * CalculoFrames, and the result is turned into published figures and stored in atomics. Lateness
 * is judged on the single sample against a threshold, while slowness is judged on the smoothed
 * value, so one stall can leave several slow ticks behind it. State carries over from one
 * avanzar_tick call to the next, which is why tests start from a fresh calculo_inicial.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "main/telemetria.hpp"

namespace {

using namespace std::chrono;
using quill::avanzar_tick;
using quill::CalculoFrames;
using quill::calculo_inicial;

// Rounds to the nearest nanosecond; plain truncation could put a decimal such as 18.3 one
// nanosecond short.
nanoseconds ms(double v) { return nanoseconds(static_cast<long long>(std::llround(v * 1e6))); }

struct CasoUmbral {
  std::uint32_t hz;
  float umbral_ms;
  long long intervalo_ns;
};

class Umbral : public ::testing::TestWithParam<CasoUmbral> {};

TEST_P(Umbral, FactorSobreElMayorEntreIntervaloYTick) {
  const auto& c = GetParam();
  const CalculoFrames f = calculo_inicial(c.hz);
  // The interval is rounded to the nearest nanosecond: 1e9 / 84 = 11,904,761.9 gives 11,904,762.
  EXPECT_EQ(f.intervalo_frame.count(), c.intervalo_ns);
  EXPECT_NEAR(quill::umbral_tarde_ms(f.intervalo_frame), c.umbral_ms, 1e-3) << c.hz;
}

// 1.35 × max(interval, 16 ms): from 63 Hz up the tick period sets the threshold.
INSTANTIATE_TEST_SUITE_P(Tabla, Umbral,
                         ::testing::Values(CasoUmbral{30, 22.5f, 16'666'667},  // clamped to 60 Hz
                                           CasoUmbral{60, 22.5f, 16'666'667},
                                           CasoUmbral{75, 21.6f, 13'333'333},
                                           CasoUmbral{84, 21.6f, 11'904'762},
                                           CasoUmbral{144, 21.6f, 6'944'444},
                                           CasoUmbral{360, 21.6f, 4'166'667}));  // clamped to 240

TEST(Telemetria, ValoresIniciales) {
  const CalculoFrames f = calculo_inicial(75);
  EXPECT_FLOAT_EQ(f.frame_ms_suavizado, 1000.0f / 75.0f);
  EXPECT_EQ(f.presupuesto, 1'000'000u);
  quill::TelemetriaFrames t;
  EXPECT_EQ(t.atp.load(), 1'000'000u);
  // These are fixed starting figures, not derived from each other: 60.0 fps sits beside 16.60 ms,
  // though 1000 / 60 is 16.67.
  EXPECT_EQ(t.fps_x10.load(), 600u);
  EXPECT_EQ(t.frame_ms_x100.load(), 1660u);
  EXPECT_EQ(t.arritmias_fps.load(), 0u);
}

TEST(Telemetria, SesentaHzRegularNuncaLlegaTarde) {
  CalculoFrames f = calculo_inicial(60);
  // 22.5 ms is the edge case: the threshold is 1.35 × 16.666667, a hair above it, so it is still
  // on time, while 22.6 is late.
  for (double m : {16.0, 18.3, 22.5, 17.0, 16.4}) {
    const auto p = avanzar_tick(f, ms(m));
    EXPECT_FALSE(p.tarde) << m;
    EXPECT_EQ(p.atp, 1'000'000u);
  }
  EXPECT_TRUE(avanzar_tick(f, ms(22.6)).tarde);
}

TEST(Telemetria, PublicaFpsYMsDelSuavizado) {
  struct {
    // Both figures drop their fraction: 1000 / 20.5 = 48.78 fps is published as 487. Exactly 20 ms
    // is not slow yet; only more than that is. The fps limits leave the milliseconds as they are.
    float suavizado;
    std::uint32_t fps_x10, ms_x100;
    bool lento;
  } casos[] = {{16.0f, 625, 1600, false}, {20.0f, 500, 2000, false}, {20.5f, 487, 2050, true},
               {0.5f, 9990, 50, false},  // 2000 fps is capped at 999
               {2000.0f, 10, 200000, true}};  // 0.5 fps is raised to 1
  for (auto c : casos) {
    // The 7 is an arbitrary score that must come out unchanged.
    const auto p = quill::cifras_publicadas(c.suavizado, 7);
    EXPECT_EQ(p.atp, 7u);
    EXPECT_EQ(p.fps_x10, c.fps_x10) << c.suavizado;
    EXPECT_EQ(p.frame_ms_x100, c.ms_x100) << c.suavizado;
    EXPECT_EQ(p.lento, c.lento) << c.suavizado;
  }
}

TEST(Telemetria, UnaParadaDe250msEsTardeYMarcaArritmias) {
  CalculoFrames f = calculo_inicial(60);
  quill::TelemetriaFrames t;
  auto p = avanzar_tick(f, ms(250));  // clamped to 100 ms
  quill::publicar_tick(t, p);
  EXPECT_TRUE(p.tarde);
  // 0.1 × 100 + 0.9 × 16.67 = 25; without the clamp the stall would weigh 250 ms and give 40.
  EXPECT_NEAR(f.frame_ms_suavizado, 25.0f, 1e-4);
  EXPECT_EQ(t.atp.load(), 999'800u);
  EXPECT_EQ(t.arritmias_fps.load(), 1u);
  // Steady 16 ms ticks afterwards: slow until the smoothed value is back to 20 ms or less.
  int lentos = 1;
  // Each step leaves 16 + 9 × 0.9^n: after seven it is about 20.3, after eight about 19.9. Seven
  // slow ticks therefore follow the stall, eight in all, and the last step is not counted.
  while (f.frame_ms_suavizado > 20.0f) {
    p = avanzar_tick(f, ms(16));
    quill::publicar_tick(t, p);
    if (p.lento) ++lentos;
  }
  EXPECT_EQ(t.arritmias_fps.load(), static_cast<std::uint32_t>(lentos));
  EXPECT_GT(lentos, 1);
}

TEST(Telemetria, AritmeticaDelPresupuesto) {
  struct {
    std::uint64_t antes;
    double muestra_ms;
    std::uint64_t despues;
  } casos[] = {{1'000'000, 16, 1'000'000}, {150, 100, 0}, {30, 16, 170}, {999'400, 16, 999'520}, {0, 100, 0}};
  for (auto c : casos) {
    CalculoFrames f = calculo_inicial(60);
    f.presupuesto = c.antes;
    EXPECT_EQ(avanzar_tick(f, ms(c.muestra_ms)).atp, c.despues) << c.antes;
  }
}

TEST(Telemetria, MonitoresRapidosNoQuedanEnCero) {
  // At 75 Hz and 144 Hz, 16-21.6 ms ticks are on time: the score stays full.
  for (std::uint32_t hz : {75u, 144u, 240u}) {
    CalculoFrames f = calculo_inicial(hz);
    // Samples alternate between 21.5 and 16 ms, both under the 21.6 ms threshold. Judged against
    // the 6.9 ms interval of 144 Hz, each would be late and drain the score.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(avanzar_tick(f, ms(i % 2 ? 16.0 : 21.5)).tarde) << hz;
    EXPECT_EQ(f.presupuesto, 1'000'000u) << hz;
    EXPECT_TRUE(avanzar_tick(f, ms(21.7)).tarde) << hz;
  }
}

TEST(Telemetria, MuestraNegativaCuentaComoCero) {
  CalculoFrames f = calculo_inicial(60);
  const auto p = avanzar_tick(f, nanoseconds(-5'000'000));
  EXPECT_FALSE(p.tarde);
  // The negative sample enters the average as 0.1 ms, the lowest value used, rather than as 0:
  // 0.01 + 15 = 15.01 ms.
  EXPECT_NEAR(f.frame_ms_suavizado, 0.1f * 0.1f + 0.9f * (1000.0f / 60.0f), 1e-4);
}

}  // namespace
