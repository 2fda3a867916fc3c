/*
 * Runs one exchange in three stages: build the request bytes, pass them through the local
 * connection, then parse what came back. The first stage that fails returns through fallo, so a
 * filled respuesta means all three succeeded. The HTTP status is not examined here, so an error
 * status still counts as a reply.
 */
#include "servicio_oxvel/cliente.hpp"

#include <algorithm>
#include <variant>

#include "plataforma/conexion_local.hpp"
#include "servicio_oxvel/textos.hpp"

namespace quill::oxvel {

namespace {

constexpr unsigned kMaxConexionMs = 600;

Intercambio fallo(std::string texto, bool transporte) {
  Intercambio r;
  r.error = std::move(texto);
  r.transporte = transporte;
  return r;
}

}  // namespace

Intercambio peticion_oxvel(const AjustesOxvel& ajustes, std::string_view metodo, std::string_view camino,
                           const std::optional<Valor>& cuerpo, unsigned t_ms) {
  auto solicitud = solicitud_oxvel(metodo, camino, cuerpo, ajustes.puerto, ajustes.clave);
  // A rejected key ends the call before a connection is opened, yet counts as a transport failure.
  if (!solicitud) return fallo(solicitud.error(), true);
  plataforma::PlazosIntercambio plazos;
  // With t_ms = 5000 the limits are 600, 5000 and 10000 ms; with t_ms = 200 they are 200, 200 and
  // 400.
  plazos.conexion_ms = std::min(t_ms, kMaxConexionMs);
  plazos.operacion_ms = t_ms;
  plazos.total_ms = 2 * t_ms;
  auto r = plataforma::intercambiar_local(ajustes.puerto, *solicitud, plazos, kMaxBytesRespuesta);
  if (auto* f = std::get_if<plataforma::FalloIntercambio>(&r)) {
    using Fase = plataforma::FalloIntercambio::Fase;
    switch (f->fase) {
      case Fase::conexion: return fallo(std::string(textos::kSinConexion) + f->texto, true);
      case Fase::plazo_total: return fallo(std::string(textos::kTiempoAgotado), true);
      // The service did answer, so transporte stays false, as for a reply that cannot be parsed
      // below.
      case Fase::demasiado_grande: return fallo(std::string(textos::kDemasiadoGrande), false);
      case Fase::envio:
      case Fase::recepcion: return fallo(f->texto, true);
    }
  }
  auto leida = leer_respuesta_oxvel(std::get<std::string>(r));
  if (!leida) return fallo(leida.error(), false);
  Intercambio ok;
  ok.respuesta = std::move(*leida);
  return ok;
}

}  // namespace quill::oxvel
