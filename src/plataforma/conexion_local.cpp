// Loopback TCP exchange with poll-bounded waits.
#include "plataforma/conexion_local.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace quill::plataforma {

namespace {

using Reloj = std::chrono::steady_clock;
using Fase = FalloIntercambio::Fase;

// Sole owner of the socket: it closes on every return path of intercambiar_local. Copying is
// deleted because two owners would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

FalloIntercambio fallo(Fase f, int err) { return FalloIntercambio{f, std::strerror(err)}; }

// Milliseconds left before `fin`, 0 when past.
int restante_ms(Reloj::time_point fin) {
  // The cast drops fractions, so with 0.4 ms left this gives 0 and poll returns at once.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Reloj::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

// Waits for `eventos` on fd for at most `op_ms` and never past `fin`. 0 when ready; else the
// failure of phase `f` (its own time-out, or the whole exchange's).
std::variant<int, FalloIntercambio> esperar(int fd, short eventos, unsigned op_ms, Reloj::time_point fin, Fase f) {
  // The nearer of the two deadlines rules, and manda_total remembers which one in order to name
  // the failure. With the default limits, a wait begun 300 ms into the exchange ends at 1300 as a
  // failure of phase `f`; one begun at 1500 would end at 2500, so the total at 2000 cuts it and
  // plazo_total is reported.
  const auto fin_op = Reloj::now() + std::chrono::milliseconds(op_ms);
  const bool manda_total = fin < fin_op;
  const auto limite = manda_total ? fin : fin_op;
  for (;;) {
    pollfd p{fd, eventos, 0};
    const int r = ::poll(&p, 1, restante_ms(limite));
    // Also true for POLLERR and POLLHUP; the caller's next socket call brings out the actual
    // error.
    if (r > 0) return 0;
    // The next round recomputes the time left from `limite`, so repeated signals cannot lengthen
    // the wait.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return fallo(f, errno);
    if (restante_ms(limite) > 0) continue;  // woke a little early
    if (manda_total) return FalloIntercambio{Fase::plazo_total, {}};
    return fallo(f, EAGAIN);
  }
}

std::variant<int, FalloIntercambio> conectar(int fd, std::uint16_t puerto, const PlazosIntercambio& p,
                                             Reloj::time_point fin) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
  // An interrupted connect goes on in the background, so EINTR is waited for like EINPROGRESS
  // instead of calling connect again.
  if (errno != EINPROGRESS && errno != EINTR) return fallo(Fase::conexion, errno);
  auto w = esperar(fd, POLLOUT, p.conexion_ms, fin, Fase::conexion);
  if (auto* f = std::get_if<FalloIntercambio>(&w)) {
    // esperar words a time-out as EAGAIN; for a connect the text becomes that of ETIMEDOUT. A
    // plazo_total failure passes through unchanged, with its empty text.
    if (f->fase == Fase::conexion) f->texto = std::strerror(ETIMEDOUT);
    return w;
  }
  // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded or, for
  // example, was refused.
  int err = 0;
  socklen_t n = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) != 0) err = errno;
  if (err != 0) return fallo(Fase::conexion, err);
  return 0;
}

}  // namespace

std::variant<std::string, FalloIntercambio> intercambiar_local(std::uint16_t puerto, std::string_view solicitud,
                                                               const PlazosIntercambio& plazos,
                                                               std::size_t maximo) {
  // Fixed once, before the socket exists, so that connecting, sending and receiving all draw on
  // the same total.
  const auto fin = Reloj::now() + std::chrono::milliseconds(plazos.total_ms);
  Descriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return fallo(Fase::conexion, errno);
  if (auto c = conectar(s.fd(), puerto, plazos, fin); std::holds_alternative<FalloIntercambio>(c))
    return std::get<FalloIntercambio>(std::move(c));

  std::size_t enviados = 0;
  while (enviados < solicitud.size()) {
    // May take only part of the request; `enviados` marks where the next send resumes.
    const ssize_t k = ::send(s.fd(), solicitud.data() + enviados, solicitud.size() - enviados, MSG_NOSIGNAL);
    if (k >= 0) {
      enviados += static_cast<std::size_t>(k);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fallo(Fase::envio, errno);
    // Reached only when the socket's buffer is full. Each wait gets a fresh operacion_ms, while
    // `fin` stays put.
    auto w = esperar(s.fd(), POLLOUT, plazos.operacion_ms, fin, Fase::envio);
    if (std::holds_alternative<FalloIntercambio>(w)) return std::get<FalloIntercambio>(std::move(w));
  }

  std::string recibido;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto w = esperar(s.fd(), POLLIN, plazos.operacion_ms, fin, Fase::recepcion);
    if (std::holds_alternative<FalloIntercambio>(w)) return std::get<FalloIntercambio>(std::move(w));
    const ssize_t k = ::recv(s.fd(), buf.data(), buf.size(), 0);
    // The peer's close is the only successful end; a close with no data yields an empty string,
    // not a failure.
    if (k == 0) return recibido;
    if (k < 0) {
      // Readiness can prove false, so EAGAIN goes back to the bounded wait.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return fallo(Fase::recepcion, errno);
    }
    // Checked before appending, so `recibido` never exceeds `maximo`. With a maximum of 100 and 60
    // bytes held, a block of 40 is accepted and one of 41 fails, discarding what was read.
    if (recibido.size() + static_cast<std::size_t>(k) > maximo) return FalloIntercambio{Fase::demasiado_grande, {}};
    recibido.append(buf.data(), static_cast<std::size_t>(k));
  }
}

}  // namespace quill::plataforma
