// Test helper: a loopback HTTP peer that answers each connection by a script (raw bytes, in
// pieces, held open, closed unanswered, dripping) and records what it was sent.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quill::prueba {

struct Guion {
  std::vector<std::string> piezas;  // sent in order, each with its own send
  bool mantener_abierto = false;    // after the reply, keep the connection until the client closes it
  bool cerrar_sin_responder = false;
  bool reiniciar = false;           // reset the connection (RST) instead of answering
  bool goteo = false;               // one byte of "HTTP/1.1 200 OK…" after another, one per send, forever
};

class ServidorGuionado {
 public:
  // One script per connection in order; the last one serves every later connection.
  explicit ServidorGuionado(std::vector<Guion> guiones) : guiones_(std::move(guiones)) {
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escucha_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escucha_, 16);
    socklen_t n = sizeof a;
    ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&a), &n);
    puerto_ = ntohs(a.sin_port);
    if (::pipe(parar_) != 0) parar_[0] = parar_[1] = -1;
    hilo_ = std::thread([this] { servir(); });
  }
  ~ServidorGuionado() {
    char c = 1;
    (void)!::write(parar_[1], &c, 1);
    hilo_.join();
    ::close(escucha_);
    ::close(parar_[0]);
    ::close(parar_[1]);
  }
  ServidorGuionado(const ServidorGuionado&) = delete;
  ServidorGuionado& operator=(const ServidorGuionado&) = delete;

  std::uint16_t puerto() const { return puerto_; }
  // Every request received so far, whole (head and announced body).
  std::vector<std::string> pedidos() {
    std::lock_guard l(m_);
    return pedidos_;
  }

 private:
  // Waits for fd (or the stop pipe); false when stopping.
  bool esperar(int fd, short ev, int ms = -1) {
    pollfd p[2] = {{fd, ev, 0}, {parar_[0], POLLIN, 0}};
    const int r = ::poll(p, 2, ms);
    if (p[1].revents) return false;
    return r > 0;
  }
  bool parando() {
    pollfd p{parar_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  std::string leer_pedido(int c) {
    std::string r;
    char buf[65536];
    std::size_t fin_cabeza = std::string::npos, total = 0;
    while (fin_cabeza == std::string::npos || r.size() < total) {
      if (!esperar(c, POLLIN)) break;
      const ssize_t k = ::recv(c, buf, sizeof buf, 0);
      if (k <= 0) break;
      r.append(buf, static_cast<std::size_t>(k));
      if (fin_cabeza == std::string::npos && (fin_cabeza = r.find("\r\n\r\n")) != std::string::npos) {
        std::size_t largo = 0;
        const auto p = r.find("Content-Length: ");
        if (p != std::string::npos && p < fin_cabeza) largo = std::stoul(r.substr(p + 16));
        total = fin_cabeza + 4 + largo;
      }
    }
    return r;
  }
  void servir() {
    for (std::size_t i = 0;; ++i) {
      if (!esperar(escucha_, POLLIN)) return;
      const int c = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      const Guion& g = guiones_[std::min(i, guiones_.size() - 1)];
      std::string pedido = leer_pedido(c);
      {
        std::lock_guard l(m_);
        pedidos_.push_back(std::move(pedido));
      }
      if (g.reiniciar) {
        linger sin_espera{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &sin_espera, sizeof sin_espera);
      } else if (g.goteo) {
        const std::string s = "HTTP/1.1 200 OK\r\nX-Relleno: ";
        for (std::size_t k = 0; !parando(); ++k) {
          const char b = k < s.size() ? s[k] : 'x';
          if (::send(c, &b, 1, MSG_NOSIGNAL) != 1) break;
          if (esperar(c, POLLIN, 1)) break;  // the client closed (or sent something)
        }
      } else if (!g.cerrar_sin_responder) {
        for (const std::string& p : g.piezas) {
          std::size_t hecho = 0;
          while (hecho < p.size()) {
            const ssize_t k = ::send(c, p.data() + hecho, p.size() - hecho, MSG_NOSIGNAL);
            if (k <= 0) break;
            hecho += static_cast<std::size_t>(k);
          }
        }
        if (g.mantener_abierto) {
          char b;
          while (esperar(c, POLLIN) && ::recv(c, &b, 1, 0) > 0) {
          }
        }
      }
      ::close(c);
    }
  }

  std::vector<Guion> guiones_;
  int escucha_ = -1;
  int parar_[2] = {-1, -1};
  std::uint16_t puerto_ = 0;
  std::thread hilo_;
  std::mutex m_;
  std::vector<std::string> pedidos_;
};

}  // namespace quill::prueba
