// The reply envelope shared by every command.
#pragma once
#include <string>

#include "comun/json.hpp"

namespace quill {

inline Valor respuesta_ok() { return Valor{{"ok", true}}; }

inline Valor respuesta_error(std::string msg) {
  return Valor{{"ok", false}, {"msg", std::move(msg)}};
}

// A native dialog closed without a choice.
inline Valor respuesta_cancelado() { return Valor{{"ok", true}, {"cancelado", true}}; }

inline Valor comando_desconocido(const std::string& nombre) {
  return respuesta_error("Comando desconocido: " + nombre);
}

}  // namespace quill
