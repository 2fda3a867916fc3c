// The assistant's API key: kept in the user's keyring when one answers, otherwise in memory
// for this run of the program only. Nothing here writes the key to a file or a log.
#pragma once
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quill::asistente {

// The keyring behind the store (the real one, or a fake in tests).
struct Llavero {
  std::function<bool(std::string_view)> guardar;            // false: no keyring
  std::function<std::optional<std::string>()> leer;          // nullopt: no keyring
};

struct EstadoClave {
  std::string clave;
  bool protegida = false;  // true: the keyring holds it
};

class AlmacenClaveIA {
 public:
  explicit AlmacenClaveIA(Llavero llavero) : llavero_(std::move(llavero)) {}

  // Stores the key (an empty text clears it) in the keyring; without one the key is kept in
  // memory and `protegida` is false.
  EstadoClave guardar(std::string clave);
  // The key kept for this session when there is one, else the keyring's ("" when none).
  EstadoClave leer();

 private:
  Llavero llavero_;
  std::mutex m_;
  std::optional<std::string> sesion_;
};

// The program's one store, on the user's keyring.
AlmacenClaveIA& almacen_clave_ia();

// QUILLMERE_IA_SOLO_LOCAL=1: the page sends provider requests to loopback addresses only.
bool ia_solo_local();

}  // namespace quill::asistente
