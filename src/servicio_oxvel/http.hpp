// The AI service's HTTP exchange as bytes, with no socket: the request it sends and how a
// reply is read (status from the first line, the body as JSON or as {"raw": text}).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::oxvel {

struct RespuestaOxvel {
  std::uint16_t estado = 500;  // 500 when the first line gives no status
  Valor cuerpo;                // the body as JSON, or {"raw": body text}
};

// "POST": request line, Host "127.0.0.1:{puerto}", X-API-Key, Content-Type, Content-Length
// (bytes), Connection: close, then the compact body (sorted keys). Any other method: "GET"
// with Host and Connection only, never a body. Error: kClaveInvalida when the key holds a
// control character (it would split the header).
Resultado<std::string> solicitud_oxvel(std::string_view metodo, std::string_view camino,
                                       const std::optional<Valor>& cuerpo, std::uint16_t puerto,
                                       std::string_view clave);

// The reply bytes as received up to the close. Errors: "stream did not contain valid UTF-8",
// "Respuesta HTTP inválida" (no blank line after the head). Headers are not read: no length,
// no chunked decoding.
Resultado<RespuestaOxvel> leer_respuesta_oxvel(std::string_view bytes);

}  // namespace quill::oxvel
