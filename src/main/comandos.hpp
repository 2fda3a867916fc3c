// The 35 commands of the command endpoint: one handler each, a thin adaptor from request
// fields to the operation that does the work and back to a reply value.
#pragma once
#include "comun/json.hpp"
#include "main/contexto.hpp"

namespace quill::comandos {

// Every handler returns the whole reply object (`ok` included).
using Manejador = Valor (*)(const Valor& peticion, ContextoComandos& ctx);

// The handlers share the signature of Manejador, so both parameters stay even where a handler
// reads neither.
Valor listo(const Valor& peticion, ContextoComandos& ctx);
Valor abrir_archivo(const Valor& peticion, ContextoComandos& ctx);
Valor abrir_carpeta(const Valor& peticion, ContextoComandos& ctx);
Valor cargar_ruta(const Valor& peticion, ContextoComandos& ctx);
Valor decodificar_raw14(const Valor& peticion, ContextoComandos& ctx);
// `nombre_sugerido` only seeds the Save dialog; the destination is what the user picks there, and
// dismissing the dialog gives the cancelled reply, not an error.
Valor exportar_imagen(const Valor& peticion, ContextoComandos& ctx);
Valor exportar_16bit_raw(const Valor& peticion, ContextoComandos& ctx);
Valor archivista_miniatura(const Valor& peticion, ContextoComandos& ctx);
Valor auditar_verdad(const Valor& peticion, ContextoComandos& ctx);
Valor guardar_sidecar(const Valor& peticion, ContextoComandos& ctx);
Valor guardar_estilo(const Valor& peticion, ContextoComandos& ctx);
// Shares its parameter list with the other batch commands, but its texts differ: a batch over a
// folder and one over listed paths are worded separately in lotes::textos.
Valor aplicar_estilo_carpeta(const Valor& peticion, ContextoComandos& ctx);
Valor aplicar_receta_carpeta(const Valor& peticion, ContextoComandos& ctx);
Valor aplicar_revelado_rutas(const Valor& peticion, ContextoComandos& ctx);
Valor deshacer_lote(const Valor& peticion, ContextoComandos& ctx);
Valor historial_guardar(const Valor& peticion, ContextoComandos& ctx);
Valor historial_cargar(const Valor& peticion, ContextoComandos& ctx);
Valor historial_borrar(const Valor& peticion, ContextoComandos& ctx);
Valor archivista_indexar(const Valor& peticion, ContextoComandos& ctx);
Valor archivista_actualizar(const Valor& peticion, ContextoComandos& ctx);
// The plan goes back to the page but is not an input of archivista_ejecutar_orden, which reads the
// root and strategy again. A page that previews a strategy other than the default must therefore
// send the same `estrategia` to execute it.
Valor archivista_simular_orden(const Valor& peticion, ContextoComandos& ctx);
Valor archivista_ejecutar_orden(const Valor& peticion, ContextoComandos& ctx);
Valor archivista_deshacer_orden(const Valor& peticion, ContextoComandos& ctx);
Valor tamborela_estado(const Valor& peticion, ContextoComandos& ctx);
Valor tamborela_transmitir(const Valor& peticion, ContextoComandos& ctx);
Valor vision_analizar_foto(const Valor& peticion, ContextoComandos& ctx);
Valor agenda_guardar_persona(const Valor& peticion, ContextoComandos& ctx);
Valor agenda_listar_personas(const Valor& peticion, ContextoComandos& ctx);
Valor oxvel_estado(const Valor& peticion, ContextoComandos& ctx);
Valor oxvel_lanzar_tray(const Valor& peticion, ContextoComandos& ctx);
// Reads no wanted value from the request; `ocupada_manual` in the reply tells the page which state
// resulted.
Valor oxvel_toggle_ocupada(const Valor& peticion, ContextoComandos& ctx);
Valor oxvel_indexar_carpeta(const Valor& peticion, ContextoComandos& ctx);
// Unlike indexing, an empty `raiz` opens no picker here and is passed on to the search as it is.
Valor oxvel_buscar_semantica(const Valor& peticion, ContextoComandos& ctx);
Valor ia_guardar_clave(const Valor& peticion, ContextoComandos& ctx);
Valor ia_leer_ajustes(const Valor& peticion, ContextoComandos& ctx);

}  // namespace quill::comandos
