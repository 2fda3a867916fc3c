#include "main/servidor_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <random>
#include <vector>

#include "comun/archivo.hpp"
#include "comun/hilos.hpp"
#include "comun/json.hpp"
#include "comun/texto.hpp"
#include "main/despachador.hpp"
#include "main/solicitud_http.hpp"
#include "main/textos_shell.hpp"
#include "plataforma/procesos.hpp"

namespace quill {

namespace {

// Dialogs and exports hold a worker for minutes; complete requests beyond this many wait
// in line for the next free worker.
constexpr int kMaxConexiones = 64;
// Request heads are gathered by one poller, so a connection that sends nothing holds no
// worker. Past this many heads still arriving, the oldest is closed.
constexpr std::size_t kMaxCabezasPendientes = 1024;
// Bytes held by heads still arriving, all together; past it the oldest is closed.
constexpr std::size_t kMaxBytesCabezasPendientes = 64u << 20;
// Open files the server asks for: the pending heads and the workers' connections.
constexpr unsigned kArchivosAbiertos = 4096;
// Time a client may take to send a request body.
constexpr int kEsperaLecturaSeg = 30;
// After the reply, unread input is drained for at most this long before closing.
constexpr int kDrenajeMs = 200;

const std::string kHiloServidor = "druvo-servidor-local";
const std::string kHiloConexion = "druvo-conexion";

using Reloj = std::chrono::steady_clock;

std::string texto_errno(int e) { return std::strerror(e); }

// Body reader over the socket: first the bytes that came with the head, then the socket.
class Lector {
 public:
  Lector(int fd, std::string previo) : fd_(fd), previo_(std::move(previo)) {}

  // Up to n bytes; fewer when the stream ends or fails first. Grows as bytes arrive.
  // n is at most the body cap, so the room is taken at once and the socket reads straight
  // into it (a large body is neither regrown nor copied).
  std::string cuerpo(std::uint64_t n) {
    std::string r = previo_.substr(0, std::min<std::uint64_t>(previo_.size(), n));
    previo_.clear();
    std::size_t hay = r.size();
    r.resize(static_cast<std::size_t>(n));
    while (hay < n) {
      const ssize_t k = ::recv(fd_, r.data() + hay, static_cast<std::size_t>(n - hay), 0);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      hay += static_cast<std::size_t>(k);
    }
    r.resize(hay);
    return r;
  }

 private:
  int fd_;
  std::string previo_;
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

// A connection whose head is complete, waiting for a worker.
struct Solicitud {
  int fd = -1;
  http::LectorCabeza cabeza;
};

// Connection workers: started as complete requests need them, up to kMaxConexiones, and
// kept waiting for the next one (a new thread per request costs more than the request).
struct Trabajadores {
  std::mutex m;
  std::condition_variable hay_trabajo;
  std::deque<Solicitud> pendientes;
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

void atender(Servidor& s, Solicitud& q) {
  const int fd = q.fd;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  timeval tv{kEsperaLecturaSeg, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  Lector lector(fd, q.cabeza.tomar_resto());
  const http::Cabeceras& cab = q.cabeza.cabeceras();
  const http::LineaSolicitud sol = http::partir_linea(q.cabeza.primera());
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

void servir(Servidor& s, Solicitud& q) {
  try {
    atender(s, q);
  } catch (...) {
  }
  cerrar_con_gracia(q.fd);
}

void trabajador(std::shared_ptr<Servidor> s) {
  Trabajadores& t = s->trabajo;
  for (;;) {
    Solicitud q;
    {
      std::unique_lock l(t.m);
      ++t.libres;
      t.hay_trabajo.wait(l, [&] { return !t.pendientes.empty(); });
      --t.libres;
      q = std::move(t.pendientes.front());
      t.pendientes.pop_front();
    }
    servir(*s, q);
  }
}

// Hands a complete request to a worker, starting one when none is free.
void entregar(const std::shared_ptr<Servidor>& s, Solicitud q) {
  Trabajadores& t = s->trabajo;
  bool nuevo = false;
  {
    std::lock_guard l(t.m);
    t.pendientes.push_back(std::move(q));
    if (t.libres < static_cast<int>(t.pendientes.size()) && t.hilos < kMaxConexiones) {
      ++t.hilos;
      nuevo = true;
    }
  }
  if (nuevo && !lanzar_hilo(kHiloConexion, [s] { trabajador(s); })) {
    std::optional<Solicitud> aqui;
    {
      std::lock_guard l(t.m);
      --t.hilos;
      if (t.hilos == 0) {
        // No worker at all: serve this one here rather than leave it waiting.
        aqui = std::move(t.pendientes.back());
        t.pendientes.pop_back();
      }
    }
    if (aqui) servir(*s, *aqui);
    return;
  }
  t.hay_trabajo.notify_one();
}

// A connection whose head is still arriving.
struct CabezaEnCamino {
  int fd = -1;
  Reloj::time_point limite;
  std::size_t recibidos = 0;
  http::LectorCabeza cabeza;
  std::list<CabezaEnCamino>::iterator yo;  // its own place in the poller's list
  bool suelta = false;                     // already closed or handed on
};

// The poller: accepts every connection and gathers request heads, so waiting for a head
// never holds a worker; a complete head goes to the workers with the bytes read after it.
class Sondeo {
 public:
  Sondeo(int escucha, std::shared_ptr<Servidor> s) : escucha_(escucha), s_(std::move(s)) {
    espera_ = std::chrono::milliseconds(s_->config.espera_cabeza_ms);
  }

  [[noreturn]] void correr() {
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    ::fcntl(escucha_, F_SETFL, ::fcntl(escucha_, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, escucha_, &ev);
    epoll_event listos[64];
    for (;;) {
      const int n = ::epoll_wait(ep_, listos, 64, espera_ms());
      for (int i = 0; i < n; ++i) {
        if (listos[i].data.ptr == nullptr) {
          aceptar();
          continue;
        }
        // An earlier event of this batch may have closed this head (the oldest makes room).
        CabezaEnCamino* c = static_cast<CabezaEnCamino*>(listos[i].data.ptr);
        if (!c->suelta) leer(c->yo);
      }
      vencer();
      // Only now, with no event of the batch left pointing at them.
      sueltas_.clear();
    }
  }

 private:
  using Iter = std::list<CabezaEnCamino>::iterator;

  int espera_ms() const {
    if (en_camino_.empty()) return -1;
    Reloj::time_point primero = Reloj::time_point::max();
    for (const CabezaEnCamino& c : en_camino_) primero = std::min(primero, c.limite);
    const auto falta = std::chrono::ceil<std::chrono::milliseconds>(primero - Reloj::now()).count();
    return static_cast<int>(std::clamp<long long>(falta, 0, 60'000));
  }

  void aceptar() {
    for (;;) {
      const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: the oldest head still arriving makes room, else wait a moment.
          if (!en_camino_.empty())
            cerrar(en_camino_.begin());
          else
            ::usleep(10'000);
        }
        return;
      }
      en_camino_.push_back(CabezaEnCamino{fd, Reloj::now() + espera_, 0, {}, {}, false});
      Iter it = std::prev(en_camino_.end());
      it->yo = it;
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.ptr = &*it;
      if (::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) != 0) cerrar(it);
      while (en_camino_.size() > kMaxCabezasPendientes) cerrar(en_camino_.begin());
    }
  }

  void leer(Iter it) {
    char buf[16384];
    http::LectorCabeza::Paso paso = http::LectorCabeza::Paso::Falta;
    for (;;) {
      const ssize_t k = ::recv(it->fd, buf, sizeof buf, 0);
      if (k > 0) {
        // The head's time starts again with its first byte.
        if (it->recibidos == 0) it->limite = Reloj::now() + espera_;
        it->recibidos += static_cast<std::size_t>(k);
        bytes_ += static_cast<std::size_t>(k);
        paso = it->cabeza.recibir(std::string_view(buf, static_cast<std::size_t>(k)));
        if (paso != http::LectorCabeza::Paso::Falta) break;
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (k == 0)
        paso = it->cabeza.fin_de_envio();
      else
        paso = http::LectorCabeza::Paso::Descartar;
      break;
    }
    if (paso == http::LectorCabeza::Paso::Lista) {
      Solicitud q{it->fd, std::move(it->cabeza)};
      soltar(it);
      entregar(s_, std::move(q));
    } else if (paso == http::LectorCabeza::Paso::Descartar) {
      cerrar(it);
    } else {
      while (bytes_ > kMaxBytesCabezasPendientes && !en_camino_.empty()) cerrar(en_camino_.begin());
    }
  }

  // Heads past their time are closed without a reply.
  void vencer() {
    const Reloj::time_point ahora = Reloj::now();
    for (Iter it = en_camino_.begin(); it != en_camino_.end();) {
      Iter sig = std::next(it);
      if (it->limite <= ahora) cerrar(it);
      it = sig;
    }
  }

  void cerrar(Iter it) {
    const int fd = it->fd;
    soltar(it);
    ::close(fd);
  }

  // Forgets a connection without closing it. Its entry is kept, marked, until the batch of
  // events in hand is done: epoll may have returned one more event for it in that batch.
  void soltar(Iter it) {
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, it->fd, nullptr);
    bytes_ -= it->recibidos;
    it->suelta = true;
    sueltas_.splice(sueltas_.end(), en_camino_, it);
  }

  int escucha_;
  std::shared_ptr<Servidor> s_;
  std::chrono::milliseconds espera_{};
  int ep_ = -1;
  std::list<CabezaEnCamino> en_camino_;  // oldest first
  std::list<CabezaEnCamino> sueltas_;    // let go during the current batch of events
  std::size_t bytes_ = 0;                // received by the heads in en_camino_
};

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
  plataforma::ampliar_archivos_abiertos(kArchivosAbiertos);
  Sondeo sondeo(escucha.fd(), s);
  sondeo.correr();
}

bool lanzar_servidor(Escucha escucha, ContextoComandos ctx, ConfigServidor config) {
  auto e = std::make_shared<Escucha>(std::move(escucha));
  return lanzar_hilo(kHiloServidor, [e, ctx = std::move(ctx), config = std::move(config)]() mutable {
    bucle_aceptar(std::move(*e), std::move(ctx), std::move(config));
  });
}

}  // namespace quill
