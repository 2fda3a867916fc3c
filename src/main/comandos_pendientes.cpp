// Handlers whose work is not built yet answer exactly like an unknown command.
#include "main/comandos.hpp"
#include "main/despachador.hpp"
#include "main/respuesta.hpp"

namespace quill::comandos {

#define QUILL_PENDIENTE(nombre) \
  Valor nombre(const Valor&, ContextoComandos&) { return comando_desconocido(#nombre); }

QUILL_PENDIENTE(tamborela_estado)
QUILL_PENDIENTE(tamborela_transmitir)
QUILL_PENDIENTE(oxvel_estado)
QUILL_PENDIENTE(oxvel_lanzar_tray)
QUILL_PENDIENTE(oxvel_toggle_ocupada)
QUILL_PENDIENTE(oxvel_indexar_carpeta)
QUILL_PENDIENTE(oxvel_buscar_semantica)

}  // namespace quill::comandos
