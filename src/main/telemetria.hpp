// TelemetriaFrames: frame-budget figures written by the main loop, read without a lock; and
// the arithmetic of one accepted tick, kept pure so tests feed it samples directly.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace quill {

struct TelemetriaFrames {
  std::atomic<std::uint64_t> atp{1'000'000};
  std::atomic<std::uint32_t> fps_x10{600};
  std::atomic<std::uint32_t> frame_ms_x100{1660};
  std::atomic<std::uint32_t> arritmias_fps{0};
};

namespace telemetria {
// Gate between accepted ticks and the wake-up deadline after every wake-up.
inline constexpr std::chrono::nanoseconds kPeriodoTick{16'000'000};
// Refresh rates the pacing accepts.
inline constexpr std::uint32_t kHzMin = 60, kHzMax = 240;
// A frame-time sample is clamped to this range (ms).
inline constexpr float kMuestraMinMs = 0.1f, kMuestraMaxMs = 100.0f;
inline constexpr float kPesoNuevo = 0.1f, kPesoViejo = 0.9f;
// A tick is late when its sample exceeds kFactorTarde frame intervals, the interval taken as
// at least one tick period: ticks are gated at 16 ms, so against a shorter interval (85 Hz
// and up) every tick would count as late and the score would sit at 0.
inline constexpr float kFactorTarde = 1.35f;
inline constexpr std::uint64_t kTechoPresupuesto = 1'000'000;
inline constexpr std::uint64_t kCastigoTarde = 200, kBajaATiempo = 50, kSubidaATiempo = 170;
inline constexpr float kFpsMin = 1.0f, kFpsMax = 999.0f;
// Smoothed frame times above this count as a slow tick (arritmias_fps).
inline constexpr float kMarcaLentaMs = 20.0f;
}  // namespace telemetria

// The loop's own running figures.
struct CalculoFrames {
  std::chrono::nanoseconds intervalo_frame{16'666'667};
  float frame_ms_suavizado = 1000.0f / 60.0f;
  std::uint64_t presupuesto = telemetria::kTechoPresupuesto;
};

// Figures of one accepted tick, in the order they are published.
struct TickPublicado {
  std::uint64_t atp = 0;
  std::uint32_t fps_x10 = 0;
  std::uint32_t frame_ms_x100 = 0;
  bool lento = false;  // adds 1 to arritmias_fps
  bool tarde = false;
};

// Initial figures for a monitor of `refresco_hz` (clamped to 60 ... 240).
CalculoFrames calculo_inicial(std::uint32_t refresco_hz);

// Late threshold in ms for a frame interval: kFactorTarde × max(interval, kPeriodoTick).
float umbral_tarde_ms(std::chrono::nanoseconds intervalo_frame);

// The figures published for a smoothed frame time and a budget (tarde left false).
TickPublicado cifras_publicadas(float frame_ms_suavizado, std::uint64_t presupuesto);

// One accepted tick with the time since the previous frame (negative counts as zero).
TickPublicado avanzar_tick(CalculoFrames& c, std::chrono::nanoseconds muestra);

// Stores the figures (relaxed atomics, one writer).
void publicar_tick(TelemetriaFrames& t, const TickPublicado& p);

}  // namespace quill
