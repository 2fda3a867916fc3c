// Develop-settings commands: sidecar and style saves, batches with their undo, and the edit
// history. Thin adaptors from request fields to the recipe, style, batch and history
// operations.
#include <optional>
#include <string>
#include <vector>

#include "estilos/biblioteca.hpp"
#include "historial/historial.hpp"
#include "lotes/lote.hpp"
#include "lotes/textos.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "plataforma/dialogos.hpp"
#include "recetas/receta.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::comandos {

namespace {

namespace tl = lotes::textos;

// The reply is taken by value and handed back, so a handler can finish in one expression. A msg
// already present is replaced.
Valor con_msg(Valor v, std::string msg) {
  v["msg"] = std::move(msg);
  return v;
}

// The paths naming a plain file (links followed), in order, repeats kept.
std::vector<fs::path> rutas_existentes(const std::vector<std::string>& rutas) {
  // The error_code form keeps a missing or unreadable path from throwing. Such entries, and
  // folders, are dropped without a word to the caller.
  std::vector<fs::path> r;
  for (const std::string& e : rutas) {
    fs::path p(e);
    std::error_code ec;
    if (fs::is_regular_file(fs::status(p, ec)) && !ec) r.push_back(std::move(p));
  }
  return r;
}

// Shared end of both folder commands. The folder is chosen before the batch lock is taken, so an
// open dialog does not hold up other batches or an undo. Closing the dialog counts as success with
// cancelado set.
Valor aplicar_a_carpeta(ContextoComandos& ctx, const estilos::EstiloRevelado& estilo, std::string titulo,
                        const std::string& nombre_msg, bool es_receta) {
  auto carpeta = plataforma::elegir_carpeta(std::move(titulo));
  if (!carpeta) return respuesta_cancelado();
  // The slot handle must be set, as contexto_nuevo does. If the lock cannot be had, its error is
  // the reply and no file has been touched; otherwise ownership of the lock moves into the batch
  // call.
  auto cerrojo = lotes::CerrojoLote::tomar(*ctx.ultimo_lote);
  if (!cerrojo) return respuesta_error(cerrojo.error());
  auto n = lotes::aplicar_carpeta_en_lote(std::move(*cerrojo), *carpeta, estilo);
  if (!n) return respuesta_error(n.error());
  // nombre_msg matters only for a style; the recipe message uses just the count.
  return con_msg(respuesta_ok(), es_receta ? tl::receta_aplicada(*n) : tl::estilo_aplicado(nombre_msg, *n));
}

}  // namespace

// Uses ruta(), so an empty path is refused here, unlike in the history commands.
Valor guardar_sidecar(const Valor& p, ContextoComandos&) {
  const auto ruta = peticion::ruta(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  const std::optional<Valor> receta = peticion::valor(p, "receta");
  // The pointer tells an absent recipe (nullptr) from one sent as JSON null (a pointer to a null
  // value). It refers to the local copy, which outlives the call.
  auto r = recetas::guardar_sidecar(*ruta, receta ? &*receta : nullptr);
  if (!r) return respuesta_error(r.error());
  return con_msg(respuesta_ok(), std::move(*r));
}

Valor guardar_estilo(const Valor& p, ContextoComandos&) {
  // The default name covers only a missing or non-string field; an empty string stays empty.
  const std::string nombre = peticion::texto_o(p, "nombre", "Estilo");
  // Only an explicit false turns this off. Absent, or a wrong type such as "no", gives nullopt,
  // which differs from false, so the result is true. iso_param below has the same default.
  const bool relativo = peticion::bandera(p, "relativo") != std::optional<bool>(false);
  const bool iso_param = peticion::bandera(p, "iso_param").value_or(true);
  const std::optional<Valor> receta = peticion::valor(p, "receta");
  auto g = estilos::guardar_estilo(estilos::carpeta_estilos(), nombre, relativo, iso_param,
                                   receta ? &*receta : nullptr);
  if (!g) return respuesta_error(g.error());
  Valor v = con_msg(respuesta_ok(), std::move(g->msg));
  v["estilos"] = estilos::estilos_a_valor(g->estilos);
  return v;
}

// The style is looked up before the dialog opens, so an unknown name is refused without asking for
// a folder.
Valor aplicar_estilo_carpeta(const Valor& p, ContextoComandos& ctx) {
  const std::string nombre = peticion::texto_o(p, "estilo");
  auto estilo = estilos::buscar_estilo(nombre);
  if (!estilo) return respuesta_error(std::string(tl::kEstiloNoEncontrado));
  return aplicar_a_carpeta(ctx, *estilo, tl::titulo_estilo_carpeta(nombre), nombre, false);
}

// The recipe is checked and then wrapped in a style with a fixed name and category, so it can take
// the same folder path as a stored style. A missing recipe and an unreadable one get the same
// message.
Valor aplicar_receta_carpeta(const Valor& p, ContextoComandos& ctx) {
  const std::optional<Valor> valor = peticion::valor(p, "receta");
  if (!valor) return respuesta_error(std::string(tl::kRecetaInvalida));
  auto receta = recetas::receta_desde_valor(*valor);
  if (!receta) return respuesta_error(std::string(tl::kRecetaInvalida));
  const auto estilo = estilos::estilo_desde_receta(std::string(tl::kNombreRecetaActual),
                                                   std::string(tl::kCategoriaLote), std::move(*receta));
  return aplicar_a_carpeta(ctx, estilo, std::string(tl::kTituloRecetaCarpeta), estilo.nombre, true);
}

Valor aplicar_revelado_rutas(const Valor& p, ContextoComandos& ctx) {
  const auto pedidas = peticion::rutas(p, "rutas");
  if (!pedidas) return respuesta_error(pedidas.error());
  // A path that fails the check has already refused the whole request above, whereas one that
  // merely names no file is dropped here. Of three valid paths with one missing on disk, two go
  // on; with none left the request is refused.
  const std::vector<fs::path> rutas = rutas_existentes(*pedidas);
  if (rutas.empty()) return respuesta_error(std::string(tl::kSinRutas));
  // A missing or non-numeric intensity counts as 1.0; a number is passed on as given, with no
  // range applied here.
  const float intensidad = peticion::numero(p, "intensidad").value_or(1.0f);

  std::optional<estilos::EstiloRevelado> estilo;
  // A named style wins over a recipe sent with it. A name that is not found is no error yet:
  // estilo stays empty and the recipe below is tried.
  if (auto nombre = peticion::texto(p, "estilo"); nombre && !nombre->empty()) estilo = estilos::buscar_estilo(*nombre);
  if (!estilo) {
    const std::optional<Valor> valor = peticion::valor(p, "receta");
    if (!valor) return respuesta_error(std::string(tl::kFaltaEstiloOReceta));
    auto receta = recetas::receta_desde_valor(*valor);
    if (!receta) return respuesta_error(std::string(tl::kRecetaInvalidaAplicar));
    estilo = estilos::estilo_desde_receta(std::string(tl::kNombreReveladoActual), std::string(tl::kCategoriaBuscador),
                                          std::move(*receta));
  }

  // Everything that can be refused from the request alone is settled before this point, so a bad
  // request never takes the batch lock.
  auto cerrojo = lotes::CerrojoLote::tomar(*ctx.ultimo_lote);
  if (!cerrojo) return respuesta_error(cerrojo.error());
  auto n = lotes::aplicar_rutas_en_lote(std::move(*cerrojo), rutas, *estilo, intensidad);
  if (!n) return respuesta_error(n.error());
  Valor v = con_msg(respuesta_ok(), tl::rutas_aplicadas(estilo->nombre, *n));
  v["aplicados"] = static_cast<std::uint64_t>(*n);
  return v;
}

// Takes the same lock as the batches, so an undo and a batch exclude each other through the slot.
// Zero reverted files is still an ok reply, only with a different message.
Valor deshacer_lote(const Valor&, ContextoComandos& ctx) {
  auto cerrojo = lotes::CerrojoLote::tomar(*ctx.ultimo_lote);
  if (!cerrojo) return respuesta_error(cerrojo.error());
  auto n = lotes::deshacer_lote(std::move(*cerrojo));
  if (!n) return respuesta_error(n.error());
  return con_msg(respuesta_ok(), *n > 0 ? tl::lote_revertido(*n) : std::string(tl::kNadaQueDeshacer));
}

Valor historial_guardar(const Valor& p, ContextoComandos&) {
  const auto ruta = peticion::ruta_o_vacia(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  // The defaults apply only when the key is absent: a missing versiones becomes [], but one sent
  // as null stays null.
  Valor estado = peticion::valor(p, "estado").value_or(Valor(nullptr));
  Valor versiones = peticion::valor(p, "versiones").value_or(Valor::array());
  const fs::path archivo = historial::ruta_historial();
  if (auto r = historial::historial_guardar(archivo, *ruta, std::move(estado), std::move(versiones)); !r)
    return respuesta_error(r.error());
  return respuesta_ok();
}

// encontrado is set in every ok reply, while estado and versiones exist only when it is true, so a
// reader must test it first.
Valor historial_cargar(const Valor& p, ContextoComandos&) {
  const auto ruta = peticion::ruta_o_vacia(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  Valor v = respuesta_ok();
  // An empty path reads nothing and creates no folder.
  auto e = ruta->empty() ? std::nullopt : historial::historial_cargar(historial::ruta_historial(), *ruta);
  v["encontrado"] = e.has_value();
  if (e) {
    v["estado"] = std::move(e->estado);
    v["versiones"] = std::move(e->versiones);
  }
  return v;
}

// ok stays true whatever the delete returns; the outcome is in borrado. The borrar_qmv option
// needs an explicit true, so a missing or mistyped flag leaves it off.
Valor historial_borrar(const Valor& p, ContextoComandos&) {
  const auto ruta = peticion::ruta_o_vacia(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  const bool borrar_qmv = peticion::bandera(p, "borrar_qmv").value_or(false);
  Valor v = respuesta_ok();
  v["borrado"] = historial::historial_borrar(historial::ruta_historial(), *ruta, borrar_qmv);
  return v;
}

}  // namespace quill::comandos
