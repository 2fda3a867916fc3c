// peticion_oxvel: the program's one client of the AI service. One connection per exchange to
// 127.0.0.1 on the configured port, read until the service closes it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "servicio_oxvel/ajustes.hpp"
#include "servicio_oxvel/http.hpp"

namespace quill::oxvel {

// A reply is kept only up to this size: vectors of 512 numbers take a few KiB.
inline constexpr std::size_t kMaxBytesRespuesta = 16u << 20;

// The outcome of one exchange: a reply (whatever its status) or the error text. `transporte`
// marks failures of the link itself (connect, send, receive, time-out, an unusable key), after
// which asking again at once would only wait again.
struct Intercambio {
  std::optional<RespuestaOxvel> respuesta;
  std::string error;
  bool transporte = false;
  explicit operator bool() const { return respuesta.has_value(); }
};

// Connect within min(t, 600) ms; each send and receive within t ms; the whole exchange within
// 2·t. Errors: "Sin conexión Oxvel: {}" (connect), the system's text (send, receive, a single
// time-out), "Tiempo agotado esperando a Oxvel", "Respuesta de Oxvel demasiado grande", and
// the reply readers' texts.
Intercambio peticion_oxvel(const AjustesOxvel& ajustes, std::string_view metodo, std::string_view camino,
                           const std::optional<Valor>& cuerpo, unsigned t_ms);

}  // namespace quill::oxvel
