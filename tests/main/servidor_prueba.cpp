// The real server on loopback: one request per connection, raw bytes in and out.
#include <gtest/gtest.h>

#include <cstring>

#include "comun/json.hpp"
#include "main/servidor_http.hpp"
#include "soporte/cliente_http.hpp"

using namespace quill;

namespace {

constexpr const char* kToken = "tok123";
const std::string kDocumento = "<!DOCTYPE html><p>documento</p>";

struct Servidor {
  std::uint16_t puerto = 0;
  ContextoComandos ctx = contexto_nuevo();
  Servidor() {
    auto e = abrir_escucha();
    EXPECT_TRUE(e.ok());
    puerto = e->puerto();
    EXPECT_TRUE(lanzar_servidor(std::move(*e), ctx, ConfigServidor{kToken, kDocumento}));
  }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(puerto) + "\r\n"; }
  std::string pedir(const std::string& bytes, bool cerrar = false) const {
    return prueba::pedir_http(puerto, bytes, cerrar);
  }
  std::string post(const std::string& cuerpo, const std::string& extra = {}) const {
    return pedir("POST /api HTTP/1.1\r\n" + host() + "Content-Type: application/json\r\n" +
                 "Cookie: quillmere_sesion=" + kToken + "\r\nContent-Length: " + std::to_string(cuerpo.size()) +
                 "\r\n" + extra + "\r\n" + cuerpo);
  }
};

std::string cuerpo_de(const std::string& r) { return r.substr(r.find("\r\n\r\n") + 4); }
Valor json_de(const std::string& r) { return *parsear_valor(cuerpo_de(r)); }

}  // namespace

TEST(ServidorHttp, ComandoListoConCabezaExacta) {
  Servidor s;
  const std::string r = s.post(R"({"cmd":"listo"})");
  const std::string cuerpo = cuerpo_de(r);
  EXPECT_EQ(r.substr(0, r.size() - cuerpo.size()),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                std::to_string(cuerpo.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
  const Valor v = *parsear_valor(cuerpo);
  EXPECT_EQ(v["ok"], true);
  EXPECT_EQ(v["estilos"], Valor::array());
  EXPECT_EQ(json_de(s.post(R"({"cmd":"nada"})"))["msg"], "Comando desconocido: nada");
}

TEST(ServidorHttp, CuerposInvalidosOTruncados) {
  Servidor s;
  // Only the announced 5 bytes are read.
  const std::string base = "POST /api HTTP/1.1\r\n" + s.host() +
                           "Content-Type: application/json\r\nCookie: quillmere_sesion=tok123\r\n";
  Valor v = json_de(s.pedir(base + "CoNtEnT-LeNgTh: 5\r\n\r\n{\"cmd\":\"listo\"}"));
  EXPECT_EQ(v["ok"], false);
  EXPECT_EQ(v["msg"].get<std::string>().rfind("JSON inválido: ", 0), 0u);
  // No length header: empty document.
  v = json_de(s.pedir(base + "\r\n{\"cmd\":\"listo\"}", true));
  EXPECT_EQ(v["msg"].get<std::string>().rfind("JSON inválido: ", 0), 0u);
  // Announced 100, 60 arrive, then the peer stops sending: still a reply.
  v = json_de(s.pedir(base + "Content-Length: 100\r\n\r\n" + std::string(60, ' '), true));
  EXPECT_EQ(v["ok"], false);
  EXPECT_EQ(v["msg"].get<std::string>().rfind("JSON inválido: ", 0), 0u);
  // An array body: unknown command with an empty name.
  EXPECT_EQ(json_de(s.post("[1,2]"))["msg"], "Comando desconocido: ");
}

TEST(ServidorHttp, DocumentoConTokenYRechazos) {
  Servidor s;
  const std::string r = s.pedir("GET /?k=tok123 HTTP/1.1\r\n" + s.host() + "\r\n");
  EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u);
  EXPECT_NE(r.find("Set-Cookie: quillmere_sesion=tok123; Path=/; HttpOnly; SameSite=Strict\r\n"),
            std::string::npos);
  EXPECT_EQ(cuerpo_de(r), kDocumento);
  const std::string conCookie = s.pedir("GET /cualquier HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\n\r\n");
  EXPECT_EQ(cuerpo_de(conCookie), kDocumento);
  EXPECT_EQ(conCookie.find("Set-Cookie"), std::string::npos);

  struct Caso { std::string pedido; const char* estado; };
  const std::string json = "Content-Type: application/json\r\nContent-Length: 2\r\n";
  const Caso casos[] = {
      {"GET / HTTP/1.1\r\n" + s.host() + "\r\n", "HTTP/1.1 403"},                       // no token
      {"\r\n", "HTTP/1.1 403"},                                                          // bare line
      {"GET /?k=tok123 HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 403"},         // foreign Host
      {"POST /api HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\nOrigin: http://evil.example\r\n" + json +
           "\r\n{}", "HTTP/1.1 403"},                                                    // foreign Origin
      {"POST /api HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\nContent-Type: text/plain\r\n"
       "Content-Length: 2\r\n\r\n{}", "HTTP/1.1 415"},                                   // not JSON
  };
  for (const auto& c : casos) {
    const std::string resp = s.pedir(c.pedido, true);
    EXPECT_EQ(resp.rfind(c.estado, 0), 0u) << c.pedido << " -> " << resp.substr(0, 40);
    EXPECT_EQ(resp.find("documento"), std::string::npos);
  }
  // localhost behaves like 127.0.0.1.
  const std::string lh = s.pedir("GET /?k=tok123 HTTP/1.1\r\nHost: localhost:" + std::to_string(s.puerto) +
                                 "\r\nOrigin: http://localhost:" + std::to_string(s.puerto) + "\r\n\r\n");
  EXPECT_EQ(lh.rfind("HTTP/1.1 200", 0), 0u);
}

TEST(ServidorHttp, RutaDelFrameConSerie) {
  Servidor s;
  const std::string pedido = "GET /api/raw14_frame?t=9 HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\n\r\n";
  EXPECT_EQ(s.pedir(pedido), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  {
    std::lock_guard l(s.ctx.frame->m);
    FrameRaw14 f;
    f.ancho = 1;
    f.alto = 1;
    f.pixeles_rgba = {0.25f, 0.5f, 1.5f, 1.0f};
    s.ctx.frame->frame = std::move(f);
    s.ctx.frame->serie = 7;
  }
  const std::string r = s.pedir(pedido);
  EXPECT_EQ(r.substr(0, r.size() - 16),
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 16\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\nX-Frame-Serie: 7\r\n\r\n");
  float px[4];
  std::memcpy(px, r.data() + r.size() - 16, 16);
  EXPECT_EQ(px[2], 1.5f);
  const std::string otra = "GET /api/raw14_frame?serie=6&t=1 HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\n\r\n";
  EXPECT_EQ(s.pedir(otra).rfind("HTTP/1.1 404", 0), 0u);
  const std::string misma = "GET /api/raw14_frame?serie=7 HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\n\r\n";
  EXPECT_EQ(s.pedir(misma).rfind("HTTP/1.1 200", 0), 0u);
}

TEST(ServidorHttp, RecuerdaElPuerto) {
  char plantilla[] = "/tmp/quill-puerto-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(plantilla);
  std::uint16_t primero;
  {
    auto e = abrir_escucha(dir / "puerto");
    ASSERT_TRUE(e.ok());
    primero = e->puerto();
  }
  auto otra = abrir_escucha(dir / "puerto");
  ASSERT_TRUE(otra.ok());
  EXPECT_EQ(otra->puerto(), primero);
  // Taken by a live listener: falls back to another port.
  auto tercera = abrir_escucha(dir / "puerto");
  ASSERT_TRUE(tercera.ok());
  EXPECT_NE(tercera->puerto(), primero);
  std::filesystem::remove_all(dir);
}
