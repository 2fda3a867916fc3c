// The AI service commands: status, busy flag, tray program, folder indexer and the search by
// description. Thin adaptors from request fields to the service operations and back.
#include "comun/texto.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "plataforma/dialogos.hpp"
#include "servicio_oxvel/busqueda.hpp"
#include "servicio_oxvel/servicio.hpp"
#include "servicio_oxvel/textos.hpp"

namespace quill::comandos {

namespace {

// Maps the AI service commands to the service's operations, asking ajustes_oxvel for the settings
// on each call and keeping no state here. Launching the tray program and the indexer share this
// helper, which replies with the operation's message or its error. The search differs, as its
// reply is built by the service and returned unchanged.
Valor con_mensaje(const Resultado<std::string>& r) {
  if (!r) return respuesta_error(r.error());
  Valor v = respuesta_ok();
  v["msg"] = *r;
  return v;
}

}  // namespace

Valor oxvel_estado(const Valor&, ContextoComandos&) {
  const oxvel::EstadoOxvel e = oxvel::consultar_estado_oxvel(oxvel::ajustes_oxvel());
  Valor v = respuesta_ok();
  v["activo"] = e.activo;
  v["tray_existe"] = e.tray.has_value();
  v["tray_ruta"] = e.tray ? ruta_a_texto(*e.tray) : std::string();
  // An inactive service still gives an `ok` reply, but with other keys, so the page must look at
  // `activo` before it reads `http_code` or `msg`.
  if (e.activo) {
    v["http_code"] = e.http_code;
    v["health"] = e.health;
  } else {
    v["msg"] = e.msg;
    v["ocupada_manual"] = e.ocupada_manual;
  }
  return v;
}

Valor oxvel_toggle_ocupada(const Valor&, ContextoComandos&) {
  const oxvel::CambioOcupada c = oxvel::alternar_ocupada(oxvel::ajustes_oxvel());
  Valor v = respuesta_ok();
  v["msg"] = c.msg;
  v["ocupada_manual"] = c.ocupada;
  return v;
}

Valor oxvel_lanzar_tray(const Valor&, ContextoComandos&) {
  return con_mensaje(oxvel::lanzar_tray_oxvel(oxvel::ajustes_oxvel()));
}

Valor oxvel_indexar_carpeta(const Valor& p, ContextoComandos&) {
  auto raiz = peticion::ruta_o_vacia(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  std::string carpeta = *raiz;
  // Without a root in the request the user picks the folder, and dismissing the picker launches
  // nothing.
  if (carpeta.empty()) {
    auto elegida = plataforma::elegir_carpeta(std::string(oxvel::textos::kTituloIndexar));
    if (!elegida) return respuesta_cancelado();
    carpeta = elegida->string();
  }
  return con_mensaje(oxvel::lanzar_indexador_oxvel(oxvel::ajustes_oxvel(), carpeta));
}

Valor oxvel_buscar_semantica(const Valor& p, ContextoComandos&) {
  auto raiz = peticion::ruta_o_vacia(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  // A null pointer here means no usable list; it becomes an empty candidate vector below, so the
  // search is still called.
  const Valor* lista = peticion::lista(p, "candidatos");
  return oxvel::buscar_semantica(oxvel::ajustes_oxvel(), peticion::texto_o(p, "consulta"), *raiz,
                                 lista ? oxvel::candidatos_desde_json(*lista) : std::vector<oxvel::Candidato>{});
}

}  // namespace quill::comandos
