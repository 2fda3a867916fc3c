/*
 * Exercises the connectivity probe against loopback sockets, so no test needs a network. Escucha
 * provides the three situations a connection can meet: a listener that answers, a port already
 * closed, and a listener whose queue is full. intentar_conexion is checked first for its outcome
 * on each, then lanzar_sonda_red and sondear_conectividad for the value they store: 1 for online,
 * 2 for offline. Those two take their endpoint from the environment variable named by
 * kAjusteSondaRed, so it must be set before each call.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "propiocepcion/sonda_red.hpp"

namespace {

using quill::DesenlaceSonda;
using quill::intentar_conexion;
using namespace std::chrono_literals;

// A listener on 127.0.0.1 with the given backlog; closes its sockets on exit.
struct Escucha {
  int fd = -1;
  std::uint16_t puerto = 0;
  std::vector<int> clientes;
  explicit Escucha(int backlog) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the kernel to pick a free one. The
    // number is only known after bind, hence the getsockname call below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, backlog);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    puerto = ntohs(a.sin_port);
  }
  ~Escucha() {
    for (int c : clientes) ::close(c);
    if (fd >= 0) ::close(fd);
  }
  std::string extremo() const { return "127.0.0.1:" + std::to_string(puerto); }
  // Fills the accept queue (never accepted): further handshakes get no answer.
  void llenar_cola() {
    // Eight attempts are more than a queue made with backlog 0 can hold, so a later connection
    // gets no answer and runs into its time limit.
    for (int i = 0; i < 8; ++i) {
      // Non-blocking, so connect returns at once with the handshake pending. A blocking socket
      // would hang the test here as soon as the queue was full.
      int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(puerto);
      ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      // The sockets stay open until the destructor, since closing them now would abandon the
      // pending attempts.
      clientes.push_back(c);
    }
    // Gives the kernel time to settle the handshakes before the test connects.
    std::this_thread::sleep_for(50ms);
  }
};

// A port nobody listens on: bound and closed again.
std::string extremo_cerrado() {
  Escucha e(1);
  // The text is built before e is destroyed, so by the time the caller receives it the port has
  // been closed and a connection is refused.
  return e.extremo();
}

TEST(SondaRed, ConectaRechazaYAgota) {
  Escucha abierta(16);
  EXPECT_EQ(intentar_conexion(abierta.extremo(), 800ms), DesenlaceSonda::Conectado);

  EXPECT_EQ(intentar_conexion(extremo_cerrado(), 800ms), DesenlaceSonda::Rechazado);

  Escucha llena(0);
  llena.llenar_cola();
  EXPECT_EQ(intentar_conexion(llena.extremo(), 300ms), DesenlaceSonda::Agotado);
}

TEST(SondaRed, ExtremosInvalidosNoSeResuelven) {
  // Each entry breaks one rule: a missing or empty port, a port outside 1 to 65535, trailing
  // characters, IPv6 without proper brackets, or a host name in place of a numeric address.
  for (const char* e : {"", "127.0.0.1", "localhost:443", "1.1.1.1:", "1.1.1.1:0", "1.1.1.1:65536",
                        "1.1.1.1:44x", "::1:443", "[::1]", "[::1]x443", "ejemplo.org:443"})
    EXPECT_EQ(intentar_conexion(e, 100ms), DesenlaceSonda::Invalido) << e;
}

TEST(SondaRed, Ipv6EntreCorchetes) {
  // Either the machine has IPv6 loopback (refused, nobody listens on port 9) or it has none;
  // never a malformed address.
  EXPECT_NE(intentar_conexion("[::1]:9", 300ms), DesenlaceSonda::Invalido);
}

TEST(SondaRed, ExtremoPorDefectoEsNumericoEnElPuerto443) {
  const char* previo = std::getenv(quill::kAjusteSondaRed);
  // Copied into a string because the pointer from getenv may stop being valid once the variable is
  // changed.
  const std::string guardado = previo ? previo : "";
  ::unsetenv(quill::kAjusteSondaRed);
  EXPECT_EQ(quill::extremo_sonda_red(), "1.1.1.1:443");  // only read here, never dialled
  if (previo) ::setenv(quill::kAjusteSondaRed, guardado.c_str(), 1);
}

TEST(SondaRed, HiloEscribeElByteUnaVez) {
  Escucha abierta(16);
  ::setenv(quill::kAjusteSondaRed, abierta.extremo().c_str(), 1);
  // Shared ownership lets the probe thread keep the value alive independently of this test.
  auto en_linea = std::make_shared<quill::Conectividad>(0);
  ASSERT_TRUE(quill::lanzar_sonda_red(en_linea));
  // Waits up to 3 seconds (300 turns of 10 ms) for the thread to report. The variable is changed
  // again further down, so the thread should have finished with it by then.
  for (int i = 0; i < 300 && en_linea->load() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(en_linea->load(), 1);

  ::setenv(quill::kAjusteSondaRed, "no es una dirección", 1);
  quill::Conectividad invalido(0);
  quill::sondear_conectividad(invalido);  // offline at once
  EXPECT_EQ(invalido.load(), 2);

  ::setenv(quill::kAjusteSondaRed, extremo_cerrado().c_str(), 1);
  // Called directly, sondear_conectividad has stored its result by the time it returns, so no
  // waiting is needed. A refused connection ends as 2, just like an unusable address.
  quill::Conectividad cerrado(0);
  quill::sondear_conectividad(cerrado);
  EXPECT_EQ(cerrado.load(), 2);
  ::setenv(quill::kAjusteSondaRed, "127.0.0.1:9", 1);
}

}  // namespace
