// The loopback HTTP server: the command endpoint, the RAW frame route and the document.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "comun/resultado.hpp"
#include "main/contexto.hpp"

namespace quill {

// A bound, listening TCP socket on 127.0.0.1.
class Escucha {
 public:
  Escucha() = default;
  explicit Escucha(int fd, std::uint16_t puerto) : fd_(fd), puerto_(puerto) {}
  Escucha(Escucha&& o) noexcept : fd_(o.fd_), puerto_(o.puerto_) { o.fd_ = -1; }
  Escucha& operator=(Escucha&& o) noexcept;
  ~Escucha();
  int fd() const { return fd_; }
  std::uint16_t puerto() const { return puerto_; }

 private:
  int fd_ = -1;
  std::uint16_t puerto_ = 0;
};

// Binds 127.0.0.1, first on the port remembered in `archivo_puerto` (when given and
// readable), else on a port the OS chooses; remembers the port used. Backlog 128.
Resultado<Escucha> abrir_escucha(const std::filesystem::path& archivo_puerto = {});

// The launch token: QUILLMERE_TOKEN when set and not empty, else 32 random hex digits.
std::string token_de_lanzamiento();

struct ConfigServidor {
  std::string token;            // required as cookie quillmere_sesion or query parameter k
  std::string_view documento;   // the interface document, served by reference
  // Time a client may take to send its request head, counted again from its first byte;
  // past it the connection is closed without a reply.
  int espera_cabeza_ms = 10'000;
};

// The accept loop; never returns. One poller accepts connections and gathers their request
// heads; each complete request is served by one of at most 64 worker threads (the rest wait
// in line for a free one).
[[noreturn]] void bucle_aceptar(Escucha escucha, ContextoComandos ctx, ConfigServidor config);

// Starts bucle_aceptar on the thread "druvo-servidor-local". False when it could not start.
bool lanzar_servidor(Escucha escucha, ContextoComandos ctx, ConfigServidor config);

}  // namespace quill
