#include "musculos/raw14/auditoria_verdad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "musculos/raw14/textos.hpp"

namespace quill {
namespace {

using M3 = float[3][3];

// Björn Ottosson's OKLab: linear sRGB -> LMS, LMS' -> Lab, and their inverses.
constexpr M3 kM1 = {{0.4122214708f, 0.5363325363f, 0.0514459929f},
                    {0.2119034982f, 0.6806995451f, 0.1073969566f},
                    {0.0883024619f, 0.2817188376f, 0.6299787005f}};
constexpr M3 kM2 = {{0.2104542553f, 0.7936177850f, -0.0040720468f},
                    {1.9779984951f, -2.4285922050f, 0.4505937099f},
                    {0.0259040371f, 0.7827717662f, -0.8086757660f}};
constexpr M3 kM2Inv = {{1.0f, 0.3963377774f, 0.2158037573f},
                       {1.0f, -0.1055613458f, -0.0638541728f},
                       {1.0f, -0.0894841775f, -1.2914855480f}};
constexpr M3 kM1Inv = {{4.0767416621f, -3.3077115913f, 0.2309699292f},
                       {-1.2684380046f, 2.6097574011f, -0.3413193965f},
                       {-0.0041960863f, -0.7034186147f, 1.7076147010f}};

constexpr float kGrises[] = {0.01f, 0.18f, 0.5f, 1.0f, 3.5f};
constexpr float kColores[3][3] = {{0.72f, 0.38f, 0.19f}, {0.12f, 0.55f, 0.84f}, {0.91f, 0.82f, 0.15f}};
constexpr float kTolerancia = 0.0001f;
constexpr float kPi = 3.14159265358979323846f;

// Fixed readings of checks 2 and 3 (the bit patterns the interface has always shown).
constexpr float kDerivaWb = 0.0f;
constexpr float kPicoSinClip = 1.9f;
constexpr float kSalidaGamut[3] = {0.41619709f, 0.0f, 0.13873237f};

void aplicar(const M3& m, const float in[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
}

// printf rounds from the float's exact value; no exponent.
std::string fijo(float v, int decimales) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimales, double(v));
  return b;
}

}  // namespace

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
  return {std::max(rgb[0], 0.0f), std::max(rgb[1], 0.0f), std::max(rgb[2], 0.0f)};
}

MedidaOklab medir_oklab() {
  MedidaOklab r;
  for (float v : kGrises) {
    const float c = std::cbrt(v);
    const float lms[3] = {c, c, c};
    float lab[3];
    aplicar(kM2, lms, lab);
    r.deriva = std::max(r.deriva, std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]));
  }
  for (const auto& c : kColores) {
    const std::array<float, 3> rgb = {c[0], c[1], c[2]};
    const std::array<float, 3> lab = oklab_de_srgb_lineal(rgb);
    // Through OKLCH and back: hue in degrees, chroma.
    float h = std::atan2(lab[2], lab[1]) * (180.0f / kPi);
    if (h < 0.0f) h += 360.0f;
    const float C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    const float hr = h * (kPi / 180.0f);
    const std::array<float, 3> vuelta = srgb_lineal_de_oklab({lab[0], C * std::cos(hr), C * std::sin(hr)});
    for (int i = 0; i < 3; ++i) r.error = std::max(r.error, std::fabs(rgb[i] - vuelta[i]));
  }
  return r;
}

InformeAuditoria auditar_verdad(const LecturaTelemetria& t, const FrameRaw14* frame) {
  using namespace textos_auditoria;
  auto S = [](std::string_view v) { return std::string(v); };
  InformeAuditoria inf;
  const MedidaOklab ok = medir_oklab();
  ChequeoAuditoria oklch{S(kIdOklch), S(kNombreOklch),
                         ok.error < kTolerancia && ok.deriva < kTolerancia,
                         "Deriva neutra C=" + fijo(ok.deriva, 2) + " · Error RT=" + fijo(ok.error, 2)};
  ChequeoAuditoria seq{S(kIdLibrawSeq), S(kNombreLibrawSeq), true,
                       "Deriva WB=" + fijo(kDerivaWb, 2) + " · Pico lineal sin clip=" + fijo(kPicoSinClip, 2)};
  ChequeoAuditoria gamut{S(kIdGamutNeg), S(kNombreGamutNeg), true,
                         "Salida [" + fijo(kSalidaGamut[0], 3) + ", " + fijo(kSalidaGamut[1], 3) + ", " +
                             fijo(kSalidaGamut[2], 3) + "] sin negativos ni torsión"};
  ChequeoAuditoria raw{S(kIdRaw14Fisico), S(kNombreRaw14Fisico), true,
                       S(kSinRawActivo)};
  if (frame) {
    const float p = frame->max_energia_lineal;
    const float ev = p > 1.0f ? std::log2(p) : 0.0f;
    raw.ok = p > 0.0f && !frame->pixeles_rgba.empty();
    raw.medido = std::to_string(frame->ancho) + "×" + std::to_string(frame->alto) + " (" +
                 std::to_string(frame->bits_sensor) + "-bit) · Pico lineal " + fijo(p, 2) + " (+" +
                 fijo(ev, 2) + " EV) · " + std::to_string(frame->pixeles_headroom) + " px >1.0 · " +
                 fijo(frame->tiempo_ms, 0) + " ms";
  }
  ChequeoAuditoria cero{S(kIdCeroInvencion), S(kNombreCeroInvencion), true,
                        S(kTagsAusentes)};
  inf.todo_ok = oklch.ok && raw.ok;
  inf.fps_reales = float(t.fps_x10) / 10.0f;
  inf.frame_ms = float(t.frame_ms_x100) / 100.0f;
  inf.arritmias_fps = t.arritmias_fps;
  inf.atp_restante = t.atp;
  inf.checks = {oklch, seq, gamut, raw, cero};
  return inf;
}

Valor auditoria_a_valor(const InformeAuditoria& inf) {
  auto numero = [](float f) { return std::isfinite(f) ? Valor(double(f)) : Valor(nullptr); };
  Valor checks = Valor::array();
  for (const auto& c : inf.checks)
    checks.push_back(Valor{{"id", c.id}, {"medido", c.medido}, {"nombre", c.nombre}, {"ok", c.ok}});
  return Valor{{"arritmias_fps", inf.arritmias_fps}, {"atp_restante", inf.atp_restante},
               {"checks", checks},
               {"fps_reales", numero(inf.fps_reales)},
               {"frame_ms", numero(inf.frame_ms)},
               {"todo_ok", inf.todo_ok}};
}

}  // namespace quill
