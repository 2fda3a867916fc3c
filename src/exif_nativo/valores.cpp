// Number forms of the EXIF summary: exposure-time text and one-decimal rounding.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "exif_nativo/exif_foto.hpp"
#include "exif_nativo/valores.hpp"

namespace quill::exif {

std::string texto_velocidad(std::uint32_t n, std::uint32_t d) {
  if (n == 0 || d == 0) return {};
  char buf[48];
  if (n < d) {
    double r = std::round(static_cast<double>(d) / static_cast<double>(n));
    r = std::clamp(r, 1.0, 4294967295.0);
    std::snprintf(buf, sizeof buf, "1/%lus", static_cast<unsigned long>(r));
  } else {
    // printf rounds the exact binary value, ties to the even tenth.
    std::snprintf(buf, sizeof buf, "%.1fs", static_cast<double>(n) / static_cast<double>(d));
  }
  return buf;
}

std::optional<float> una_decimal(std::uint32_t n, std::uint32_t d) {
  if (d == 0) return std::nullopt;
  const float x = static_cast<float>(n) / static_cast<float>(d) * 10.0f;
  return std::round(x) / 10.0f;
}

}  // namespace quill::exif
