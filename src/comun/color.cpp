/*
 * Converts colours between linear sRGB and OKLab and decodes sRGB values to linear light. Each
 * OKLab direction is a matrix, a per-component curve and a second matrix; the way back uses the
 * inverse matrices in reverse order, with a cube in place of the cube root.
 */
#include "comun/color.hpp"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

using M3 = float[3][3];

// Linear sRGB -> LMS, LMS' -> Lab, and their inverses.
constexpr M3 kM1 = {{0.4122214708f, 0.5363325363f, 0.0514459929f},
                    {0.2119034982f, 0.6806995451f, 0.1073969566f},
                    {0.0883024619f, 0.2817188376f, 0.6299787005f}};
// The first row sums to 1 and the other two to about 0, so equal inputs, meaning greys, give a and
// b near 0.
constexpr M3 kM2 = {{0.2104542553f, 0.7936177850f, -0.0040720468f},
                    {1.9779984951f, -2.4285922050f, 0.4505937099f},
                    {0.0259040371f, 0.7827717662f, -0.8086757660f}};
constexpr M3 kM2Inv = {{1.0f, 0.3963377774f, 0.2158037573f},
                       {1.0f, -0.1055613458f, -0.0638541728f},
                       {1.0f, -0.0894841775f, -1.2914855480f}};
constexpr M3 kM1Inv = {{4.0767416621f, -3.3077115913f, 0.2309699292f},
                       {-1.2684380046f, 2.6097574011f, -0.3413193965f},
                       {-0.0041960863f, -0.7034186147f, 1.7076147010f}};

// `out` must not be the same array as `in`, since later rows still read all of `in`.
void aplicar(const M3& m, const float in[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
}

}  // namespace

// Negative input takes the straight branch, so pow never gets a negative base; 0.5 gives about
// 0.214.
float lineal_de_srgb(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::array<float, 3> oklab_de_srgb_lineal(const std::array<float, 3>& rgb) {
  float lms[3], lab[3];
  aplicar(kM1, rgb.data(), lms);
  for (float& x : lms) x = std::cbrt(std::max(x, 0.0f));
  aplicar(kM2, lms, lab);
  return {lab[0], lab[1], lab[2]};
}

std::array<float, 3> srgb_lineal_de_oklab(const std::array<float, 3>& lab) {
  float lms[3], rgb[3];
  aplicar(kM2Inv, lab.data(), lms);
  for (float& x : lms) x = x * x * x;
  aplicar(kM1Inv, lms, rgb);
  // Colours outside the sRGB gamut can come out negative and are cut to 0; values above 1 are
  // kept.
  return {std::max(rgb[0], 0.0f), std::max(rgb[1], 0.0f), std::max(rgb[2], 0.0f)};
}

}  // namespace quill
