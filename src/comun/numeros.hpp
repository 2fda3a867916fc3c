// Checked number conversions.
#pragma once
#include <cmath>
#include <optional>

namespace quill {

// The 32-bit float nearest to `x`, or nullopt when x is not finite or lies beyond the float
// range (it would become infinity).
inline std::optional<float> f32_comprobado(double x) {
  // Halfway between the largest float and 2^128: from here on a double rounds to infinity.
  constexpr double kLimite = 340282356779733661637539395458142568448.0;
  if (!std::isfinite(x) || std::fabs(x) >= kLimite) return std::nullopt;
  return static_cast<float>(x);
}

}  // namespace quill
