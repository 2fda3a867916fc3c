/*
 * Blends a style into a copy of the photo's recipe: each enabled module changes only its own
 * fields, by interpolation, an added offset or plain replacement. Noise reduction is computed from
 * the ISO and the style alone, so it replaces the photo's values at any intensity.
 */
#include "lotes/mezcla.hpp"

#include <algorithm>
#include <cmath>

namespace quill::lotes {

namespace {

constexpr float kExposicionMax = 5.0f;
constexpr float kFactorIsoMax = 1.5f;
// Equals the factor of ISO 400: log2(4) / 6.
constexpr float kFactorIsoDesconocido = 1.0f / 3.0f;

float lerp(float foto, float estilo, float g) {
  const float d = estilo - foto;
  const float p = d * g;
  return foto + p;
}

}  // namespace

// Stops above ISO 100, divided by six: ISO 800 gives log2(8) / 6 = 0.5. Lower values, zero
// included, are raised to 100 and give 0; the cap is reached at ISO 51200.
float factor_iso(std::optional<std::uint32_t> iso) {
  float k = kFactorIsoDesconocido;
  if (iso) {
    const float f = static_cast<float>(std::max<std::uint32_t>(*iso, 100u));
    k = std::log2(f / 100.0f) / 6.0f;
  }
  return std::clamp(k, 0.0f, kFactorIsoMax);
}

// At ISO 800 a style luma of 0.4 stays (0.5 + 0.5) * 0.4 = 0.4, while a croma of 0.5 becomes 0.55.
RuidoIso ruido_por_iso(std::optional<std::uint32_t> iso, float luma_estilo, float croma_estilo) {
  const float k = factor_iso(iso);
  const float luma = (k + 0.5f) * luma_estilo;
  const float croma = (k + 0.6f) * croma_estilo;
  return {std::clamp(luma, 0.0f, 1.0f), std::clamp(croma, 0.0f, 1.0f)};
}

recetas::RecetaRevelado mezclar_estilo(const recetas::RecetaRevelado& foto, const estilos::EstiloRevelado& estilo,
                                       float intensidad, std::optional<std::uint32_t> iso) {
  const float g = intensidad >= 0.0f ? std::min(intensidad, 1.0f) : 0.0f;  // NaN counts as 0
  const recetas::RecetaRevelado& s = estilo.receta;
  const estilos::ModulosEstilo& m = estilo.modulos;
  recetas::RecetaRevelado r = foto;  // schema, version, HSL bands and tints stay the photo's

  if (m.exposicion_luz) {
    if (estilo.modo_exposicion == estilos::ModoExposicion::Relativo) {
      // The style's exposure is an offset here: photo 4, style 2 and g 1 give 6, held to 5.
      const float p = g * s.exposicion_ev;
      r.exposicion_ev = std::clamp(foto.exposicion_ev + p, -kExposicionMax, kExposicionMax);
    } else {
      r.exposicion_ev = lerp(foto.exposicion_ev, s.exposicion_ev, g);
    }
    r.recuperacion_luces = lerp(foto.recuperacion_luces, s.recuperacion_luces, g);
    r.sombras = lerp(foto.sombras, s.sombras, g);
  }
  if (m.balance_blancos) {
    r.temperatura_norm = lerp(foto.temperatura_norm, s.temperatura_norm, g);
    r.matiz_norm = lerp(foto.matiz_norm, s.matiz_norm, g);
  }
  if (m.saturacion_oklch) {
    const auto& a = foto.saturacion;
    const auto& b = s.saturacion;
    r.saturacion.saturacion_oklch = lerp(a.saturacion_oklch, b.saturacion_oklch, g);
    r.saturacion.vibrance = lerp(a.vibrance, b.vibrance, g);
    r.saturacion.luminancia_piel = lerp(a.luminancia_piel, b.luminancia_piel, g);
    r.saturacion.proteccion_piel = lerp(a.proteccion_piel, b.proteccion_piel, g);
  }
  if (m.atmosfera_aura) {
    r.aura_intensidad = lerp(foto.aura_intensidad, s.aura_intensidad, g);
    // A colour is not interpolated: the style's replaces the photo's even when g is 0.
    r.aura_color_srgb = s.aura_color_srgb;
  }
  if (estilo.adaptacion_iso_parametrica) {
    const RuidoIso n = ruido_por_iso(iso, s.reduccion_ruido_luma, s.reduccion_ruido_croma);
    r.reduccion_ruido_luma = n.luma;
    r.reduccion_ruido_croma = n.croma;
  }
  return r;
}

}  // namespace quill::lotes
