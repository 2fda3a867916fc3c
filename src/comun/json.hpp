// Value-tree JSON for requests and replies: object keys in byte order, floats widened to
// 64 bits, NaN and infinity written as null, compact output.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/resultado.hpp"

namespace quill {

using Valor = nlohmann::json;

// Nesting deeper than this is refused when parsing request bodies.
inline constexpr int kProfundidadJsonPeticion = 128;

// Parses one JSON value; only white space may follow it. A leading byte-order mark, a NUL
// byte and nesting beyond `profundidad_maxima` are errors. A repeated key keeps its last
// value. The error text is the reader's description (position included).
Resultado<Valor> parsear_valor(std::string_view texto,
                               int profundidad_maxima = kProfundidadJsonPeticion);

// The shortest decimal that reads back as the same double, in the JSON library's layout
// (0.1, 100000.0, 1e+16, 0.0001); null when not finite.
std::string decimal_f64(double x);

// Compact serialisation; invalid UTF-8 inside texts is replaced by U+FFFD, so it never throws.
std::string serializar_compacto(const Valor& v);
// The same forms with a two-space indent, "clave": valor, and no newline at the end.
std::string serializar_bonito(const Valor& v);

// The numbers of an array as 32-bit floats (other elements skipped; not an array: none);
// nullopt when one lies beyond the float range (it would become infinite, be written as null
// and never read back).
std::optional<std::vector<float>> numeros_a_vector_comprobado(const Valor& arreglo);

}  // namespace quill
