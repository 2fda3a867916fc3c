/*
 * Keeps the key in the keychain when that accepts it and otherwise in `sesion_`, in memory. The
 * flag in each result tells whether the keychain holds the key, and one mutex covers both places.
 */
#include "asistente/clave_ia.hpp"

#include <cstdlib>

#include "plataforma/llavero.hpp"

namespace quill::asistente {

EstadoClave AlmacenClaveIA::guardar(std::string clave) {
  std::lock_guard<std::mutex> l(m_);
  if (llavero_.guardar && llavero_.guardar(clave)) {
    // leer looks at `sesion_` first, so a leftover session key would hide the one just stored.
    sesion_.reset();
    return {std::move(clave), true};
  }
  // An empty key clears the session copy instead of being kept as a key.
  if (clave.empty()) sesion_.reset();
  else sesion_ = clave;
  return {std::move(clave), false};
}

EstadoClave AlmacenClaveIA::leer() {
  std::lock_guard<std::mutex> l(m_);
  if (sesion_) return {*sesion_, false};
  auto guardada = llavero_.leer ? llavero_.leer() : std::nullopt;
  if (!guardada) return {"", false};
  return {std::move(*guardada), true};
}

AlmacenClaveIA& almacen_clave_ia() {
  static AlmacenClaveIA almacen(Llavero{plataforma::llavero_guardar_clave_ia, plataforma::llavero_leer_clave_ia});
  return almacen;
}

bool ia_solo_local() {
  // Only the exact value "1" turns this on; unset, empty or "true" leave it off.
  const char* v = std::getenv("QUILLMERE_IA_SOLO_LOCAL");
  return v && std::string_view(v) == "1";
}

}  // namespace quill::asistente
