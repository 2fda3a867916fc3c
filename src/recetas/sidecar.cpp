/*
 * Finds, reads and writes the recipe file that sits beside a photo. ruta_sidecar derives the path
 * from the photo's path alone; leer_sidecar sorts what it finds there into four states, and
 * receta_de_foto keeps just the recipe. Saving goes from the request value through the strict
 * reader to escribir_sidecar, so nothing is written unless the value is a complete recipe.
 */
#include "recetas/sidecar.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "comun/rutas.hpp"
#include "comun/texto.hpp"
#include "recetas/textos.hpp"

namespace fs = std::filesystem;

namespace quill::recetas {

namespace {

constexpr std::string_view kExtension = ".qmv";
constexpr std::string_view kNombreSuplente = "foto";

}  // namespace

fs::path ruta_sidecar(const fs::path& foto) {
  std::string s = foto.native();
  // Trailing separators and "." components do not name anything.
  for (;;) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    if (s == ".") { s.clear(); break; }
    // "/fotos/a.jpg/./" loses its last slash, then "/.", and leaves "/fotos/a.jpg". "/." would
    // become empty, so it is restored to the root and gives "/foto.qmv".
    if (s.size() >= 2 && s.ends_with("/.")) { s.resize(s.size() - 2); if (s.empty()) s = "/"; continue; }
    break;
  }
  const std::size_t barra = s.rfind('/');
  const std::string ultimo = barra == std::string::npos ? s : s.substr(barra + 1);
  const bool tiene_nombre = !ultimo.empty() && ultimo != "..";
  if (tiene_nombre) {
    // The extension is added, not swapped: a.jpg gives a.jpg.qmv, so a.jpg and a.png keep separate
    // recipes.
    const std::string nombre =
        (es_utf8_valido(ultimo) ? ultimo : std::string(kNombreSuplente)) + std::string(kExtension);
    return fs::path(s.substr(0, barra == std::string::npos ? 0 : barra + 1) + nombre);
  }
  std::string r = s;
  if (!r.empty() && r.back() != '/') r += '/';
  return fs::path(r + std::string(kNombreSuplente) + std::string(kExtension));
}

LecturaSidecar leer_sidecar(const fs::path& ruta) {
  LecturaSidecar l;
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0) {
    // Only "nothing there" is absence; any other failure means a file we cannot read.
    l.estado = (errno == ENOENT || errno == ENOTDIR) ? EstadoSidecar::Ausente : EstadoSidecar::Ilegible;
    return l;
  }
  // The state is still Ausente from the struct's default.
  if (S_ISDIR(st.st_mode)) return l;
  auto bytes = leer_archivo(ruta, kMaxBytesSidecar);
  if (!bytes) {
    l.estado = EstadoSidecar::Ilegible;
    return l;
  }
  // Parse before moving the bytes out; the recipe holds its own strings, so the move does not
  // affect it.
  auto receta = receta_desde_json(*bytes);
  l.bytes = std::move(*bytes);
  if (receta) {
    l.estado = EstadoSidecar::Presente;
    l.receta = std::move(*receta);
  } else {
    l.estado = EstadoSidecar::Roto;
  }
  return l;
}

std::optional<RecetaRevelado> receta_de_foto(const fs::path& foto) {
  return leer_sidecar(ruta_sidecar(foto)).receta;
}

Estado escribir_sidecar(const fs::path& ruta, const RecetaRevelado& r, OpcionesEscritura opciones) {
  auto texto = receta_a_json_legible(r);
  if (!texto) return Error{texto.error()};
  // The two strings are the recipe's only parts without a fixed size. A text of exactly 1048576
  // bytes still passes.
  if (texto->size() > kMaxBytesSidecar) return error(std::string(textos::kSidecarDemasiadoGrande));
  return escribir_archivo_atomico(ruta, *texto, opciones);
}

Resultado<std::string> guardar_sidecar(std::string_view ruta, const Valor* receta) {
  if (ruta.empty()) return error(std::string(textos_rutas::kRutaVacia));
  if (!receta) return error(std::string(textos::kNoSerializable));
  auto r = receta_desde_valor(*receta);
  // The reader's detailed error is dropped here because its wording is not meant for users.
  if (!r) return error(std::string(textos::kNoSerializable));
  const fs::path destino = ruta_sidecar(fs::path(std::string(ruta)));
  if (auto e = escribir_sidecar(destino, *r); !e) return Error{e.error()};
  return std::string(textos::kRecetaGuardada) + ruta_a_texto(destino.filename());
}

}  // namespace quill::recetas
