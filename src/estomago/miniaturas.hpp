// Thumbnails of the archive's gallery: a JPEG that fits 96 x 96, as a data URL, with the
// process-wide cache of the last 300 made (first in, first out).
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "comun/resultado.hpp"

namespace quill::estomago {

inline constexpr std::size_t kMaxMiniaturas = 300;
inline constexpr std::uint32_t kLadoMiniatura = 96;
inline constexpr int kCalidadMiniatura = 72;

struct Tamano {
  std::uint32_t ancho = 0, alto = 0;
  bool operator==(const Tamano&) const = default;
};

// The size that fits kLadoMiniatura on each side (enlarging small pictures), halves rounded
// away from zero, at least 1.
Tamano encajar_miniatura(std::uint32_t ancho, std::uint32_t alto);

class CacheMiniaturas {
 public:
  std::optional<std::string> buscar(const std::string& clave);
  // Stores, evicting the oldest stored path once kMaxMiniaturas are held.
  void guardar(const std::string& clave, std::string data_url);
  std::size_t entradas_lista();
  std::size_t entradas_mapa();

 private:
  // Removes and returns the oldest path of the list; called locked, with the list full.
  std::string sacar_ruta_mas_antigua();

  std::mutex m_;
  std::unordered_map<std::string, std::string> mapa_;
  std::deque<std::string> orden_;
};

CacheMiniaturas& cache_miniaturas();

// The thumbnail without the cache. Error: the Spanish text.
Resultado<std::string> hacer_miniatura(const std::filesystem::path& ruta);

// Through the process-wide cache. Failures are not cached.
Resultado<std::string> archivista_miniatura(const std::filesystem::path& ruta);

}  // namespace quill::estomago
