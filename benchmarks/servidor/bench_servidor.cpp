// Loopback server throughput, measured from clients in the same process.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "main/servidor_http.hpp"

using namespace quill;
using Reloj = std::chrono::steady_clock;

namespace {

// Sends one request on its own connection and returns the bytes received, headers included, or 0
// if it cannot connect. The content is overwritten in buf on each read; only the count matters.
std::size_t pedir(std::uint16_t puerto, const std::string& pedido, std::vector<char>& buf) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  ::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
  std::size_t total = 0;
  // The reply ends when the server closes the connection, as Content-Length is not parsed; a
  // connection kept open would block here.
  for (;;) {
    const ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
    if (k <= 0) break;
    total += static_cast<std::size_t>(k);
  }
  ::close(fd);
  return total;
}

}  // namespace

int main() {
  auto ctx = contexto_nuevo();
  {
    FrameRaw14 f;
    f.ancho = 1800;
    f.alto = 1200;
    // Four floats per pixel: 1800 × 1200 × 16 bytes = 34.56 MB.
    f.pixeles_rgba.assign(std::size_t{1800} * 1200 * 4, 0.5f);
    std::lock_guard l(ctx.frame->m);
    ctx.frame->frame = std::move(f);
    ctx.frame->serie = 1;
  }
  auto e = abrir_escucha();
  if (!e) {
    std::fprintf(stderr, "%s\n", e.error().c_str());
    return 1;
  }
  // Read before the listener is moved into the server.
  const std::uint16_t puerto = e->puerto();
  // The session name given here must match the quillmere_sesion cookie in both requests.
  lanzar_servidor(std::move(*e), ctx, ConfigServidor{"bench", "<html></html>"});

  const std::string cuerpo = R"({"cmd":"listo"})";
  const std::string listo = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) +
                            "\r\nContent-Type: application/json\r\nCookie: quillmere_sesion=bench\r\n"
                            "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
  const std::string frame = "GET /api/raw14_frame?t=1 HTTP/1.1\r\nCookie: quillmere_sesion=bench\r\n\r\n";

  std::printf("núcleos: %u\n", std::thread::hardware_concurrency());

  constexpr int kClientes = 8;
  constexpr auto kDuracion = std::chrono::seconds(3);
  // Relaxed increments suffice: the total is read after join, which makes all of them visible.
  std::atomic<long> hechas{0};
  const auto t0 = Reloj::now();
  std::vector<std::thread> hilos;
  for (int i = 0; i < kClientes; ++i)
    hilos.emplace_back([&] {
      std::vector<char> buf(65536);
      while (Reloj::now() - t0 < kDuracion)
        if (pedir(puerto, listo, buf) > 0) hechas.fetch_add(1, std::memory_order_relaxed);
    });
  for (auto& h : hilos) h.join();
  // Measured after the joins, so requests that finish past the three seconds count in both the
  // total and the time.
  const double s = std::chrono::duration<double>(Reloj::now() - t0).count();
  std::printf("listo, %d clientes: %.0f peticiones/s   (objetivo: >= 10000)\n", kClientes, hechas / s);

  std::vector<char> buf(1 << 20);
  // One untimed request first, so that first-use costs stay out of the measurement.
  pedir(puerto, frame, buf);
  constexpr int kFrames = 30;
  std::size_t bytes = 0;
  const auto t1 = Reloj::now();
  for (int i = 0; i < kFrames; ++i) bytes += pedir(puerto, frame, buf);
  const double s1 = std::chrono::duration<double>(Reloj::now() - t1).count();
  std::printf("GET /api/raw14_frame 1800x1200 (%.1f MB): %.2f GB/s   (objetivo: >= 1.5)\n",
              bytes / kFrames / 1e6, bytes / s1 / 1e9);
  // _Exit does not flush stdio, so the results must be written out first; it also skips
  // destructors while the server may still be running.
  std::fflush(stdout);
  std::_Exit(0);
}
