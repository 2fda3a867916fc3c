// Checked narrowing of numbers read from files and requests.
#pragma once
#include <cfloat>
#include <cmath>
#include <optional>

namespace quill {

// The 32-bit float nearest to `x`, or nullopt when `x` is NaN, infinite or rounds beyond the
// float range (1e39 would become infinity, be written as null and never read back).
inline std::optional<float> f32_comprobado(double x) {
  // FLT_MAX plus half its last-place step: from there on the nearest float is infinity.
  constexpr double kLimite = static_cast<double>(FLT_MAX) + 0x1p103;
  if (!std::isfinite(x) || std::fabs(x) >= kLimite) return std::nullopt;
  return static_cast<float>(x);
}

}  // namespace quill
