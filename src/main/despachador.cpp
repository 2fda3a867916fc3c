/*
 * Finds the handler for a request by comparing its cmd with a fixed table, and runs it with the
 * shared context. The same table supplies the list of routed names, so the two cannot drift apart.
 * Exceptions from a handler become error replies here, and a name with no entry gets the
 * unknown-command reply.
 */
#include "main/despachador.hpp"

#include <array>

#include "main/comandos.hpp"
#include "main/respuesta.hpp"

namespace quill {

namespace {

struct Ruta {
  std::string_view nombre;
  comandos::Manejador manejador;
};

// The size is written out and must match the entries. One too many does not compile, but one too
// few leaves a last entry with an empty name, which a request without cmd would match.
constexpr std::array<Ruta, 35> kRutas{{
    {"listo", comandos::listo},
    {"abrir_archivo", comandos::abrir_archivo},
    {"abrir_carpeta", comandos::abrir_carpeta},
    {"cargar_ruta", comandos::cargar_ruta},
    {"decodificar_raw14", comandos::decodificar_raw14},
    {"exportar_imagen", comandos::exportar_imagen},
    {"exportar_16bit_raw", comandos::exportar_16bit_raw},
    {"archivista_miniatura", comandos::archivista_miniatura},
    {"auditar_verdad", comandos::auditar_verdad},
    {"guardar_sidecar", comandos::guardar_sidecar},
    {"guardar_estilo", comandos::guardar_estilo},
    {"aplicar_estilo_carpeta", comandos::aplicar_estilo_carpeta},
    {"aplicar_receta_carpeta", comandos::aplicar_receta_carpeta},
    {"aplicar_revelado_rutas", comandos::aplicar_revelado_rutas},
    {"deshacer_lote", comandos::deshacer_lote},
    {"historial_guardar", comandos::historial_guardar},
    {"historial_cargar", comandos::historial_cargar},
    {"historial_borrar", comandos::historial_borrar},
    {"archivista_indexar", comandos::archivista_indexar},
    {"archivista_actualizar", comandos::archivista_actualizar},
    {"archivista_simular_orden", comandos::archivista_simular_orden},
    {"archivista_ejecutar_orden", comandos::archivista_ejecutar_orden},
    {"archivista_deshacer_orden", comandos::archivista_deshacer_orden},
    {"tamborela_estado", comandos::tamborela_estado},
    {"tamborela_transmitir", comandos::tamborela_transmitir},
    {"vision_analizar_foto", comandos::vision_analizar_foto},
    {"agenda_guardar_persona", comandos::agenda_guardar_persona},
    {"agenda_listar_personas", comandos::agenda_listar_personas},
    {"oxvel_estado", comandos::oxvel_estado},
    {"oxvel_lanzar_tray", comandos::oxvel_lanzar_tray},
    {"oxvel_toggle_ocupada", comandos::oxvel_toggle_ocupada},
    {"oxvel_indexar_carpeta", comandos::oxvel_indexar_carpeta},
    {"oxvel_buscar_semantica", comandos::oxvel_buscar_semantica},
    {"ia_guardar_clave", comandos::ia_guardar_clave},
    {"ia_leer_ajustes", comandos::ia_leer_ajustes},
}};

}  // namespace

// Built from the table on the first call and kept in a static, so the returned span stays valid
// for the whole run.
std::span<const std::string_view> nombres_comandos() {
  static const auto nombres = [] {
    std::array<std::string_view, kRutas.size()> n{};
    for (std::size_t i = 0; i < kRutas.size(); ++i) n[i] = kRutas[i].nombre;
    return n;
  }();
  return nombres;
}

// The kind checks come before the reads because this runs outside the try block of
// despachar_comando, where a JSON type exception would escape.
std::string nombre_comando(const Valor& peticion) {
  if (!peticion.is_object()) return {};
  auto it = peticion.find("cmd");
  if (it == peticion.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Names must match exactly, case included. A request without a usable cmd has the empty name,
// matches no entry and is answered as unknown.
Valor despachar_comando(const Valor& peticion, ContextoComandos& ctx) {
  const std::string nombre = nombre_comando(peticion);
  for (const Ruta& r : kRutas) {
    if (r.nombre != nombre) continue;
    // Without these catches an exception would reach the server's worker, which swallows it and
    // closes the connection with no reply at all.
    try {
      return r.manejador(peticion, ctx);
    } catch (const std::exception& e) {
      return respuesta_error(std::string("Error interno: ") + e.what());
    } catch (...) {
      return respuesta_error("Error interno");
    }
  }
  return comando_desconocido(nombre);
}

}  // namespace quill
