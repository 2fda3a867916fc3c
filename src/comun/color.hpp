// Colour arithmetic shared by the RAW audit and the archive's picture measures: the sRGB
// decoding curve and Björn Ottosson's OKLab, in 32-bit floats with the published matrices.
#pragma once
#include <array>

namespace quill {

// sRGB-encoded value (0..1) to linear light: c / 12.92 up to 0.04045, else ((c + 0.055) / 1.055)^2.4.
float lineal_de_srgb(float c);

// Linear sRGB <-> OKLab (L, a, b); LMS clamped at 0 before the cube root.
std::array<float, 3> oklab_de_srgb_lineal(const std::array<float, 3>& rgb);
std::array<float, 3> srgb_lineal_de_oklab(const std::array<float, 3>& lab);

}  // namespace quill
