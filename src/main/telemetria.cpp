// Frame-budget arithmetic of one accepted tick; all frame times in 32-bit floats.
#include "main/telemetria.hpp"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

using namespace telemetria;

// Whole seconds and the remainder are converted separately, keeping both numbers small enough for
// a float's limited precision.
float a_ms(std::chrono::nanoseconds d) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto ns = d - s;
  return (static_cast<float>(s.count()) + static_cast<float>(ns.count()) / 1e9f) * 1000.0f;
}

// Float to unsigned 32-bit, saturating (negative and NaN give 0).
std::uint32_t a_u32(float v) {
  if (!(v > 0.0f)) return 0;
  // As a float this limit rounds up to 2^32, so whatever passes fits the cast, which would be
  // undefined beyond the range.
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

std::uint64_t restar(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

CalculoFrames calculo_inicial(std::uint32_t refresco_hz) {
  // Clamping also rules out a zero divisor below.
  const std::uint32_t hz = std::clamp(refresco_hz, kHzMin, kHzMax);
  CalculoFrames c;
  // 1 / hz seconds, to the nearest nanosecond.
  c.intervalo_frame = std::chrono::nanoseconds((1'000'000'000LL + hz / 2) / hz);
  c.frame_ms_suavizado = 1000.0f / static_cast<float>(hz);
  c.presupuesto = kTechoPresupuesto;
  return c;
}

float umbral_tarde_ms(std::chrono::nanoseconds intervalo_frame) {
  // At 60 Hz this is about 22.5 ms; at 144 Hz the 16 ms period rules and gives 21.6 ms.
  return std::max(a_ms(intervalo_frame), a_ms(kPeriodoTick)) * kFactorTarde;
}

TickPublicado avanzar_tick(CalculoFrames& c, std::chrono::nanoseconds muestra) {
  if (muestra.count() < 0) muestra = std::chrono::nanoseconds(0);
  const float m = std::clamp(a_ms(muestra), kMuestraMinMs, kMuestraMaxMs);
  // A 100 ms sample on a smoothed 16.67 ms gives 10 + 15 = 25 ms.
  c.frame_ms_suavizado = kPesoNuevo * m + kPesoViejo * c.frame_ms_suavizado;

  // Judged on the clamped sample, not the smoothed time, so one slow frame counts at once.
  const bool tarde = m > umbral_tarde_ms(c.intervalo_frame);
  // Late costs 200 and on time nets 120 up to the ceiling: 999,900 becomes 1,000,000, not
  // 1,000,020.
  if (tarde)
    c.presupuesto = restar(c.presupuesto, kCastigoTarde);
  else
    c.presupuesto = std::min(kTechoPresupuesto, restar(c.presupuesto, kBajaATiempo) + kSubidaATiempo);

  TickPublicado p = cifras_publicadas(c.frame_ms_suavizado, c.presupuesto);
  p.tarde = tarde;
  return p;
}

// Needs a non-zero time. For 25 ms it gives 400, 2500 and lento true.
TickPublicado cifras_publicadas(float frame_ms_suavizado, std::uint64_t presupuesto) {
  TickPublicado p;
  p.atp = presupuesto;
  const float fps = std::clamp(1000.0f / frame_ms_suavizado, kFpsMin, kFpsMax);
  p.fps_x10 = a_u32(std::trunc(10.0f * fps));
  p.frame_ms_x100 = a_u32(std::trunc(100.0f * frame_ms_suavizado));
  p.lento = frame_ms_suavizado > kMarcaLentaMs;
  return p;
}

// The stores are independent, so a reader may see figures from two different ticks together.
void publicar_tick(TelemetriaFrames& t, const TickPublicado& p) {
  t.atp.store(p.atp, std::memory_order_relaxed);
  t.fps_x10.store(p.fps_x10, std::memory_order_relaxed);
  t.frame_ms_x100.store(p.frame_ms_x100, std::memory_order_relaxed);
  if (p.lento) t.arritmias_fps.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace quill
