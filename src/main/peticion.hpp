// Request fields by kind: a scalar of the wrong JSON type counts as absent.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::peticion {

// JSON string -> its text; otherwise nullopt.
std::optional<std::string> texto(const Valor& p, std::string_view clave);
// A view of the JSON string's text inside `p` (valid while `p` is): for large fields read
// once, such as a picture's data URL. Otherwise empty.
std::string_view texto_vista(const Valor& p, std::string_view clave);
// texto() or `defecto`.
std::string texto_o(const Valor& p, std::string_view clave, std::string defecto = {});
// Non-negative integer written without fraction or exponent, lowest 32 bits; else 0.
std::uint32_t pixeles(const Valor& p, std::string_view clave);
// Any JSON number as a 32-bit float; else nullopt.
std::optional<float> numero(const Valor& p, std::string_view clave);
// Non-negative JSON integer; else nullopt.
std::optional<std::uint64_t> cuenta(const Valor& p, std::string_view clave);
// JSON true/false; else nullopt.
std::optional<bool> bandera(const Valor& p, std::string_view clave);
// Any value (a copy); nullopt when the key is absent.
std::optional<Valor> valor(const Valor& p, std::string_view clave);
// JSON array; else nullptr.
const Valor* lista(const Valor& p, std::string_view clave);

// Path fields. Every command that takes a path reads it through these, so a NUL byte, an
// empty name, "." or ".." never reaches the file system (see comprobar_ruta).
// A path text; absent, not a string or empty: "Ruta vacía".
Resultado<std::string> ruta(const Valor& p, std::string_view clave);
// As ruta(), but absent, not a string or empty gives the empty text, for commands whose own
// default or message covers "no path".
Resultado<std::string> ruta_o_vacia(const Valor& p, std::string_view clave);
// The string elements of an array of paths, in order (other elements skipped; absent or not
// an array: none). One element that fails the check refuses the whole field with its text.
Resultado<std::vector<std::string>> rutas(const Valor& p, std::string_view clave);

// Numbers of an array (integers or not, via 64-bit then rounded to 32-bit); others skipped.
std::vector<float> numeros_a_vector(const Valor& arreglo);
std::vector<float> numeros_a_vector(Valor::const_iterator desde, Valor::const_iterator hasta);
// The same numbers through f32_comprobado (comun/json.hpp): nullopt when one of them lies
// beyond the 32-bit float range; a value that is not an array gives an empty list.
using quill::numeros_a_vector_comprobado;
// Strings of an array; others skipped.
std::vector<std::string> textos_de_arreglo(const Valor& arreglo);

}  // namespace quill::peticion
