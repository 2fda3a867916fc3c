#include "comun/rutas.hpp"

#include <algorithm>

namespace quill {

Estado comprobar_ruta(std::string_view ruta) {
  if (ruta.empty()) return error("Ruta vacía");
  if (ruta.find('\0') != std::string_view::npos) return error("Ruta inválida");
  std::size_t ini = 0;
  while (ini <= ruta.size()) {
    const std::size_t fin = std::min(ruta.find('/', ini), ruta.size());
    const std::string_view parte = ruta.substr(ini, fin - ini);
    if (parte == "." || parte == "..") return error("Ruta inválida");
    ini = fin + 1;
  }
  return exito();
}

}  // namespace quill
