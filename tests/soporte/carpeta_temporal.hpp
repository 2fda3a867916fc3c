// Test helpers: a temporary folder removed at the end, and whole-file reads and writes.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace quill::prueba {

class CarpetaTemporal {
 public:
  explicit CarpetaTemporal(std::string_view prefijo = "quill-revelado") {
    std::random_device rd;
    ruta_ = std::filesystem::temp_directory_path() /
            (std::string(prefijo) + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(ruta_);
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  const std::filesystem::path& operator*() const { return ruta_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return ruta_ / p; }

 private:
  std::filesystem::path ruta_;
};

inline void escribir_archivo(const std::filesystem::path& p, std::string_view s) {
  std::ofstream f(p, std::ios::binary);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
}

inline std::string leer_archivo_entero(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::size_t contar_entradas(const std::filesystem::path& carpeta) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(carpeta), std::filesystem::directory_iterator()));
}

}  // namespace quill::prueba
