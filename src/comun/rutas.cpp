/*
 * Judges a path purely as text, without touching the file system, by isolating its last name.
 */
#include "comun/rutas.hpp"

#include <string>

namespace quill {

Estado comprobar_ruta(std::string_view ruta) {
  if (ruta.find('\0') != std::string_view::npos) return error(std::string(textos_rutas::kRutaInvalida));
  std::string_view s = ruta;
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  // "a/../" has become "a/..", so the slash at index 1 leaves ".."; "/" has become empty.
  const std::size_t barra = s.rfind('/');
  const std::string_view nombre = barra == std::string_view::npos ? s : s.substr(barra + 1);
  if (nombre.empty() || nombre == "." || nombre == "..") return error(std::string(textos_rutas::kRutaVacia));
  return exito();
}

}  // namespace quill
