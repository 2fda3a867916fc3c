// The develop recipe record: defaults, strict readers (text and parsed value, object or
// array form) and its two JSON forms (record form for files, value form for replies).
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "comun/registro_json.hpp"
#include "comun/resultado.hpp"

namespace quill::recetas {

inline constexpr std::string_view kSchemaReceta = "quillmere.receta.v1";
inline constexpr std::string_view kProcessVersionDefecto = "2026.2";

struct ParametrosSaturacion {
  float saturacion_oklch = 1.0f;
  float vibrance = 0.0f;
  float luminancia_piel = 0.0f;
  float proteccion_piel = 0.65f;
  std::array<float, 8> bandas_hsl_sat{};  // red, orange, yellow, green, aqua, blue, purple, magenta
  std::array<float, 3> tinte_sombras{};
  std::array<float, 3> tinte_luces{};

  bool operator==(const ParametrosSaturacion&) const = default;
};

// A default-constructed recipe is the default recipe.
struct RecetaRevelado {
  std::string schema{kSchemaReceta};
  std::string process_version{kProcessVersionDefecto};
  float exposicion_ev = 0.0f;
  float recuperacion_luces = 0.0f;
  float sombras = 0.0f;
  float temperatura_norm = 0.0f;
  float matiz_norm = 0.0f;
  ParametrosSaturacion saturacion;
  float aura_intensidad = 0.0f;
  std::array<float, 3> aura_color_srgb{0.96f, 0.82f, 0.54f};
  float reduccion_ruido_luma = 0.15f;
  float reduccion_ruido_croma = 0.25f;

  bool operator==(const RecetaRevelado&) const = default;
};

RecetaRevelado receta_por_defecto();

// ---- Reading: errors are reader texts ("missing field `sombras` at line 3 column 1"),
// never shown to the user as they stand.

// A whole document: one value, then only spaces, tabs, line feeds and carriage returns.
Resultado<RecetaRevelado> receta_desde_json(std::string_view bytes);
// A value already parsed (a request's `receta`).
Resultado<RecetaRevelado> receta_desde_valor(const Valor& v);
// A node of a larger document (a style's `receta`); `desde_texto` adds positions to errors.
Resultado<RecetaRevelado> leer_receta(const registro::Nodo& n, bool desde_texto);

// ---- Writing.

// Record form: keys in field order, floats printed as 32-bit shortest decimals (NaN and
// infinity as null). Nest it inside a larger record to write it at a deeper level.
registro::Ordenado receta_a_registro(const RecetaRevelado& r);
// Value form: keys sorted, floats widened to 64 bits, non-finite numbers as null.
Valor receta_a_valor(const RecetaRevelado& r);
Valor saturacion_a_valor(const ParametrosSaturacion& s);

// True when every number of the recipe is finite.
bool receta_finita(const RecetaRevelado& r);

// Pretty record form, as stored in a sidecar (two-space indent, no final line break).
// Refuses a recipe holding a non-finite number ("No se pudo serializar la receta .qmv"):
// it would be written as null, which no reader accepts.
Resultado<std::string> receta_a_json_legible(const RecetaRevelado& r);

}  // namespace quill::recetas
