// Archive commands: indexing (with the folder picker), tagging, and the reorganisation plan
// with its execution and undo. Thin adaptors from request fields to the archive operations.
#include "archivista/etiquetar.hpp"
#include "archivista/indexar.hpp"
#include "archivista/orden.hpp"
#include "archivista/plan.hpp"
#include "archivista/textos.hpp"
#include "historial/historial.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "plataforma/dialogos.hpp"

namespace fs = std::filesystem;

namespace quill::comandos {

namespace {

namespace ta = archivista::textos;

// Turns archive requests into calls on the archive operations, and their results into reply
// values. A handler reads its paths first and replies with an error if that fails, before any
// operation starts. Execution and undo share one reply builder, because either can finish its
// moves and then fail to refresh the index. This default serves both simulation and execution, so
// a request that names no strategy previews and runs the same one.
constexpr std::string_view kEstrategiaDefecto = "estudio_pedidos";

// Puts the summary under one key for indexing, tagging, execution and undo, so the page finds it
// in the same place after each of them.
Valor con_resumen(Valor v, const archivista::ResumenArchivista& r) {
  v["resumen"] = archivista::resumen_archivista_a_valor(r);
  return v;
}

// The reply of an execution or undo: the count and the fresh summary, or, when the re-index
// failed after the moves, the count with the message saying so.
Valor respuesta_orden(const Resultado<archivista::OrdenHecha>& r, const char* clave,
                      std::string (*sin_indice)(std::uint64_t, std::string_view)) {
  // The operation itself failed, so the reply has no count.
  if (!r) return respuesta_error(r.error());
  // The moves are already done and only the summary is lacking, so the count must still reach the
  // page. With 12 files moved and a failed re-index, an execution replies with the error text and
  // `movidos` 12.
  if (!r->resumen) {
    Valor v = respuesta_error(sin_indice(r->cuenta, r->resumen.error()));
    v[clave] = r->cuenta;
    return v;
  }
  Valor v = con_resumen(respuesta_ok(), *r->resumen);
  v[clave] = r->cuenta;
  return v;
}

}  // namespace

Valor archivista_indexar(const Valor& p, ContextoComandos&) {
  auto ruta = peticion::ruta_o_vacia(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  fs::path raiz(*ruta);
  // An empty path means that the request named no root, so the picker supplies it; dismissing the
  // picker ends the command before any indexing.
  if (ruta->empty()) {
    auto elegida = plataforma::elegir_carpeta(std::string(ta::kTituloElegirRaiz));
    if (!elegida) return respuesta_cancelado();
    raiz = std::move(*elegida);
  }
  auto r = archivista::archivista_indexar(raiz);
  if (!r) return respuesta_error(r.error());
  return con_resumen(respuesta_ok(), *r);
}

Valor archivista_actualizar(const Valor& p, ContextoComandos&) {
  auto raiz = peticion::ruta_o_vacia(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  auto rutas = peticion::rutas(p, "rutas");
  if (!rutas) return respuesta_error(rutas.error());
  archivista::Etiquetas e;
  // Tags get no default here, unlike the strategy, so a field missing from the request is not
  // replaced by an invented value.
  e.estado = peticion::texto(p, "estado");
  e.cliente = peticion::texto(p, "cliente");
  e.pedido = peticion::texto(p, "pedido");
  e.tema = peticion::texto(p, "tema");
  e.estrellas = peticion::cuenta(p, "estrellas");
  auto r = archivista::archivista_actualizar(*raiz, *rutas, e);
  if (!r) return respuesta_error(r.error());
  return con_resumen(respuesta_ok(), *r);
}

Valor archivista_simular_orden(const Valor& p, ContextoComandos&) {
  auto raiz = peticion::ruta_o_vacia(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  auto plan = archivista::archivista_simular_orden(*raiz, peticion::texto_o(p, "estrategia", std::string(kEstrategiaDefecto)));
  if (!plan) return respuesta_error(plan.error());
  Valor v = respuesta_ok();
  v["plan"] = archivista::plan_orden_a_valor(*plan);
  return v;
}

Valor archivista_ejecutar_orden(const Valor& p, ContextoComandos&) {
  auto raiz = peticion::ruta_o_vacia(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  const std::string estrategia = peticion::texto_o(p, "estrategia", std::string(kEstrategiaDefecto));
  // The count's key and the function that words a failed re-index are what the shared reply
  // builder cannot know: `movidos` here, `restaurados` for the undo.
  return respuesta_orden(archivista::archivista_ejecutar_orden(*raiz, estrategia, historial::ruta_historial()),
                         "movidos", ta::movidas_sin_indice);
}

Valor archivista_deshacer_orden(const Valor& p, ContextoComandos&) {
  auto raiz = peticion::ruta_o_vacia(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  // The history path comes from the same call as in the execution; if one of them changes, the
  // other must follow.
  return respuesta_orden(archivista::archivista_deshacer_orden(*raiz, historial::ruta_historial()), "restaurados",
                         ta::restauradas_sin_indice);
}

}  // namespace quill::comandos
