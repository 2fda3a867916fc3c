/*
 * Turns a request into bytes, and reply bytes into a status and a Valor, keeping no state between
 * calls. A reply is checked as UTF-8 as a whole, then cut at its first blank line: the head goes
 * to estado_de and the rest to the JSON parser. Only invalid UTF-8 or a missing blank line makes a
 * reply fail; an unreadable status or a body that is not JSON gets a substitute value instead.
 */
#include "servicio_oxvel/http.hpp"

#include <charconv>

#include "comun/texto.hpp"
#include "servicio_oxvel/textos.hpp"

namespace quill::oxvel {

namespace {

bool tiene_control(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The second piece of the first line split at Unicode white space, read as a u16.
std::uint16_t estado_de(std::string_view cabeza) {
  // For "HTTP/1.1 404 Not Found" the pieces are "HTTP/1.1" and "404", so the result is 404; the
  // loop stops there and the reason phrase is never looked at.
  const std::size_t lf = cabeza.find('\n');
  std::string_view linea = lf == std::string_view::npos ? cabeza : cabeza.substr(0, lf + 1);
  std::string_view piezas[2];
  std::size_t n = 0, i = 0;
  while (i < linea.size() && n < 2) {
    while (i < linea.size()) {
      // The step is the byte length of the white space found, since a Unicode space can take
      // several bytes; 0 means none starts here.
      const std::size_t e = espacio_unicode_en(linea, i);
      if (e == 0) break;
      i += e;
    }
    const std::size_t ini = i;
    while (i < linea.size() && espacio_unicode_en(linea, i) == 0) ++i;
    if (i > ini) piezas[n++] = linea.substr(ini, i - ini);
  }
  if (n < 2) return 500;
  const std::string_view p = piezas[1];
  std::uint16_t v = 0;
  const auto [fin, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
  // The whole piece must be a number that fits 16 bits: "20x" stops early and "70000" is out of
  // range, so both give 500.
  if (ec != std::errc{} || fin != p.data() + p.size()) return 500;
  return v;
}

}  // namespace

Resultado<std::string> solicitud_oxvel(std::string_view metodo, std::string_view camino,
                                       const std::optional<Valor>& cuerpo, std::uint16_t puerto,
                                       std::string_view clave) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(puerto) + "\r\n";
  std::string r;
  // The comparison is exact, so "post" in lower case also becomes a GET and its body is dropped.
  // This branch returns before the key check because it sends no key.
  if (metodo != "POST") {
    r.append("GET ").append(camino).append(" HTTP/1.1\r\n").append(host).append("Connection: close\r\n\r\n");
    return r;
  }
  if (tiene_control(clave)) return error(std::string(textos::kClaveInvalida));
  // A POST without a body still sends its headers, with Content-Length 0.
  const std::string texto = cuerpo ? serializar_compacto(*cuerpo) : std::string();
  r.append("POST ").append(camino).append(" HTTP/1.1\r\n").append(host);
  r.append("X-API-Key: ").append(clave).append("\r\n");
  r.append("Content-Type: application/json\r\n");
  r.append("Content-Length: ").append(std::to_string(texto.size())).append("\r\n");
  r.append("Connection: close\r\n\r\n").append(texto);
  return r;
}

Resultado<RespuestaOxvel> leer_respuesta_oxvel(std::string_view bytes) {
  if (!es_utf8_valido(bytes)) return error(std::string(textos::kUtf8Invalido));
  const std::size_t sep = bytes.find("\r\n\r\n");
  if (sep == std::string_view::npos) return error(std::string(textos::kHttpInvalida));
  RespuestaOxvel r;
  r.estado = estado_de(bytes.substr(0, sep));
  const std::string_view cuerpo = bytes.substr(sep + 4);
  auto v = parsear_valor(cuerpo);
  if (v) {
    r.cuerpo = std::move(*v);
  } else {
    r.cuerpo = Valor::object();
    r.cuerpo["raw"] = std::string(cuerpo);
  }
  return r;
}

}  // namespace quill::oxvel
