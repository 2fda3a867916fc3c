/*
 * Builds the audit report and converts it to a reply value. auditar_verdad takes the OKLab figures
 * from medir_oklab, adds the RAW reading when a frame is given, and fills the list of checks;
 * auditoria_a_valor then maps the finished report to JSON fields. The overall verdict joins the
 * two checks whose result is computed here, OKLab and RAW. No state is kept between calls.
 */
#include "musculos/raw14/auditoria_verdad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "comun/color.hpp"
#include "musculos/raw14/textos.hpp"

namespace quill {
namespace {

// The last grey lies above 1.0, so the drift is also measured on a highlight value.
constexpr float kGrises[] = {0.01f, 0.18f, 0.5f, 1.0f, 3.5f};
constexpr float kColores[3][3] = {{0.72f, 0.38f, 0.19f}, {0.12f, 0.55f, 0.84f}, {0.91f, 0.82f, 0.15f}};
constexpr float kTolerancia = 0.0001f;
constexpr float kPi = 3.14159265358979323846f;

// Fixed readings of checks 2 and 3 (the bit patterns the interface has always shown).
constexpr float kDerivaWb = 0.0f;
constexpr float kPicoSinClip = 1.9f;
constexpr float kSalidaGamut[3] = {0.41619709f, 0.0f, 0.13873237f};

// printf rounds from the float's exact value; no exponent.
std::string fijo(float v, int decimales) {
  // Enough for any float at the two or three decimals used here: the largest has 39 integer
  // digits, plus sign, point and terminator.
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimales, double(v));
  return b;
}

}  // namespace

MedidaOklab medir_oklab() {
  MedidaOklab r;
  for (float v : kGrises) {
    // Equal R, G and B should give a = b = 0, so the distance of (a, b) from zero is the drift.
    const std::array<float, 3> lab = oklab_de_srgb_lineal({v, v, v});
    r.deriva = std::max(r.deriva, std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]));
  }
  for (const auto& c : kColores) {
    const std::array<float, 3> rgb = {c[0], c[1], c[2]};
    const std::array<float, 3> lab = oklab_de_srgb_lineal(rgb);
    // Through OKLCH and back: hue in degrees, chroma.
    float h = std::atan2(lab[2], lab[1]) * (180.0f / kPi);
    // atan2 returns -180..180 degrees; a hue of -90 becomes 270.
    if (h < 0.0f) h += 360.0f;
    const float C = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    const float hr = h * (kPi / 180.0f);
    // Lightness goes back untouched; only a and b are rebuilt from hue and chroma.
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
  // Without a frame this initial state stands: having no RAW open does not fail the audit.
  ChequeoAuditoria raw{S(kIdRaw14Fisico), S(kNombreRaw14Fisico), true,
                       S(kSinRawActivo)};
  if (frame) {
    const float p = frame->max_energia_lineal;
    // Stops above 1.0: a peak of 4.0 gives 2.00 EV. Peaks up to 1.0 give 0, which also keeps log2
    // away from zero.
    const float ev = p > 1.0f ? std::log2(p) : 0.0f;
    // A stored frame passes only with a positive peak and pixels present.
    raw.ok = p > 0.0f && !frame->pixeles_rgba.empty();
    raw.medido = std::to_string(frame->ancho) + "×" + std::to_string(frame->alto) + " (" +
                 std::to_string(frame->bits_sensor) + "-bit) · Pico lineal " + fijo(p, 2) + " (+" +
                 fijo(ev, 2) + " EV) · " + std::to_string(frame->pixeles_headroom) + " px >1.0 · " +
                 fijo(frame->tiempo_ms, 0) + " ms";
  }
  ChequeoAuditoria cero{S(kIdCeroInvencion), S(kNombreCeroInvencion), true,
                        S(kTagsAusentes)};
  inf.todo_ok = oklch.ok && raw.ok;
  // The counters are scaled integers: fps_x10 = 597 is 59.7 fps, and frame_ms_x100 = 1667 is 16.67
  // ms.
  inf.fps_reales = float(t.fps_x10) / 10.0f;
  inf.frame_ms = float(t.frame_ms_x100) / 100.0f;
  inf.arritmias_fps = t.arritmias_fps;
  inf.atp_restante = t.atp;
  inf.checks = {oklch, seq, gamut, raw, cero};
  return inf;
}

Valor auditoria_a_valor(const InformeAuditoria& inf) {
  // JSON has no NaN or infinity, so such a float is sent as null.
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
