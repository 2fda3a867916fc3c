/*
 * Runs peticion_oxvel against a scripted loopback server and checks both directions: the reply it
 * parses and the exact bytes the server recorded. Each exchange gets its own ServidorGuionado,
 * whose port reaches the client through en(). Failures are told apart by transporte as well as by
 * text: true for time-outs, resets and refused connections, false when the reply is too large or
 * is not valid HTTP.
 */
#include "servicio_oxvel/cliente.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "soporte/servidor_guionado.hpp"

namespace quill::oxvel {
namespace {

using prueba::Guion;
using prueba::ServidorGuionado;

AjustesOxvel en(std::uint16_t puerto, std::string clave = "k") {
  AjustesOxvel a;
  a.puerto = puerto;
  a.clave = std::move(clave);
  return a;
}

// A port nobody listens on: bound, then closed.
std::uint16_t puerto_libre() {
  ServidorGuionado s({Guion{}});
  return s.puerto();
}

TEST(ClienteOxvel, RespuestaEnPiezasYPedidoGrabado) {
  // The cuts fall just before the blank line and inside the word "vector", so the reply can be
  // parsed only after the pieces are joined.
  ServidorGuionado s({Guion{{"HTTP/1.1 200 OK\r\nX: 1", "\r\n\r\n{\"vec", "tor\":[0.5,1]}"}}});
  const auto r = peticion_oxvel(en(s.puerto()), "POST", "/embed/text", Valor{{"texto", "a"}}, 2000);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.respuesta->estado, 200);
  EXPECT_EQ(serializar_compacto(r.respuesta->cuerpo), R"({"vector":[0.5,1]})");
  ASSERT_EQ(s.pedidos().size(), 1u);
  EXPECT_EQ(s.pedidos()[0],
            "POST /embed/text HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.puerto()) +
                "\r\nX-API-Key: k\r\nContent-Type: application/json\r\nContent-Length: 13\r\n"
                "Connection: close\r\n\r\n{\"texto\":\"a\"}");
}

TEST(ClienteOxvel, FallosDelEnlace) {
  struct Caso {
    const char* nombre;
    Guion guion;
    unsigned t_ms;
    std::string error;
    bool transporte;
  };
  // 20u << 20 is 20,971,520 spaces of body, enough to meet the size limit before the 4000 ms run
  // out.
  const std::string grande = "HTTP/1.1 200 OK\r\n\r\n" + std::string(20u << 20, ' ');
  const Caso casos[] = {
      // The whole reply came at once, but the connection stays open: the next receive waits its
      // own time-out (t), well before the exchange's (2·t).
      {"abierta", Guion{{"HTTP/1.1 200 OK\r\n\r\n{}"}, true}, 1000, std::strerror(EAGAIN), true},
      // Bytes keep coming one by one, so no single receive waits long; the exchange's deadline
      // ends it.
      {"goteo", Guion{{}, false, false, false, true}, 1000, "Tiempo agotado esperando a Oxvel", true},
      {"20 MiB", Guion{{grande}}, 4000, "Respuesta de Oxvel demasiado grande", false},
      {"cerrada sin responder", Guion{{}, false, true}, 2000, "Respuesta HTTP inválida", false},
      {"reiniciada", Guion{{}, false, false, true}, 2000, std::strerror(ECONNRESET), true},
  };
  for (const Caso& c : casos) {
    // A new server for each case, so a connection left open or reset by one script cannot touch
    // the next.
    ServidorGuionado s({c.guion});
    const auto r = peticion_oxvel(en(s.puerto()), "GET", "/health", std::nullopt, c.t_ms);
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.error, c.error) << c.nombre;
    EXPECT_EQ(r.transporte, c.transporte) << c.nombre;
  }
}

TEST(ClienteOxvel, SinServicioYClaveInvalida) {
  const auto r = peticion_oxvel(en(puerto_libre()), "GET", "/health", std::nullopt, 450);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error, std::string("Sin conexión Oxvel: ") + std::strerror(ECONNREFUSED));
  EXPECT_TRUE(r.transporte);

  ServidorGuionado s({Guion{{"HTTP/1.1 200 OK\r\n\r\n{}"}}});
  // This key holds a line break that would start a header of its own. The empty pedidos() below
  // shows that the refusal comes before any request is recorded.
  const auto k = peticion_oxvel(en(s.puerto(), "a\r\nX-Inyectada: 1"), "POST", "/embed/text", Valor::object(), 500);
  ASSERT_FALSE(k);
  EXPECT_EQ(k.error, "Clave de Oxvel inválida en QUILLMERE_OXVEL_CLAVE");
  EXPECT_TRUE(s.pedidos().empty());
}

}  // namespace
}  // namespace quill::oxvel
