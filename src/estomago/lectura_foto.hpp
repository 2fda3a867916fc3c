// A photo file read whole into memory. Large files are read in parallel chunks into memory
// backed by huge pages where the system allows it: the page faults of a fresh 25 MB buffer,
// not the copy, are what a plain read spends its time on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "comun/resultado.hpp"

namespace quill::estomago {

class BytesArchivo {
 public:
  BytesArchivo() = default;
  BytesArchivo(BytesArchivo&& o) noexcept;
  BytesArchivo& operator=(BytesArchivo&& o) noexcept;
  BytesArchivo(const BytesArchivo&) = delete;
  BytesArchivo& operator=(const BytesArchivo&) = delete;
  ~BytesArchivo();

  std::string_view vista() const { return mapa_ ? std::string_view(static_cast<const char*>(mapa_), tamano_) : std::string_view(copia_); }
  std::size_t size() const { return vista().size(); }

 private:
  friend Resultado<BytesArchivo> leer_foto(const std::filesystem::path&, std::uint64_t);
  void liberar();

  void* mapa_ = nullptr;
  std::size_t reservado_ = 0;
  std::size_t tamano_ = 0;
  std::string copia_;  // files that are not regular (or too small to map)
};

// Reads the whole file; refuses one larger than `maximo`. Error: the system's text.
Resultado<BytesArchivo> leer_foto(const std::filesystem::path& ruta, std::uint64_t maximo);

}  // namespace quill::estomago
