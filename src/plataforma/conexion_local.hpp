// One request-and-reply exchange over TCP with a program on this computer (127.0.0.1): the
// request is sent whole, then every byte is collected until the peer closes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quill::plataforma {

struct PlazosIntercambio {
  unsigned conexion_ms = 600;  // the connect
  unsigned operacion_ms = 1000;  // each single send or receive
  unsigned total_ms = 2000;  // the whole exchange, connect included
};

// Why an exchange failed, with the system's text (strerror) where the system gave one.
struct FalloIntercambio {
  enum class Fase { conexion, envio, recepcion, plazo_total, demasiado_grande } fase = Fase::conexion;
  std::string texto;
};

// Connects to 127.0.0.1:`puerto`, sends `solicitud` and reads until the peer closes, at most
// `maximo` bytes. A single send or receive waiting past operacion_ms fails as the system's
// time-out does (EAGAIN's text); the whole exchange past total_ms fails with Fase::plazo_total
// and no text. Interrupted calls are retried; a closed peer never raises SIGPIPE.
std::variant<std::string, FalloIntercambio> intercambiar_local(std::uint16_t puerto, std::string_view solicitud,
                                                               const PlazosIntercambio& plazos,
                                                               std::size_t maximo);

}  // namespace quill::plataforma
