// Test helpers: a temporary folder removed at the end, and whole-file reads and writes.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quill::prueba {

class CarpetaTemporal {
 public:
  // mkdtemp creates the folder itself, so two tests never share one.
  explicit CarpetaTemporal(std::string_view prefijo = "quill-revelado") {
    std::string plantilla = (std::filesystem::temp_directory_path() / (std::string(prefijo) + "-XXXXXX")).string();
    // mkdtemp replaces the final XXXXXX in place, so it needs a writable buffer, and plantilla
    // holds the real name afterwards. If it fails, the throw leaves no object, so the destructor
    // does not run.
    if (!::mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp " + plantilla);
    ruta_ = plantilla;
  }
  ~CarpetaTemporal() {
    // The error_code overloads keep the destructor from throwing on a file-system error. Owner
    // permissions come back first, because a test may have removed them and the folder's entries
    // could not then be deleted.
    std::error_code ec;
    std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta_, ec);
  }
  // A copy would delete the same folder a second time, perhaps while the other object still uses
  // it.
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  const std::filesystem::path& operator*() const { return ruta_; }
  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return ruta_ / p; }

 private:
  std::filesystem::path ruta_;
};

inline void escribir_archivo(const std::filesystem::path& p, std::string_view s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(s.data(), static_cast<std::streamsize>(s.size()));
  if (!f) throw std::runtime_error("no se pudo escribir " + p.string());
}

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string leer_archivo_entero(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Counts direct entries only: a subfolder is one, whatever it holds. Throws if the folder cannot
// be opened.
inline std::size_t contar_entradas(const std::filesystem::path& carpeta) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(carpeta), std::filesystem::directory_iterator()));
}

}  // namespace quill::prueba
