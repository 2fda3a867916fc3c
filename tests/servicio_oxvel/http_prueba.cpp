/*
 * Checks the two text steps of the exchange without a socket: solicitud_oxvel builds the request
 * bytes, and leer_respuesta_oxvel turns raw reply bytes into a status and a JSON body. Both
 * results are tested with ok() before their value or error() is read. Reading is lenient: an
 * unreadable status becomes 500 and a body that is not JSON is kept as text under "raw", while a
 * missing blank line or invalid UTF-8 is an error.
 */
#include "servicio_oxvel/http.hpp"

#include <gtest/gtest.h>

namespace quill::oxvel {
namespace {

TEST(SolicitudOxvel, BytesExactosDePostYGet) {
  // The keys go in as texto, dimension and must come out sorted. The body has 38 characters but 39
  // bytes, and Content-Length must say 39.
  const auto post = solicitud_oxvel("POST", "/embed/text", Valor{{"texto", "Fotografía"}, {"dimension", 512}}, 8765, "k-1");
  ASSERT_TRUE(post.ok());
  // The body is compact with sorted keys; its length counts bytes ("í" is two).
  EXPECT_EQ(*post,
            "POST /embed/text HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nX-API-Key: k-1\r\n"
            "Content-Type: application/json\r\nContent-Length: 39\r\nConnection: close\r\n\r\n"
            "{\"dimension\":512,\"texto\":\"Fotografía\"}");
  // A GET never carries a body, nor the key.
  const auto get = solicitud_oxvel("GET", "/health", Valor{{"x", 1}}, 41000, "k-1");
  ASSERT_TRUE(get.ok());
  EXPECT_EQ(*get, "GET /health HTTP/1.1\r\nHost: 127.0.0.1:41000\r\nConnection: close\r\n\r\n");
}

TEST(SolicitudOxvel, ClaveConCaracterDeControlNuncaSeEnvia) {
  for (const char* clave : {"a\r\nX-Otra: 1", "a\nb", "tab\tdentro", "\x7f"}) {
    const auto r = solicitud_oxvel("POST", "/embed/text", Valor::object(), 8765, clave);
    ASSERT_FALSE(r.ok()) << clave;
    EXPECT_EQ(r.error(), "Clave de Oxvel inválida en QUILLMERE_OXVEL_CLAVE");
  }
  // In UTF-8 "ñ" is two bytes above 0x7f, which are not control characters. Where char is signed
  // they are negative, so a plain c < 0x20 check would refuse this key.
  EXPECT_TRUE(solicitud_oxvel("POST", "/x", std::nullopt, 8765, "clave-ñ").ok());
}

TEST(RespuestaOxvel, TablaDeRespuestas) {
  struct Caso {
    std::string bytes;
    std::uint16_t estado;
    std::string cuerpo;  // compact JSON of the body, or "ERROR:" and the text
  };
  // 70000 does not fit in 16 bits and must give 500, not wrap round to 4464. A chunked body is not
  // decoded, so its size lines stay in "raw". White space after the JSON is accepted, but other
  // text after it turns the whole body into "raw".
  const Caso casos[] = {
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n\r\n{\"motivo\":\"carga\"}", 503,
       R"({"motivo":"carga"})"},
      {"HTTP/1.1 200 OK\r\n\r\nOK", 200, R"({"raw":"OK"})"},
      {"HTTP/1.1 200 OK\r\n\r\n", 200, R"({"raw":""})"},
      {"HTTP/1.1 abc\r\n\r\n{}", 500, "{}"},
      {"HTTP/1.1\r\n\r\n[1]", 500, "[1]"},
      {"\r\n\r\n{}", 500, "{}"},
      {"HTTP/1.1 70000 Grande\r\n\r\n{}", 500, "{}"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", 0, "ERROR:Respuesta HTTP inválida"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n", 200,
       R"({"raw":"7\r\n{\"a\":1}\r\n0\r\n\r\n"})"},
      {"HTTP/1.1 200 OK\r\n\r\n{\"vector\":[1]}  \n\n", 200, R"({"vector":[1]})"},
      {"HTTP/1.1 200 OK\r\n\r\n{\"vector\":[1]} fin", 200, R"({"raw":"{\"vector\":[1]} fin"})"},
      // The status line splits at Unicode white space too (a no-break space here).
      {"HTTP/1.1\xc2\xa0" "404 X\r\n\r\n{}", 404, "{}"},
      {std::string("HTTP/1.1 200 OK\r\n\r\n\xff"), 0, "ERROR:stream did not contain valid UTF-8"},
  };
  for (const Caso& c : casos) {
    const auto r = leer_respuesta_oxvel(c.bytes);
    // rfind from position 0 tests only the prefix, and substr(6) drops "ERROR:". The estado of
    // these rows is not compared.
    if (c.cuerpo.rfind("ERROR:", 0) == 0) {
      ASSERT_FALSE(r.ok()) << c.bytes;
      EXPECT_EQ(r.error(), c.cuerpo.substr(6));
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.bytes;
    EXPECT_EQ(r->estado, c.estado) << c.bytes;
    EXPECT_EQ(serializar_compacto(r->cuerpo), c.cuerpo) << c.bytes;
  }
}

}  // namespace
}  // namespace quill::oxvel
