/*
 * Blends a style's recipe into a photo's recipe and checks the result field by field, with exact
 * float equality and no tolerance. Two tests fill the photo's recipe with 0.2 and the style's with
 * 0.6, so each result shows whether it was kept, replaced or interpolated. Another test feeds
 * ruido_por_iso directly, because mezclar_estilo takes its noise values from there when ISO
 * adaptation is on.
 */
#include "lotes/mezcla.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quill::lotes {
namespace {

using estilos::EstiloRevelado;
using estilos::ModoExposicion;
using recetas::RecetaRevelado;

// Module switches and ISO adaptation stay as estilo_desde_receta sets them, so a test that does
// not change them afterwards is also checking those defaults.
EstiloRevelado estilo_con(RecetaRevelado r, ModoExposicion modo = ModoExposicion::Relativo) {
  EstiloRevelado e = estilos::estilo_desde_receta("e", "c", std::move(r));
  e.modo_exposicion = modo;
  return e;
}

struct CasoExposicion {
  ModoExposicion modo;
  float intensidad, foto, estilo, esperado;
};

// Relative mode adds the scaled style value: 1 + 2 * 0.5 = 2. Absolute mode moves from the photo
// towards the style: 1 + (2 - 1) * 0.5 = 1.5. The relative sum is held within -5 to 5, so 4.5 + 2
// = 6.5 ends as 5.
TEST(Mezcla, ExposicionRelativaYAbsoluta) {
  const CasoExposicion casos[] = {
      {ModoExposicion::Relativo, 0.5f, 1.0f, 2.0f, 2.0f},
      {ModoExposicion::Absoluto, 0.5f, 1.0f, 2.0f, 1.5f},
      {ModoExposicion::Relativo, 1.0f, 4.5f, 2.0f, 5.0f},
      {ModoExposicion::Relativo, 1.0f, -4.0f, -3.0f, -5.0f},
      {ModoExposicion::Relativo, 0.0f, 7.0f, 2.0f, 5.0f},    // intensity 0 still clamps
      {ModoExposicion::Relativo, -2.0f, -6.0f, 2.0f, -5.0f},  // negative acts as 0
      {ModoExposicion::Relativo, 3.0f, 1.0f, 2.0f, 3.0f},     // above 1 acts as 1
      {ModoExposicion::Absoluto, 1.0f, 0.0f, 9.0f, 9.0f},     // absolute is not clamped
      {ModoExposicion::Absoluto, 0.0f, 7.0f, 2.0f, 7.0f},
  };
  for (const auto& c : casos) {
    RecetaRevelado foto, estilo;
    foto.exposicion_ev = c.foto;
    estilo.exposicion_ev = c.estilo;
    EXPECT_EQ(mezclar_estilo(foto, estilo_con(estilo, c.modo), c.intensidad, 800).exposicion_ev, c.esperado)
        << c.foto << " " << c.estilo << " " << c.intensidad;
  }
}

// The two text fields are built from x as well, so taking them from the wrong recipe would show up
// just like a wrong number.
RecetaRevelado receta_llena(float x) {
  RecetaRevelado r;
  r.schema = "s" + std::to_string(x);
  r.process_version = "p" + std::to_string(x);
  r.exposicion_ev = r.recuperacion_luces = r.sombras = r.temperatura_norm = r.matiz_norm = x;
  r.saturacion.saturacion_oklch = r.saturacion.vibrance = r.saturacion.luminancia_piel =
      r.saturacion.proteccion_piel = x;
  r.saturacion.bandas_hsl_sat.fill(x);
  r.saturacion.tinte_sombras.fill(x);
  r.saturacion.tinte_luces.fill(x);
  r.aura_intensidad = x;
  r.aura_color_srgb.fill(x);
  r.reduccion_ruido_luma = r.reduccion_ruido_croma = x;
  return r;
}

TEST(Mezcla, ModulosIntensidadYLoQueNuncaViaja) {
  const RecetaRevelado foto = receta_llena(0.2f);
  const RecetaRevelado es = receta_llena(0.6f);
  // Exposure shares the midpoint expected below because the mode is absolute; relative mode would
  // give 0.2 + 0.6 * 0.5 = 0.5 instead of 0.4.
  EstiloRevelado e = estilo_con(es, ModoExposicion::Absoluto);
  e.modulos = {true, true, true, true};
  e.adaptacion_iso_parametrica = false;
  const RecetaRevelado r = mezclar_estilo(foto, e, 0.5f, std::nullopt);
  // Spelled out as the interpolation so that its float rounding matches the result; a literal 0.4f
  // could differ in the last bit and fail the exact comparison.
  const float medio = 0.2f + (0.6f - 0.2f) * 0.5f;
  for (float v : {r.exposicion_ev, r.recuperacion_luces, r.sombras, r.temperatura_norm, r.matiz_norm,
                  r.saturacion.saturacion_oklch, r.saturacion.vibrance, r.saturacion.luminancia_piel,
                  r.saturacion.proteccion_piel, r.aura_intensidad})
    EXPECT_EQ(v, medio);
  EXPECT_EQ(r.aura_color_srgb, es.aura_color_srgb);  // replaced whole, G does not apply
  EXPECT_EQ(r.schema, foto.schema);
  EXPECT_EQ(r.process_version, foto.process_version);
  EXPECT_EQ(r.saturacion.bandas_hsl_sat, foto.saturacion.bandas_hsl_sat);
  EXPECT_EQ(r.saturacion.tinte_sombras, foto.saturacion.tinte_sombras);
  EXPECT_EQ(r.saturacion.tinte_luces, foto.saturacion.tinte_luces);
  EXPECT_EQ(r.reduccion_ruido_luma, foto.reduccion_ruido_luma);  // ISO adaptation off
  EXPECT_EQ(r.reduccion_ruido_croma, foto.reduccion_ruido_croma);

  // Intensity 1 still carries no bands or tints.
  const RecetaRevelado uno = mezclar_estilo(foto, e, 1.0f, std::nullopt);
  EXPECT_EQ(uno.saturacion.bandas_hsl_sat, foto.saturacion.bandas_hsl_sat);
  EXPECT_EQ(uno.sombras, 0.6f);

  // Every switch off: only the noise values may change (adaptation on).
  EstiloRevelado apagado = e;
  apagado.modulos = {false, false, false, false};
  apagado.adaptacion_iso_parametrica = true;
  RecetaRevelado esperado = foto;
  // The style's 0.6 is what gets scaled, not the photo's 0.2: at ISO 100 luma halves to about 0.3
  // and croma drops to about 0.36.
  esperado.reduccion_ruido_luma = ruido_por_iso(100, 0.6f, 0.6f).luma;
  esperado.reduccion_ruido_croma = ruido_por_iso(100, 0.6f, 0.6f).croma;
  EXPECT_EQ(mezclar_estilo(foto, apagado, 1.0f, 100), esperado);

  // The program's own styles leave white balance alone.
  const RecetaRevelado propio = mezclar_estilo(foto, estilo_con(es), 1.0f, std::nullopt);
  EXPECT_EQ(propio.temperatura_norm, 0.2f);
  EXPECT_EQ(propio.matiz_norm, 0.2f);
}

TEST(Mezcla, IntensidadCeroSigueReemplazandoAuraYRuido) {
  const RecetaRevelado foto = receta_llena(0.2f);
  const RecetaRevelado es = receta_llena(0.6f);
  const RecetaRevelado r = mezclar_estilo(foto, estilo_con(es), 0.0f, 6400);
  EXPECT_EQ(r.aura_color_srgb, es.aura_color_srgb);
  EXPECT_EQ(r.aura_intensidad, 0.2f);
  EXPECT_EQ(r.sombras, 0.2f);
  // ISO 6400 multiplies the style's 0.6 by 1.5 for luma and by 1.6 for croma, untouched by the
  // zero intensity.
  EXPECT_EQ(r.reduccion_ruido_luma, 0.90000004f);
  EXPECT_EQ(r.reduccion_ruido_croma, 0.96000004f);
  // A NaN intensity has to act as 0; if it reached the arithmetic, sombras would be NaN and equal
  // to nothing.
  const RecetaRevelado nan = mezclar_estilo(foto, estilo_con(es), std::numeric_limits<float>::quiet_NaN(), 6400);
  EXPECT_EQ(nan.sombras, 0.2f);
}

struct CasoIso {
  std::optional<std::uint32_t> iso;
  float luma_estilo, croma_estilo, luma, croma;
};

// The rows fit luma = style * (0.5 + f) and croma = style * (0.6 + f), with f = log2(iso / 100) /
// 6 held between 0 and 1.5. ISO 800 gives f = 3 / 6 = 0.5, so luma stays 0.15 and croma becomes
// 0.25 * 1.1 = 0.275. A missing ISO uses f = 1/3, and results are limited to 0..1.
TEST(Mezcla, TablaIso) {
  const CasoIso casos[] = {
      {std::nullopt, 0.15f, 0.25f, 0.12500001f, 0.23333335f},
      {50, 0.15f, 0.25f, 0.075f, 0.15f},
      {100, 0.15f, 0.25f, 0.075f, 0.15f},
      {800, 0.15f, 0.25f, 0.15f, 0.275f},
      {6400, 0.15f, 0.25f, 0.22500001f, 0.4f},
      {51200, 0.15f, 0.25f, 0.3f, 0.525f},
      {102400, 0.15f, 0.25f, 0.3f, 0.525f},
      {0, 0.15f, 0.25f, 0.075f, 0.15f},
      {6400, 0.6f, 0.6f, 0.90000004f, 0.96000004f},
      {51200, 0.6f, 0.6f, 1.0f, 1.0f},
      {800, -1.0f, -1.0f, 0.0f, 0.0f},
  };
  for (const auto& c : casos) {
    const RuidoIso r = ruido_por_iso(c.iso, c.luma_estilo, c.croma_estilo);
    EXPECT_EQ(r.luma, c.luma) << (c.iso ? *c.iso : 0u);
    EXPECT_EQ(r.croma, c.croma) << (c.iso ? *c.iso : 0u);
  }
  EXPECT_EQ(factor_iso(std::nullopt), 0.33333334f);
  EXPECT_EQ(factor_iso(4000000000u), 1.5f);
}

}  // namespace
}  // namespace quill::lotes
