// The pure half of the HTTP server: reading head lines, choosing the route, checking the
// caller and building response heads. No sockets here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::http {

// Announced body lengths above this are cut to it.
inline constexpr std::uint64_t kMaxCuerpo = 134'217'728;
// A request line or header line longer than this ends the connection without a reply.
inline constexpr std::size_t kMaxLinea = 64 * 1024;
inline constexpr std::size_t kMaxCabeceras = 100;

// The value of a body-length header line (already trimmed): nullopt when the line is not
// one; 0 for an empty value, a lone sign, other characters or overflow.
std::optional<std::uint64_t> longitud_de_cabecera(std::string_view linea);

// Space and tab (and the line's CR LF) trimmed at both ends: a header means what any HTTP
// reader takes it to mean, so no other white space is dropped.
std::string_view recortar(std::string_view s);

struct Cabeceras {
  std::uint64_t longitud = 0;  // the last body-length header counts
  std::optional<std::string> host, origin, content_type, cookie;
};
// Takes one trimmed, non-empty header line into `c`.
void tomar_cabecera(Cabeceras& c, std::string_view linea);

// A request head read as its bytes arrive, line by line (LF-ended, each trimmed). The head
// is complete at the first header line that is empty after trimming, not UTF-8 or longer
// than kMaxLinea, or when the peer stops sending. The connection is dropped without a reply
// when no request line comes, the request line is not UTF-8 or longer than kMaxLinea, or
// more than kMaxCabeceras headers come.
class LectorCabeza {
 public:
  enum class Paso { Falta, Lista, Descartar };
  // Takes the next bytes; says whether the head is complete.
  Paso recibir(std::string_view bytes);
  // The peer sent its last byte: the head is whatever came.
  Paso fin_de_envio();
  Paso paso() const { return paso_; }
  const std::string& primera() const { return primera_; }
  const Cabeceras& cabeceras() const { return cabeceras_; }
  // The bytes that came after the head (the start of the body); once the head is complete.
  std::string tomar_resto();

 private:
  void linea(std::string_view l);
  Paso procesar();
  std::string pendiente_;  // bytes from ini_ on are not yet taken as lines
  std::size_t ini_ = 0, escaneado_ = 0;
  bool con_primera_ = false;
  std::size_t n_cabeceras_ = 0;
  std::string primera_;
  Cabeceras cabeceras_;
  Paso paso_ = Paso::Falta;
};

struct LineaSolicitud {
  std::string metodo = "GET";
  std::string camino = "/";
};
LineaSolicitud partir_linea(std::string_view linea);

enum class Ruta { Comando, Frame, Documento };
Ruta elegir_ruta(std::string_view metodo, std::string_view camino);

// Value of query parameter `nombre` in `camino` ("/x?a=1&k=v"), undecoded.
std::optional<std::string> parametro(std::string_view camino, std::string_view nombre);
// Value of cookie `nombre` in a Cookie header.
std::optional<std::string> valor_cookie(std::string_view cookie, std::string_view nombre);

inline constexpr std::string_view kNombreCookie = "quillmere_sesion";

enum class Veredicto {
  Permitido,
  PermitidoConToken,  // authorised by ?k=: the document reply sets the session cookie
  OrigenAjeno,        // Host or Origin of another site
  SinSesion,          // neither cookie nor k carries the token
  TipoNoJson,         // a command post that is not application/json
};
Veredicto verificar_llamador(const Cabeceras& c, const LineaSolicitud& l, Ruta ruta,
                             std::uint16_t puerto, std::string_view token);

// "HTTP/1.1 200 OK" head for a route with the body's length.
std::string cabeza_200(Ruta ruta, std::uint64_t longitud, std::string_view extra = {});
// The fixed 64-byte 404 response.
std::string_view respuesta_404();
// A refusal with a short Spanish text.
std::string respuesta_rechazo(Veredicto v);

}  // namespace quill::http
