#include "main/servidor_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "comun/archivo.hpp"
#include "comun/hilos.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"
#include "main/despachador.hpp"
#include "main/solicitud_http.hpp"
#include "main/textos_shell.hpp"

namespace quill {

namespace {

// Dialogs and exports hold a connection for minutes; past this many, accept waits.
constexpr int kMaxConexiones = 64;
// Time a client may take to send its request.
constexpr int kEsperaLecturaSeg = 30;
// After the reply, unread input is drained for at most this long before closing.
constexpr int kDrenajeMs = 200;

const std::string kHiloServidor = "druvo-servidor-local";
const std::string kHiloConexion = "druvo-conexion";

std::string texto_errno(int e) { return std::strerror(e); }

// Byte reader over the socket with an 8 KiB buffer.
class Lector {
 public:
  explicit Lector(int fd) : fd_(fd) {}

  // One line up to and including LF; nullopt on end, error or a line longer than kMaxLinea.
  std::optional<std::string> linea() {
    std::string r;
    for (;;) {
      if (ini_ == fin_ && !llenar()) {
        if (r.empty()) return std::nullopt;
        return r;
      }
      const char* b = buf_ + ini_;
      const void* lf = std::memchr(b, '\n', fin_ - ini_);
      const std::size_t n = lf ? static_cast<const char*>(lf) - b + 1 : fin_ - ini_;
      if (r.size() + n > http::kMaxLinea) return std::nullopt;
      r.append(b, n);
      ini_ += n;
      if (lf) return r;
    }
  }

  // Up to n bytes; fewer when the stream ends or fails first. Grows as bytes arrive.
  std::string cuerpo(std::uint64_t n) {
    std::string r;
    while (r.size() < n) {
      if (ini_ == fin_ && !llenar()) break;
      const std::size_t k = std::min<std::uint64_t>(fin_ - ini_, n - r.size());
      r.append(buf_ + ini_, k);
      ini_ += k;
    }
    return r;
  }

 private:
  bool llenar() {
    for (;;) {
      const ssize_t k = ::recv(fd_, buf_, sizeof buf_, 0);
      if (k > 0) {
        ini_ = 0;
        fin_ = static_cast<std::size_t>(k);
        return true;
      }
      if (k < 0 && errno == EINTR) continue;
      return false;
    }
  }
  int fd_;
  char buf_[8192];
  std::size_t ini_ = 0, fin_ = 0;
};

// Head and body in one call, so the two never wait on each other's acknowledgement.
void enviar_todo(int fd, std::string_view cabeza, std::string_view cuerpo) {
  iovec v[2] = {{const_cast<char*>(cabeza.data()), cabeza.size()},
                {const_cast<char*>(cuerpo.data()), cuerpo.size()}};
  msghdr m{};
  m.msg_iov = v;
  m.msg_iovlen = 2;
  while (v[0].iov_len + v[1].iov_len > 0) {
    const ssize_t k = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;  // write errors are dropped
    }
    std::size_t n = static_cast<std::size_t>(k);
    for (auto& iv : v) {
      const std::size_t t = std::min(n, iv.iov_len);
      iv.iov_base = static_cast<char*>(iv.iov_base) + t;
      iv.iov_len -= t;
      n -= t;
    }
    if (v[0].iov_len == 0) {
      m.msg_iov = &v[1];
      m.msg_iovlen = 1;
    }
  }
}

void enviar_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    const ssize_t k = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;  // write errors are dropped
    }
    datos.remove_prefix(static_cast<std::size_t>(k));
  }
}

// Half-close, then read what the peer still sends for a moment, so unread input never turns
// into a reset that loses the reply.
void cerrar_con_gracia(int fd) {
  ::shutdown(fd, SHUT_WR);
  char tirar[4096];
  for (int vueltas = 0; vueltas < 64; ++vueltas) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kDrenajeMs) <= 0) break;
    const ssize_t k = ::recv(fd, tirar, sizeof tirar, MSG_DONTWAIT);
    if (k <= 0) break;
  }
  ::close(fd);
}

// Connection workers: started as connections need them, up to kMaxConexiones, and kept
// waiting for the next connection (a new thread per request costs more than the request).
struct Trabajadores {
  std::mutex m;
  std::condition_variable hay_trabajo, hay_lugar;
  std::deque<int> pendientes;
  int ocupados = 0;  // serving or queued
  int hilos = 0, libres = 0;
};

struct Servidor {
  ContextoComandos ctx;
  ConfigServidor config;
  std::uint16_t puerto = 0;
  Trabajadores trabajo;
};

std::string responder_comando(Servidor& s, Lector& lector, std::uint64_t anunciado) {
  const std::uint64_t n = std::min(anunciado, http::kMaxCuerpo);
  const std::string cuerpo = lector.cuerpo(n);
  Valor respuesta;
  if (cuerpo.size() < n) {
    // A truncated body is never parsed as a request.
    respuesta = Valor{{"ok", false},
                      {"msg", std::string(textos::kJsonInvalido) + "cuerpo incompleto: llegaron " +
                                  std::to_string(cuerpo.size()) + " de " + std::to_string(n) + " bytes"}};
  } else {
    auto v = parsear_valor(cuerpo);
    if (!v) {
      respuesta = Valor{{"ok", false}, {"msg", std::string(textos::kJsonInvalido) + v.error()}};
    } else {
      respuesta = despachar_comando(*v, s.ctx);
    }
  }
  std::string salida;
  try {
    salida = serializar_compacto(respuesta);
  } catch (...) {
    salida = "{}";
  }
  return salida;
}

void atender(Servidor& s, int fd) {
  timeval tv{kEsperaLecturaSeg, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  Lector lector(fd);
  auto primera = lector.linea();
  if (!primera || !es_utf8_valido(*primera)) return;
  http::Cabeceras cab;
  for (std::size_t i = 0; i < http::kMaxCabeceras + 1; ++i) {
    auto l = lector.linea();
    if (!l || !es_utf8_valido(*l)) break;
    const std::string_view t = http::recortar(*l);
    if (t.empty()) break;
    if (i == http::kMaxCabeceras) return;  // too many headers: no reply
    http::tomar_cabecera(cab, t);
  }
  const http::LineaSolicitud sol = http::partir_linea(*primera);
  const http::Ruta ruta = http::elegir_ruta(sol.metodo, sol.camino);
  const http::Veredicto ver = http::verificar_llamador(cab, sol, ruta, s.puerto, s.config.token);
  if (ver != http::Veredicto::Permitido && ver != http::Veredicto::PermitidoConToken) {
    enviar_todo(fd, http::respuesta_rechazo(ver));
    return;
  }
  switch (ruta) {
    case http::Ruta::Comando: {
      const std::string cuerpo = responder_comando(s, lector, cab.longitud);
      enviar_todo(fd, http::cabeza_200(ruta, cuerpo.size()), cuerpo);
      break;
    }
    case http::Ruta::Frame: {
      std::shared_ptr<const FrameRaw14> frame;
      std::uint64_t serie = 0;
      {
        std::lock_guard l(s.ctx.frame->m);
        const auto pedida = http::parametro(sol.camino, "serie");
        if (s.ctx.frame->frame && (!pedida || *pedida == std::to_string(s.ctx.frame->serie))) {
          frame = s.ctx.frame->frame.compartido();
          serie = s.ctx.frame->serie;
        }
      }
      if (!frame) {
        enviar_todo(fd, http::respuesta_404());
        break;
      }
      // A larger send buffer lets the kernel move the frame in fewer, bigger steps.
      const int envio = 8 << 20;
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &envio, sizeof envio);
      // Little-endian floats: on this platform the frame's memory is the wire format.
      static_assert(std::endian::native == std::endian::little);
      const std::string_view bytes(reinterpret_cast<const char*>(frame->pixeles_rgba.data()),
                                   frame->pixeles_rgba.size() * sizeof(float));
      enviar_todo(fd, http::cabeza_200(ruta, bytes.size(), "X-Frame-Serie: " + std::to_string(serie) + "\r\n"),
                  bytes);
      break;
    }
    case http::Ruta::Documento: {
      std::string extra;
      if (ver == http::Veredicto::PermitidoConToken)
        extra = "Set-Cookie: " + std::string(http::kNombreCookie) + "=" + s.config.token +
                "; Path=/; HttpOnly; SameSite=Strict\r\n";
      enviar_todo(fd, http::cabeza_200(ruta, s.config.documento.size(), extra), s.config.documento);
      break;
    }
  }
}

void servir(Servidor& s, int fd) {
  try {
    atender(s, fd);
  } catch (...) {
  }
  cerrar_con_gracia(fd);
}

void trabajador(std::shared_ptr<Servidor> s) {
  Trabajadores& t = s->trabajo;
  for (;;) {
    int fd;
    {
      std::unique_lock l(t.m);
      ++t.libres;
      t.hay_trabajo.wait(l, [&] { return !t.pendientes.empty(); });
      --t.libres;
      fd = t.pendientes.front();
      t.pendientes.pop_front();
    }
    servir(*s, fd);
    std::lock_guard l(t.m);
    --t.ocupados;
    t.hay_lugar.notify_one();
  }
}

}  // namespace

Escucha& Escucha::operator=(Escucha&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    puerto_ = o.puerto_;
    o.fd_ = -1;
  }
  return *this;
}

Escucha::~Escucha() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
Resultado<Escucha> enlazar(std::uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return error(texto_errno(errno));
  const int uno = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
    const int e = errno;
    ::close(fd);
    return error(texto_errno(e));
  }
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    const int e = errno;
    ::close(fd);
    return error(texto_errno(e));
  }
  return Escucha(fd, ntohs(a.sin_port));
}
}  // namespace

Resultado<Escucha> abrir_escucha(const std::filesystem::path& archivo_puerto) {
  if (!archivo_puerto.empty()) {
    if (auto t = leer_archivo(archivo_puerto, 64)) {
      const std::string s(recortar_espacios_unicode(*t));
      char* fin = nullptr;
      const unsigned long p = std::strtoul(s.c_str(), &fin, 10);
      if (!s.empty() && fin && *fin == '\0' && p > 0 && p < 65536)
        if (auto e = enlazar(static_cast<std::uint16_t>(p))) return e;
    }
  }
  auto e = enlazar(0);
  if (e && !archivo_puerto.empty())
    (void)escribir_archivo_atomico(archivo_puerto, std::to_string(e->puerto()) + "\n", {.sincronizar = false});
  return e;
}

std::string token_de_lanzamiento() {
  if (const char* t = std::getenv("QUILLMERE_TOKEN"); t && *t) return t;
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string r;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t x = rd();
    for (int k = 0; k < 8; ++k, x >>= 4) r += hex[x & 15];
  }
  return r;
}

void bucle_aceptar(Escucha escucha, ContextoComandos ctx, ConfigServidor config) {
  auto s = std::make_shared<Servidor>();
  s->ctx = std::move(ctx);
  s->config = std::move(config);
  s->puerto = escucha.puerto();
  Trabajadores& t = s->trabajo;
  for (;;) {
    {
      std::unique_lock l(t.m);
      t.hay_lugar.wait(l, [&] { return t.ocupados < kMaxConexiones; });
    }
    const int fd = ::accept4(escucha.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::usleep(10'000);
      continue;
    }
    bool nuevo = false;
    {
      std::lock_guard l(t.m);
      ++t.ocupados;
      t.pendientes.push_back(fd);
      if (t.libres == 0 && t.hilos < kMaxConexiones) {
        ++t.hilos;
        nuevo = true;
      }
    }
    if (nuevo && !lanzar_hilo(kHiloConexion, [s] { trabajador(s); })) {
      bool aqui = false;
      {
        std::lock_guard l(t.m);
        --t.hilos;
        if (t.hilos == 0) {
          // No worker at all: serve this one here rather than leave it waiting.
          t.pendientes.pop_back();
          --t.ocupados;
          aqui = true;
        }
      }
      if (aqui) servir(*s, fd);
      continue;
    }
    t.hay_trabajo.notify_one();
  }
}

bool lanzar_servidor(Escucha escucha, ContextoComandos ctx, ConfigServidor config) {
  auto e = std::make_shared<Escucha>(std::move(escucha));
  return lanzar_hilo(kHiloServidor, [e, ctx = std::move(ctx), config = std::move(config)]() mutable {
    bucle_aceptar(std::move(*e), std::move(ctx), std::move(config));
  });
}

}  // namespace quill
