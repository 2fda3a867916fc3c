// The people agenda: its records, the file format (pretty record JSON) and the reply value.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::vision {

inline constexpr std::string_view kEsquemaAgenda = "quillmere.agenda_personas.v1";
inline constexpr std::string_view kArchivoAgenda = ".quillmere_personas.json";

struct PersonaAgendada {
  std::string id;      // "per_" + creation time in milliseconds since 1970
  std::string nombre;  // trimmed; a save finds the person by it (ASCII case ignored)
  std::string apodo;
  std::string contacto;
  std::vector<float> centroide;  // unit length; 64 values, or empty when made without a face
  std::vector<std::string> fotos;
  std::uint32_t muestras = 0;  // signatures merged into centroide
};

struct AgendaPersonas {
  std::string schema{kEsquemaAgenda};  // a loaded value is written back as it was
  std::vector<PersonaAgendada> personas;
};

// Strict record reader (object or array form, unknown keys skipped, missing or repeated
// fields, only white space after the value); `centroide` and `muestras` must be numbers that
// fit a finite 32-bit float and an unsigned 32-bit integer. Error: the reader's text.
Resultado<AgendaPersonas> leer_agenda(std::string_view texto);

// Pretty JSON, keys in record order, shortest float digits, no final newline. A non-finite
// value is refused (it would be written as null, which no reader takes back).
Resultado<std::string> escribir_agenda(const AgendaPersonas& agenda);

// Value tree for the `agenda` reply key (keys sorted, floats widened to 64 bits).
Valor agenda_a_valor(const AgendaPersonas& agenda);

}  // namespace quill::vision
