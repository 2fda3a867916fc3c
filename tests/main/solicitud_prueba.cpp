/*
 * Feeds literal request text to the HTTP head code and compares parsed values, routes, verdicts
 * and reply heads, with no socket involved. The helpers are used in a chain: a request line is
 * split, its method and path choose a route, and the caller check takes that route together with
 * the headers collected line by line. The last test drives the incremental reader, which has to
 * reach the same result however the bytes are divided.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/solicitud_http.hpp"

using namespace quill::http;

TEST(SolicitudHttp, CabeceraDeLongitud) {
  // An empty optional means the line is some other header, while 0 means it is the length header
  // with an unusable value. 99999999999999999999 exceeds the 64-bit maximum of
  // 18446744073709551615 and gives 0 instead of wrapping.
  const std::pair<const char*, std::optional<std::uint64_t>> casos[] = {
      {"Content-Length: 5", 5},
      {"content-length:5", 5},
      {"CONTENT-LENGTH: +12", 12},
      {"Content-Length : 5", std::nullopt},  // space before the colon: not this header
      {"Content-Length: 5x", 0},
      {"Content-Length: -5", 0},
      {"Content-Length:", 0},
      {"Content-Length: +", 0},
      {"Content-Length: 99999999999999999999", 0},
      {"Content-Type: 5", std::nullopt},
  };
  for (auto [linea, esperado] : casos) EXPECT_EQ(longitud_de_cabecera(linea), esperado) << linea;
  // A repeated length header replaces the earlier one: 10 then 30 leaves 30, not the first value
  // and not a sum.
  Cabeceras c;
  tomar_cabecera(c, "Content-Length: 10");
  tomar_cabecera(c, "content-length: 30");
  EXPECT_EQ(c.longitud, 30u);
}

TEST(SolicitudHttp, RecorteDeCabeceraSoloEspacioYTabulador) {
  // The literals are split after \xA0 because a hex escape takes every hex digit that follows, so
  // the C of Content would become part of it.
  const std::pair<const char*, const char*> casos[] = {
      {" \tContent-Length: 5 \t\r\n", "Content-Length: 5"},
      {"Host: 127.0.0.1\n", "Host: 127.0.0.1"},
      {"\xC2\xA0" "Content-Length: 5", "\xC2\xA0" "Content-Length: 5"},  // NBSP is part of the name
      {"Content-Length: 5\xE3\x80\x80", "Content-Length: 5\xE3\x80\x80"},
      {"\vX: 1\f", "\vX: 1\f"},
  };
  for (auto [linea, recortada] : casos) EXPECT_EQ(recortar(linea), recortada) << linea;
  // A value padded with other white space is no number.
  EXPECT_EQ(longitud_de_cabecera(recortar("Content-Length:\xC2\xA0" "5")), 0u);
}

TEST(SolicitudHttp, Rutas) {
  struct Caso { const char* linea; Ruta ruta; };
  // Method and path match by exact case, but the frame path matches as a prefix: raw14_framexyz is
  // a frame, raw14_fram is not. Whatever matches neither API route falls back to the document.
  const Caso casos[] = {
      {"POST /api HTTP/1.1\r\n", Ruta::Comando},
      {"GET /api HTTP/1.1\r\n", Ruta::Documento},
      {"POST /api/ HTTP/1.1\r\n", Ruta::Documento},
      {"POST /API HTTP/1.1\r\n", Ruta::Documento},
      {"GET /api/raw14_frame?t=1 HTTP/1.1\r\n", Ruta::Frame},
      {"GET /api/raw14_framexyz HTTP/1.1\r\n", Ruta::Frame},
      {"GET /api/raw14_fram HTTP/1.1\r\n", Ruta::Documento},
      {"POST /api/raw14_frame HTTP/1.1\r\n", Ruta::Documento},
      {"HEAD /api HTTP/1.1\r\n", Ruta::Documento},
      {"\r\n", Ruta::Documento},
  };
  for (auto [linea, ruta] : casos) {
    const auto l = partir_linea(linea);
    EXPECT_EQ(elegir_ruta(l.metodo, l.camino), ruta) << linea;
  }
  // A blank line splits into these defaults, which is why it routes to the document in the table
  // above.
  EXPECT_EQ(partir_linea("\r\n").metodo, "GET");
  EXPECT_EQ(partir_linea("\r\n").camino, "/");
}

TEST(SolicitudHttp, CabezasByteAByte) {
  // The second argument is the body size and is copied into Content-Length; the three heads differ
  // otherwise only in their content type.
  EXPECT_EQ(cabeza_200(Ruta::Comando, 11),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 11\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(cabeza_200(Ruta::Documento, 7),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 7\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(cabeza_200(Ruta::Frame, 16),
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 16\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
  // 24 bytes of status line, 19 for each of the two headers and 2 for the blank line make 64.
  EXPECT_EQ(respuesta_404().size(), 64u);
  EXPECT_EQ(respuesta_404(), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(SolicitudHttp, VerificacionDelLlamador) {
  const std::uint16_t p = 4321;
  const std::string tok = "secreto";
  // Builds fresh headers for each call, so nothing carries over between cases. The route is passed
  // in because the JSON type is demanded of commands, while a frame request passes with just its
  // cookie.
  auto veredicto = [&](const char* linea, std::vector<const char*> cabeceras) {
    Cabeceras c;
    for (auto h : cabeceras) tomar_cabecera(c, h);
    const auto l = partir_linea(linea);
    return verificar_llamador(c, l, elegir_ruta(l.metodo, l.camino), p, tok);
  };
  const char* json = "Content-Type: application/json";
  // The session pair comes second on purpose: it has to be found among other cookies.
  const char* cookie = "Cookie: otro=1; quillmere_sesion=secreto";
  // The page's own requests.
  EXPECT_EQ(veredicto("POST /api", {"Host: 127.0.0.1:4321", "Origin: http://127.0.0.1:4321", json, cookie}),
            Veredicto::Permitido);
  EXPECT_EQ(veredicto("POST /api", {"Host: localhost:4321", "Origin: http://localhost:4321",
                                    "content-type: Application/JSON; charset=utf-8", cookie}),
            Veredicto::Permitido);
  // A token in the query gets its own verdict, distinct from a session already held in a cookie.
  EXPECT_EQ(veredicto("GET /?k=secreto", {"Host: 127.0.0.1:4321"}), Veredicto::PermitidoConToken);
  EXPECT_EQ(veredicto("GET /api/raw14_frame?t=5", {cookie}), Veredicto::Permitido);
  // Refusals.
  EXPECT_EQ(veredicto("POST /api", {"Host: evil.example:4321", json, cookie}), Veredicto::OrigenAjeno);
  EXPECT_EQ(veredicto("POST /api", {"Host: 127.0.0.1:4321", "Origin: http://evil.example", json, cookie}),
            Veredicto::OrigenAjeno);
  // The port is part of the Host match, so being off by one is enough for refusal.
  EXPECT_EQ(veredicto("POST /api", {"Host: 127.0.0.1:4322", json, cookie}), Veredicto::OrigenAjeno);
  // Absent Host and Origin headers are accepted, and the cookie is valid, so the content type
  // alone decides here.
  EXPECT_EQ(veredicto("POST /api", {"Content-Type: text/plain", cookie}), Veredicto::TipoNoJson);
  EXPECT_EQ(veredicto("POST /api", {json}), Veredicto::SinSesion);
  EXPECT_EQ(veredicto("GET /?k=otro", {}), Veredicto::SinSesion);
  EXPECT_EQ(veredicto("GET /", {"Cookie: quillmere_sesion=viejo"}), Veredicto::SinSesion);
  // A bare request line carries no token.
  EXPECT_EQ(veredicto("\r\n", {}), Veredicto::SinSesion);
}

// The head reader gives the same result whether the bytes come at once or one by one.
TEST(SolicitudHttp, CabezaLeidaPocoAPoco) {
  using P = LectorCabeza::Paso;
  // The limit counts the line feed: this text plus a line feed is one byte over, while dropping
  // one letter first lands exactly on it.
  const std::string largo(kMaxLinea, 'a');
  std::string cien, ciento_uno;
  for (int i = 0; i < 100; ++i) cien += "X-" + std::to_string(i) + ": v\r\n";
  ciento_uno = cien + "X-100: v\r\n";
  struct Caso {
    std::string nombre, bytes;
    bool fin;          // the peer then stops sending
    P paso;
    std::string primera, resto;
    std::uint64_t longitud;
  };
  // The rest is not cut to the announced length: 3 is announced and all of abcde comes back. A
  // header that is not UTF-8 is consumed when it ends the head, whereas an overlong one is handed
  // back whole in the rest.
  const std::vector<Caso> casos = {
      {"completa con cuerpo", "POST /api HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcde", false, P::Lista,
       "POST /api HTTP/1.1\r\n", "abcde", 3},
      {"solo LF y blancos", "GET /\nContent-Length: 7\n \t\r\nx", false, P::Lista, "GET /\n", "x", 7},
      {"sin línea vacía aún", "POST /api HTTP/1.1\r\nHost: a\r\n", false, P::Falta, "POST /api HTTP/1.1\r\n", "", 0},
      {"nada y cierra", "", true, P::Descartar, "", "", 0},
      {"línea parcial y cierra", "GET /x", true, P::Lista, "GET /x", "", 0},
      {"cabecera parcial y cierra", "GET /\r\nContent-Length: 4", true, P::Lista, "GET /\r\n", "", 4},
      {"primera no UTF-8", "GET /\xff\r\n\r\n", false, P::Descartar, "", "", 0},
      {"primera demasiado larga", largo + "\n", false, P::Descartar, "", "", 0},
      {"primera justo en el tope", largo.substr(1) + "\n\n", false, P::Lista, largo.substr(1) + "\n", "", 0},
      {"cabecera no UTF-8 termina la cabeza", "GET /\r\nX: \xff\r\nresto", false, P::Lista, "GET /\r\n", "resto", 0},
      {"cabecera demasiado larga termina la cabeza", "GET /\r\nContent-Length: 2\r\n" + largo + "b", false, P::Lista,
       "GET /\r\n", largo + "b", 2},
      {"cien cabeceras", "GET /\r\n" + cien + "\r\n", false, P::Lista, "GET /\r\n", "", 0},
      {"ciento una", "GET /\r\n" + ciento_uno + "\r\n", false, P::Descartar, "", "", 0},
  };
  for (const Caso& k : casos) {
    for (bool poco_a_poco : {false, true}) {
      LectorCabeza c;
      P paso = P::Falta;
      std::string sin_leer;  // what the server would read from the socket after the head
      if (poco_a_poco) {
        for (std::size_t i = 0; i < k.bytes.size() && paso == P::Falta; ++i) {
          paso = c.recibir(std::string_view(&k.bytes[i], 1));
          // Feeding stops once the head is decided, so later bytes stay outside the reader. For
          // abcde the reader's own rest is empty and this holds all five; fed at once, it is the
          // other way round.
          if (paso != P::Falta) sin_leer = k.bytes.substr(i + 1);
        }
      } else {
        paso = c.recibir(k.bytes);
      }
      // The end of sending replaces the earlier step, turning an unfinished GET /x into a complete
      // head and an empty connection into a discard.
      if (k.fin) paso = c.fin_de_envio();
      SCOPED_TRACE(k.nombre + (poco_a_poco ? " (byte a byte)" : ""));
      ASSERT_EQ(paso, k.paso);
      if (paso == P::Descartar) continue;
      EXPECT_EQ(c.primera(), k.primera);
      EXPECT_EQ(c.cabeceras().longitud, k.longitud);
      if (paso == P::Lista) {
        EXPECT_EQ(c.tomar_resto() + sin_leer, k.resto);
      }
    }
  }
}
