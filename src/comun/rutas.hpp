// Paths that arrive in requests.
#pragma once
#include <string_view>

#include "comun/resultado.hpp"

namespace quill {

// Refuses an empty path ("Ruta vacía") and one holding a NUL byte or a "." or ".." component
// ("Ruta inválida").
Estado comprobar_ruta(std::string_view ruta);

}  // namespace quill
