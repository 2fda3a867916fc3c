/*
 * Derives a photo's kind, format label and display name from the text of its path. The queries all
 * rest on isolating the last path component; the extension is cut from that, and the kind tests
 * look up a lower-cased copy in two fixed tables. A path without an extension matches no kind,
 * while the label and the name fall back to fixed texts.
 */
#include "estomago/tipos_foto.hpp"

#include <array>

#include "comun/texto.hpp"
#include "estomago/textos.hpp"

namespace quill::estomago {

namespace {

constexpr std::array<std::string_view, 9> kRaw{"dng", "nef", "cr2", "cr3", "arw",
                                               "raf", "orf", "rw2", "pef"};
constexpr std::array<std::string_view, 6> kOtras{"jpg", "jpeg", "png", "tif", "tiff", "webp"};

template <std::size_t N>
bool en_tabla(const std::array<std::string_view, N>& tabla, std::string_view ext) {
  for (std::string_view e : tabla)
    if (e == ext) return true;
  return false;
}

std::optional<std::string> extension_minuscula(const std::filesystem::path& ruta) {
  auto ext = extension_de(ruta);
  // A name ending in '.' has an empty extension, which counts as none for the kind tests.
  if (!ext || ext->empty()) return std::nullopt;
  return ascii_minusculas(std::move(*ext));
}

}  // namespace

std::optional<std::string> nombre_archivo(const std::filesystem::path& ruta) {
  std::string s = ruta.native();
  // Trailing slashes and "/." can alternate, so stripping repeats until neither is left: "a/b/./"
  // becomes "a/b/." and then "a/b".
  for (;;) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s == ".") return std::nullopt;
    if (s.size() >= 2 && s.ends_with("/.")) {
      s.resize(s.size() - 2);
      if (s.empty()) return std::nullopt;
      continue;
    }
    break;
  }
  const std::size_t barra = s.rfind('/');
  std::string ultimo = barra == std::string::npos ? s : s.substr(barra + 1);
  // The slash loop keeps at least one character, so the root is still "/" here and its last
  // component is empty.
  if (ultimo.empty() || ultimo == "..") return std::nullopt;
  return ultimo;
}

std::optional<std::string> extension_de(const std::filesystem::path& ruta) {
  const auto nombre = nombre_archivo(ruta);
  if (!nombre) return std::nullopt;
  const std::size_t punto = nombre->rfind('.');
  if (punto == std::string::npos || punto == 0) return std::nullopt;
  std::string ext = nombre->substr(punto + 1);
  // File names are raw bytes; refusing invalid UTF-8 here keeps it out of the format label.
  if (!es_utf8_valido(ext)) return std::nullopt;
  return ext;
}

bool es_archivo_raw(const std::filesystem::path& ruta) {
  const auto ext = extension_minuscula(ruta);
  return ext && en_tabla(kRaw, *ext);
}

bool es_foto_soportada(const std::filesystem::path& ruta) {
  const auto ext = extension_minuscula(ruta);
  return ext && (en_tabla(kRaw, *ext) || en_tabla(kOtras, *ext));
}

std::string formato_de(const std::filesystem::path& ruta) {
  auto ext = extension_de(ruta);
  if (!ext) return std::string(textos::kFormatoSinExtension);
  return ascii_mayusculas(*ext);
}

std::string nombre_de(const std::filesystem::path& ruta) {
  auto nombre = nombre_archivo(ruta);
  if (!nombre || !es_utf8_valido(*nombre)) return std::string(textos::kNombreSuplente);
  return *nombre;
}

}  // namespace quill::estomago
