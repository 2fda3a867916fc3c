// Paths that arrive as text from outside (request fields): the one check every path goes
// through before it reaches the file system.
#pragma once
#include <string_view>

#include "comun/resultado.hpp"

namespace quill {

namespace textos_rutas {
inline constexpr std::string_view kRutaVacia = "Ruta vacía";
inline constexpr std::string_view kRutaInvalida = "Ruta inválida";
}  // namespace textos_rutas

// Refuses a path text that could name something other than what it says: "Ruta inválida"
// when it holds a NUL byte (the system would cut it there), "Ruta vacía" when it is empty or
// its last name (trailing separators ignored) is empty, "." or "..".
Estado comprobar_ruta(std::string_view ruta);

}  // namespace quill
