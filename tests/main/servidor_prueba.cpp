// The real server on loopback: one request per connection, raw bytes in and out.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "comun/json.hpp"
#include "main/servidor_http.hpp"
#include "plataforma/dialogos.hpp"
#include "plataforma/procesos.hpp"
#include "soporte/cliente_http.hpp"

using namespace quill;

namespace {

constexpr const char* kToken = "tok123";
const std::string kDocumento = "<!DOCTYPE html><p>documento</p>";

struct Servidor {
  std::uint16_t puerto = 0;
  ContextoComandos ctx = contexto_nuevo();
  explicit Servidor(int espera_cabeza_ms = 10'000) {
    auto e = abrir_escucha();
    EXPECT_TRUE(e.ok());
    puerto = e->puerto();
    EXPECT_TRUE(lanzar_servidor(std::move(*e), ctx, ConfigServidor{kToken, kDocumento, espera_cabeza_ms}));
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

// A connection that sends `bytes` (part of a head) and then nothing.
int conexion_muda(std::uint16_t puerto, std::string_view bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  if (!bytes.empty()) {
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  return fd;
}

// Waits for the server to close the connection: true when it ended without a reply byte.
bool cerrada_sin_respuesta(int fd, int espera_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, espera_ms) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

bool sigue_abierta(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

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

// Connections that send part of a head and then nothing hold no worker: with a thousand of
// them open, the page's command and a full-size RAW frame still answer at once. Past 1,024
// heads still arriving, the oldest is closed.
TEST(ServidorHttp, ConexionesCallandoNoFrenanLaPagina) {
  plataforma::ampliar_archivos_abiertos(8192);
  rlimit l{};
  ::getrlimit(RLIMIT_NOFILE, &l);
  if (l.rlim_cur < 2300) GTEST_SKIP() << "el límite de archivos abiertos (" << l.rlim_cur << ") no deja abrir 2.300";
  Servidor s(600'000);
  {
    std::lock_guard g(s.ctx.frame->m);
    FrameRaw14 f;
    f.ancho = 1800;
    f.alto = 1200;
    f.pixeles_rgba.assign(std::size_t{1800} * 1200 * 4, 0.5f);
    s.ctx.frame->frame = std::move(f);
    s.ctx.frame->serie = 1;
  }
  std::vector<int> mudas;
  for (int i = 0; i < 1000; ++i) mudas.push_back(conexion_muda(s.puerto, "POST /api HTTP/1.1\r\n"));
  EXPECT_EQ(json_de(s.post(R"({"cmd":"listo"})"))["ok"], true);
  const std::string frame = s.pedir("GET /api/raw14_frame HTTP/1.1\r\nCookie: quillmere_sesion=tok123\r\n\r\n");
  ASSERT_EQ(frame.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_EQ(cuerpo_de(frame).size(), 34'560'000u);
  for (int i = 0; i < 30; ++i) mudas.push_back(conexion_muda(s.puerto, ""));
  // 1,030 waiting: the six oldest make room; the newest still waits.
  EXPECT_TRUE(cerrada_sin_respuesta(mudas.front(), 10'000));
  EXPECT_TRUE(sigue_abierta(mudas.back()));
  for (int fd : mudas) ::close(fd);
}

// A head that does not complete in time is closed without a reply, counted from accept for
// a silent connection and from the first byte for one that sent part of its head.
TEST(ServidorHttp, CabezaIncompletaSeCierraASuTiempo) {
  Servidor s(300);
  const int muda = conexion_muda(s.puerto, "");
  const int a_medias = conexion_muda(s.puerto, "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_TRUE(cerrada_sin_respuesta(muda, 10'000));
  EXPECT_TRUE(cerrada_sin_respuesta(a_medias, 10'000));
  ::close(muda);
  ::close(a_medias);
  // A request that completes in time is served as always.
  EXPECT_EQ(json_de(s.post(R"({"cmd":"listo"})"))["ok"], true);
}

// With every worker held by an open dialog, the page's next command waits in line for a
// free worker and is answered; it is never refused.
TEST(ServidorHttp, ConTodosLosTrabajadoresEnDialogosListoEspera) {
  std::mutex m;
  std::condition_variable cambio;
  int dentro = 0;
  bool soltar = false;
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo&) -> std::optional<std::string> {
    std::unique_lock g(m);
    ++dentro;
    cambio.notify_all();
    cambio.wait(g, [&] { return soltar; });
    return std::nullopt;
  });
  Servidor s;
  std::vector<std::string> respuestas(64);
  std::vector<std::thread> dialogos;
  for (int i = 0; i < 64; ++i)
    dialogos.emplace_back([&, i] { respuestas[i] = s.post(R"({"cmd":"abrir_archivo"})"); });
  {
    std::unique_lock g(m);
    ASSERT_TRUE(cambio.wait_for(g, std::chrono::seconds(60), [&] { return dentro == 64; }));
  }
  std::string listo;
  std::thread pagina([&] { listo = s.post(R"({"cmd":"listo"})"); });
  {
    std::lock_guard g(m);
    soltar = true;
  }
  cambio.notify_all();
  pagina.join();
  for (auto& h : dialogos) h.join();
  plataforma::fijar_backend_dialogos(nullptr);
  EXPECT_EQ(json_de(listo)["ok"], true);
  for (const std::string& r : respuestas) EXPECT_EQ(json_de(r)["cancelado"], true);
}
