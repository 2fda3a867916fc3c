// For fuzz targets whose reader takes a path: the input written to a file of its own in a
// folder of this process, so the reader meets the bytes the way it meets a user's file.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quill::fuzz {

// The folder (created once per process, under the system's temporary folder).
inline const std::filesystem::path& carpeta_fuzz() {
  static const std::filesystem::path c = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("quill-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("quill-fuzz-" + std::to_string(::getpid())), ec);
    });
    return p;
  }();
  return c;
}

// Writes the input to `nombre` inside carpeta_fuzz() and gives its path.
inline std::filesystem::path escribir_entrada(const std::string& nombre, const std::uint8_t* datos, std::size_t largo) {
  const std::filesystem::path ruta = carpeta_fuzz() / nombre;
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (std::size_t hecho = 0; hecho < largo;) {
    const ssize_t n = ::write(fd, datos + hecho, largo - hecho);
    if (n <= 0) std::abort();
    hecho += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ruta;
}

}  // namespace quill::fuzz
