// All arithmetic in 32-bit floats, step by step as written (built with -ffp-contract=off).
#include "exportacion/revelado_cpu.hpp"

#include <algorithm>
#include <cmath>

#include "comun/paralelo.hpp"

namespace quill::exportacion {

namespace {

constexpr float kInvGamma = 1.0f / 2.4f;
constexpr float kPi = 3.14159265358979323846f;

// The weights add up to 1, so a grey keeps its own value as luminance.
inline float Y(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
// Negative input is raised to 0 because a fractional power of it would be NaN. A NaN input stays
// NaN, which the isnan tests in pixel rely on.
inline float P(float y) { return std::pow(std::max(y, 0.0f), kInvGamma); }
inline float smoothstep(float a, float b, float x) {
  const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

struct Factores {
  float gain, fr, fg, fb, mezcla_negros;
};

Factores factores(const ParamsExportGpu& p) {
  return {std::exp2(p.ev), 1.0f + 0.25f * p.temp, 1.0f - 0.2f * p.matiz, 1.0f - 0.25f * p.temp,
          std::min(0.96f, -0.88f * p.negros)};
}

void pixel(const float* in, float* out, const ParamsExportGpu& p, const Factores& f) {
  // 1. Exposure and white balance.
  float R = std::max(in[0], 0.0f) * f.gain * f.fr;
  float G = std::max(in[1], 0.0f) * f.gain * f.fg;
  float B = std::max(in[2], 0.0f) * f.gain * f.fb;
  // 2. Luminance before highlight recovery.
  const float lum = Y(R, G, B);
  // 3. Highlight recovery (a NaN channel is passed over by fmax).
  const float H = p.luces;
  const float mx = std::fmax(R, std::fmax(G, B));
  if (H < -0.001f && mx > 0.85f) {
    const float comp = 1.0f / (1.0f + (-H) * 1.55f * std::max(mx - 0.85f, 0.0f));
    // With luces -1 and mx 1.85, comp is 0.392 and the smoothstep 0.184, so k is about 0.888. One
    // k for all three channels keeps their ratios.
    const float k = mix(1.0f, comp, smoothstep(0.85f, 4.5f, mx));
    R *= k; G *= k; B *= k;
  }
  // 4-5. Shadows and highlights weighted by the pixel's own lightness.
  // A setting at zero is skipped where its formula gives exactly what it was given: its
  // weight is a number (a smoothstep lies in [0, 1]), so exp2(0 × weight) = 1 and the shift
  // (1 - smoothstep) × 0 is a zero. A NaN weight still takes the full formula.
  const float lp = P(lum);
  if (p.sombras != 0.0f || std::isnan(lp)) {
    const float w_som = smoothstep(0.02f, 0.18f, lp) * (1.0f - smoothstep(0.32f, 0.56f, lp));
    const float ks = std::exp2(p.sombras * 1.45f * w_som);
    R *= ks; G *= ks; B *= ks;
  }
  float w_luc = smoothstep(0.44f, 0.62f, lp) * (1.0f - smoothstep(0.80f, 0.98f, lp));
  // The band above fades to 0 at lightness 0.98, so lowering the highlights needs this second ramp
  // to reach the brightest pixels: at lightness 1 and luces -1 the weight is 0.85 and kl about
  // 0.48.
  if (H < 0.0f) w_luc = std::max(w_luc, smoothstep(0.60f, 0.95f, lp) * 0.85f);
  const float kl = std::exp2(H * 1.25f * w_luc);
  R *= kl; G *= kl; B *= kl;
  // 7. Blacks, whites, contrast.
  const float K = p.negros;
  const float y_neg = Y(R, G, B);
  // Adding the zero still matters for bit-exact results: -0 plus +0 is +0, while -0 plus -0 stays
  // -0.
  if (K == 0.0f && !std::isnan(y_neg)) {
    R += K; G += K; B += K;  // the shift is a zero of K's sign
  } else if (K >= 0.0f) {
    const float add = (1.0f - smoothstep(0.0f, 0.24f, P(y_neg))) * K * 0.055f;
    R += add; G += add; B += add;
  } else {
    // At black with negros -1, k is 1 - 0.88 = 0.12; from lightness 0.24 upward k is 1 and the
    // pixel is unchanged.
    const float k = mix(1.0f, smoothstep(0.0f, 0.24f, P(y_neg)), f.mezcla_negros);
    R *= k; G *= k; B *= k;
  }
  const float y_post = Y(R, G, B);
  if (p.blancos != 0.0f || std::isnan(y_post)) {
    const float kw = std::exp2(p.blancos * 0.95f * smoothstep(0.72f, 0.98f, P(y_post)));
    R *= kw; G *= kw; B *= kw;
  }
  const float C = p.contraste;
  const float lum_c = Y(R, G, B);
  // The luminance test keeps the division by lum_c below away from zero, and a NaN luminance fails
  // it too.
  if (lum_c > 0.00001f && std::fabs(C) > 0.0001f) {
    const float lp_c = std::pow(lum_c, kInvGamma);
    if (lp_c < 1.0f) {
      // With contraste 1, lightness 0.25 goes to 0.115 and 0.75 to 0.885, while 0.5 stays where it
      // is.
      const float lp_new = std::clamp(lp_c - C * 0.135f * std::sin(6.2831853f * lp_c), 0.0f, 1.0f);
      const float k = std::pow(lp_new, 2.4f) / lum_c;
      R *= k; G *= k; B *= k;
    }
  }
  // 8. Non-negative.
  R = std::max(R, 0.0f); G = std::max(G, 0.0f); B = std::max(B, 0.0f);
  // 9. Black and white, or OKLCH chroma.
  if (p.bn_activo) {
    const float gris = 0.299f * R + 0.587f * G + 0.114f * B;
    R = G = B = gris;
  } else {
    const float l = std::cbrt(std::max(0.4122214708f * R + 0.5363325363f * G + 0.0514459929f * B, 0.0f));
    const float m = std::cbrt(std::max(0.2119034982f * R + 0.6806995451f * G + 0.1073969566f * B, 0.0f));
    const float s = std::cbrt(std::max(0.0883024619f * R + 0.2817188376f * G + 0.6299787005f * B, 0.0f));
    const float L = 0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s;
    const float a = 1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s;
    const float b = 0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s;
    const float cab = std::sqrt(a * a + b * b);
    // The trip through degrees and back adds its own rounding, so dropping it could change output
    // bits.
    float h_grados = std::atan2(b, a) * (180.0f / kPi);
    if (h_grados < 0.0f) h_grados += 360.0f;
    const float h = h_grados * (kPi / 180.0f);
    // Vibrance acts on weak colours: with sat_oklch 1 and vibrance 0.5 the factor is 1.5 up to
    // chroma 0.05 and falls to 1 from 0.22 on.
    const float fac = p.sat_oklch + p.vibrance * (1.0f - smoothstep(0.05f, 0.22f, cab));
    // Stopping at 0 yields grey; a negative factor would turn the colour to its opposite hue.
    const float c2 = std::max(fac, 0.0f) * cab;
    const float a2 = c2 * std::cos(h), b2 = c2 * std::sin(h);
    const float l_ = L + 0.3963377774f * a2 + 0.2158037573f * b2;
    const float m_ = L - 0.1055613458f * a2 - 0.0638541728f * b2;
    const float s_ = L - 0.0894841775f * a2 - 1.2914855480f * b2;
    const float l3 = l_ * l_ * l_, m3 = m_ * m_ * m_, s3 = s_ * s_ * s_;
    R = std::max(4.0767416621f * l3 - 3.3077115913f * m3 + 0.2309699292f * s3, 0.0f);
    G = std::max(-1.2684380046f * l3 + 2.6097574011f * m3 - 0.3413193965f * s3, 0.0f);
    B = std::max(-0.0041960863f * l3 - 0.7034186147f * m3 + 1.7076147010f * s3, 0.0f);
  }
  // 10. Gamut compression toward the luminance.
  const float max_g = std::fmax(R, std::fmax(G, B));
  if (max_g > 1.0f) {
    const float lum_g = Y(R, G, B);
    const float lum_s = std::min(lum_g / (1.0f + std::max(lum_g - 0.85f, 0.0f) * 0.45f), 0.999f);
    const float denom = std::max(max_g - lum_g, 0.0001f);
    // For (2, 0.5, 0.5) the luminance is 0.819 and ratio 0.153, which brings R down to 1 and lifts
    // G and B to about 0.77.
    const float ratio = std::clamp((1.0f - lum_s) / denom, 0.0f, 1.0f);
    R = std::max(mix(lum_s, R, ratio), 0.0f);
    G = std::max(mix(lum_s, G, ratio), 0.0f);
    B = std::max(mix(lum_s, B, ratio), 0.0f);
  }
  // 11. sRGB encoding.
  auto codificar = [](float v) {
    // fmin returns its other argument for a NaN, so a NaN channel is written as 1.
    const float x = std::fmin(v, 1.0f);
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, kInvGamma) - 0.055f;
  };
  out[0] = codificar(R);
  out[1] = codificar(G);
  out[2] = codificar(B);
  out[3] = 1.0f;
}

// Pixels per worker range at the least.
constexpr std::size_t kPixelesPorBloque = 16384;

}  // namespace

void revelar_pixel_cpu(const float* entrada, float* salida, const ParamsExportGpu& p) {
  pixel(entrada, salida, p, factores(p));
}

void revelar_cpu_f32_en_sitio(std::span<float> v, const ParamsExportGpu& p) {
  const Factores f = factores(p);
  const std::size_t n = v.size() / 4;
  // Each pixel depends on its own input only, and the ranges share just the read-only p and f, so
  // how the frame is split does not affect the result.
  en_paralelo(n, kPixelesPorBloque, [&](std::size_t d, std::size_t h) {
    float tmp[4];
    for (std::size_t i = d; i < h; ++i) {
      pixel(&v[i * 4], tmp, p, f);
      std::copy(tmp, tmp + 4, &v[i * 4]);
    }
  });
  // Ten floats make two whole pixels, so the elements at 8 and 9 are zeroed here.
  for (std::size_t i = n * 4; i < v.size(); ++i) v[i] = 0.0f;
}

std::vector<float> revelar_cpu_f32(std::span<const float> valores, const ParamsExportGpu& p) {
  std::vector<float> r(valores.begin(), valores.end());
  revelar_cpu_f32_en_sitio(r, p);
  return r;
}

}  // namespace quill::exportacion
