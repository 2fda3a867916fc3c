// Assistant commands: the API key in the user's keyring and the settings the page reads
// before any provider call.
#include "asistente/clave_ia.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"

namespace quill::comandos {

Valor ia_guardar_clave(const Valor& p, ContextoComandos&) {
  const auto estado = asistente::almacen_clave_ia().guardar(peticion::texto_o(p, "clave"));
  Valor v = respuesta_ok();
  v["protegida"] = estado.protegida;
  return v;
}

Valor ia_leer_ajustes(const Valor&, ContextoComandos&) {
  const auto estado = asistente::almacen_clave_ia().leer();
  Valor v = respuesta_ok();
  v["clave"] = estado.clave;
  v["protegida"] = estado.protegida;
  v["solo_local"] = asistente::ia_solo_local();
  return v;
}

}  // namespace quill::comandos
