// Number forms shared by the tag handlers.
#pragma once
#include <cstdint>
#include <optional>

namespace quill::exif {

// round(n / d × 10) / 10 in 32-bit floats, halves away from zero; nullopt when d is 0.
std::optional<float> una_decimal(std::uint32_t n, std::uint32_t d);

}  // namespace quill::exif
