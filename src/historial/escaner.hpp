// Reading the edit history file without rebuilding the opaque values: a validating JSON
// scanner (the whole document checked against the JSON grammar, as strict as the value-tree
// reader) that gives each entry's fields, with `estado` and `versiones` as exact byte spans.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comun/resultado.hpp"

namespace quill::historial {

struct EntradaEscaneada {
  std::string clave;  // the member name (decoded)
  std::string ruta;
  std::uint64_t actualizado_seg = 0;
  std::string_view estado, versiones;   // spans of the scanned text
  bool estado_canonico = true;          // already in the writer's form (compact, keys in
  bool versiones_canonico = true;       // ascending byte order, no escapes): copy as is
};

// The top level must be an object of entries; an entry is an object (four required fields,
// others skipped, a repeated field an error) or an array of the four values. Members in
// document order (a later repeated name is to replace the earlier one).
Resultado<std::vector<EntradaEscaneada>> escanear_historial(std::string_view texto, int profundidad_maxima);

}  // namespace quill::historial
