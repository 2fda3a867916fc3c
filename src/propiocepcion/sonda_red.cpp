// One non-blocking TCP connect with a time limit, to a numeric address only.
#include "propiocepcion/sonda_red.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "comun/hilos.hpp"

namespace quill {

namespace {

// "a.b.c.d:port" or "[v6]:port" split into host and port texts; false when malformed.
bool separar(std::string_view extremo, std::string& host, std::string& puerto) {
  // Index of the colon between host and port; both branches set it before it is read.
  std::size_t fin_host;
  if (!extremo.empty() && extremo.front() == '[') {
    const auto cierre = extremo.find(']');
    if (cierre == std::string_view::npos || cierre + 1 >= extremo.size() || extremo[cierre + 1] != ':')
      return false;
    // For "[v6]:80" the bracket closes at 3, so the host is the 2 characters from 1, "v6", the
    // colon is at 4 and the port is "80".
    host = std::string(extremo.substr(1, cierre - 1));
    fin_host = cierre + 1;
  } else {
    fin_host = extremo.rfind(':');
    if (fin_host == std::string_view::npos) return false;
    host = std::string(extremo.substr(0, fin_host));
    if (host.find(':') != std::string::npos) return false;  // IPv6 needs brackets
  }
  puerto = std::string(extremo.substr(fin_host + 1));
  // Five digits at most keep strtol far from overflow; the range test below then rejects values
  // such as 99999.
  if (host.empty() || puerto.empty() || puerto.size() > 5) return false;
  for (char ch : puerto)
    if (ch < '0' || ch > '9') return false;
  const long n = std::strtol(puerto.c_str(), nullptr, 10);
  return n >= 1 && n <= 65535;
}

// Closes the descriptor on each return path of intentar_conexion.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

DesenlaceSonda intentar_conexion(std::string_view extremo, std::chrono::milliseconds limite) {
  std::string host, puerto;
  if (!separar(extremo, host, puerto)) return DesenlaceSonda::Invalido;
  addrinfo pista{};
  pista.ai_family = AF_UNSPEC;
  pista.ai_socktype = SOCK_STREAM;
  pista.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;  // never a name lookup
  addrinfo* dir = nullptr;
  if (::getaddrinfo(host.c_str(), puerto.c_str(), &pista, &dir) != 0 || !dir) return DesenlaceSonda::Invalido;

  Socket s;
  // SOCK_NONBLOCK makes connect return at once with EINPROGRESS, which leaves the waiting to poll
  // and its time limit.
  s.fd = ::socket(dir->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.fd < 0) {
    ::freeaddrinfo(dir);
    return DesenlaceSonda::Rechazado;
  }
  int r = ::connect(s.fd, dir->ai_addr, dir->ai_addrlen);
  ::freeaddrinfo(dir);
  if (r == 0) return DesenlaceSonda::Conectado;
  if (errno != EINPROGRESS) return DesenlaceSonda::Rechazado;

  pollfd p{s.fd, POLLOUT, 0};
  // The deadline is fixed once, so a signal does not extend the wait: with a limit of 500 ms and
  // an interruption at 200, the next poll gets at most 300.
  const auto fin = std::chrono::steady_clock::now() + limite;
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    // The cast truncates, so less than a millisecond left counts as expired. A negative value must
    // not reach poll, which would wait without limit.
    if (resta.count() <= 0) return DesenlaceSonda::Agotado;
    r = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (r > 0) break;
    if (r == 0) return DesenlaceSonda::Agotado;
    if (errno != EINTR) return DesenlaceSonda::Rechazado;
  }
  // A writable socket only means the attempt has ended; SO_ERROR tells whether it succeeded.
  int err = 0;
  socklen_t largo = sizeof err;
  if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &largo) != 0 || err != 0) return DesenlaceSonda::Rechazado;
  return DesenlaceSonda::Conectado;
}

std::string extremo_sonda_red() {
  const char* v = std::getenv(kAjusteSondaRed);
  return v ? std::string(v) : std::string(kSondaRedDefecto);
}

// Refused, timed out and malformed endpoints all end as 2, so the byte leaves 0 once the probe has
// run.
void sondear_conectividad(Conectividad& c) {
  const bool en_linea = intentar_conexion(extremo_sonda_red(), kLimiteSondaRed) == DesenlaceSonda::Conectado;
  // Relaxed order is enough because no other data is published through this byte.
  c.store(en_linea ? 1 : 2, std::memory_order_relaxed);
}

// `c` must not be null. The lambda's copy keeps the atomic alive even if the profile is gone
// before the probe ends.
bool lanzar_sonda_red(std::shared_ptr<Conectividad> c) {
  return lanzar_hilo(std::string(kHiloSondaRed), [c] { sondear_conectividad(*c); });
}

}  // namespace quill
