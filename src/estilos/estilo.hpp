// A named style: a recipe with four module switches, an exposure mode and the ISO switch.
// Its file form (pretty record, field order) and its value form (the `estilos` reply).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "recetas/receta.hpp"

namespace quill::estilos {

inline constexpr std::string_view kSchemaEstilo = "quillmere.style.v1";
inline constexpr std::string_view kExtensionEstilo = "qmvstyle";

enum class ModoExposicion { Relativo, Absoluto };

struct ModulosEstilo {
  bool balance_blancos = false;
  bool exposicion_luz = true;
  bool saturacion_oklch = true;
  bool atmosfera_aura = true;
  bool operator==(const ModulosEstilo&) const = default;
};

struct EstiloRevelado {
  std::string schema{kSchemaEstilo};
  std::string nombre;
  std::string categoria;
  ModoExposicion modo_exposicion = ModoExposicion::Relativo;
  bool adaptacion_iso_parametrica = true;
  ModulosEstilo modulos;
  recetas::RecetaRevelado receta;
  bool operator==(const EstiloRevelado&) const = default;
};

std::string_view nombre_modo(ModoExposicion m);

// The unnamed-on-disk style a batch builds from a bare recipe: switches false, true, true,
// true, "Relativo", ISO adaptation on.
EstiloRevelado estilo_desde_receta(std::string nombre, std::string categoria, recetas::RecetaRevelado r);

// Reads a whole style file (object or array form; reader errors as for recipes).
Resultado<EstiloRevelado> estilo_desde_json(std::string_view bytes);

// The file text: pretty record form, recipe nested one level deeper, no final line break.
// Refuses a style whose recipe holds a non-finite number.
Resultado<std::string> escribir_estilo_legible(const EstiloRevelado& e);

// Every character that is neither a Unicode letter or digit nor '-' becomes '_'; then
// ".qmvstyle". Nothing is trimmed ("" gives ".qmvstyle").
std::string nombre_archivo_estilo(std::string_view nombre);

// The reply value: an array of objects with sorted keys, recipes widened to 64 bits.
Valor estilo_a_valor(const EstiloRevelado& e);
Valor estilos_a_valor(const std::vector<EstiloRevelado>& lista);

}  // namespace quill::estilos
