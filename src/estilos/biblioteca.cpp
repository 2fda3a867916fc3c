/*
 * Keeps styles as files in one folder and holds no cache, so each lookup or save lists the folder
 * again. Listing collects matching file names, reads and parses each one, and orders the survivors
 * by lower-cased style name. Saving turns the request value into a recipe, builds and serialises
 * the style, writes it, and returns a fresh listing. Reading skips bad files silently, whereas
 * saving reports the first failure.
 */
#include "estilos/biblioteca.hpp"

#include <algorithm>

#include "comun/archivo.hpp"
#include "comun/texto.hpp"
#include "estilos/textos.hpp"
#include "plataforma/carpetas.hpp"

namespace fs = std::filesystem;

namespace quill::estilos {

namespace {

constexpr const char* kNombreCarpeta = "Quillmere_Estilos";
constexpr std::string_view kCategoriaUsuario = "Usuario";

// The text after the last '.', where a leading dot does not count; empty when none.
std::string_view extension(std::string_view nombre) {
  // "a.b.qmvstyle" gives "qmvstyle"; ".qmvstyle" has its only dot at position 0 and gives nothing.
  const std::size_t p = nombre.rfind('.');
  if (p == std::string_view::npos || p == 0) return {};
  return nombre.substr(p + 1);
}

}  // namespace

fs::path carpeta_estilos() { return plataforma::carpeta_junto_al_programa(kNombreCarpeta); }

std::vector<EstiloRevelado> listar_estilos(const fs::path& carpeta) {
  std::vector<std::string> nombres;
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec), fin;
  if (ec) return {};
  for (; it != fin; it.increment(ec)) {
    // An error partway through ends the scan but keeps the names already collected.
    if (ec) break;
    const std::string nombre = it->path().filename().native();
    const std::string_view ext = extension(nombre);
    if (ext == kExtensionEstilo) nombres.push_back(nombre);
  }
  // Directory order is unspecified, so this sort is what makes the order of equal style names
  // repeatable.
  std::sort(nombres.begin(), nombres.end());

  struct Leido {
    std::string clave;  // lower-cased name
    EstiloRevelado estilo;
  };
  std::vector<Leido> leidos;
  leidos.reserve(nombres.size());
  for (const std::string& n : nombres) {
    auto bytes = leer_archivo(carpeta / n, kMaxBytesEstilo);
    if (!bytes) continue;
    auto e = estilo_desde_json(*bytes);
    if (!e) continue;
    // The key is computed once per style, so the sort's comparisons don't repeat the Unicode
    // mapping. It comes from the name inside the file, not the file name.
    std::string clave = a_minusculas(e->nombre);
    leidos.push_back({std::move(clave), std::move(*e)});
  }
  // Must be stable: styles with equal keys keep the file-name order set above.
  std::stable_sort(leidos.begin(), leidos.end(), [](const Leido& a, const Leido& b) { return a.clave < b.clave; });
  std::vector<EstiloRevelado> r;
  r.reserve(leidos.size());
  for (auto& l : leidos) r.push_back(std::move(l.estilo));
  return r;
}

std::vector<EstiloRevelado> listar_estilos() { return listar_estilos(carpeta_estilos()); }

std::optional<EstiloRevelado> buscar_estilo(const fs::path& carpeta, std::string_view nombre) {
  // The list is a temporary that lives until the loop ends, so the match can be moved out of it.
  for (auto& e : listar_estilos(carpeta))
    if (e.nombre == nombre) return std::move(e);
  return std::nullopt;
}

std::optional<EstiloRevelado> buscar_estilo(std::string_view nombre) {
  return buscar_estilo(carpeta_estilos(), nombre);
}

Resultado<EstiloGuardado> guardar_estilo(const fs::path& carpeta, const std::string& nombre, bool relativo,
                                         bool iso_param, const Valor* receta) {
  // The recipe is checked before the name, so a request with both wrong reports invalid data.
  if (!receta) return error(std::string(textos::kDatosInvalidos));
  auto r = recetas::receta_desde_valor(*receta);
  if (!r) return error(std::string(textos::kDatosInvalidos));
  // An empty name gives ".qmvstyle", a hidden file the listing never shows.
  if (nombre.empty()) return error(std::string(textos::kNombreVacio));

  EstiloRevelado e = estilo_desde_receta(nombre, std::string(kCategoriaUsuario), std::move(*r));
  e.modo_exposicion = relativo ? ModoExposicion::Relativo : ModoExposicion::Absoluto;
  e.adaptacion_iso_parametrica = iso_param;
  auto texto = escribir_estilo_legible(e);
  // Serialising comes before any disk work, so a recipe that can't be written creates neither
  // folder nor file.
  if (!texto) return Error{texto.error()};

  std::error_code ec;
  fs::create_directories(carpeta, ec);
  if (ec) return error(ec.message());
  if (auto w = escribir_archivo_atomico(carpeta / nombre_archivo_estilo(nombre), *texto); !w)
    return Error{w.error()};

  EstiloGuardado g;
  g.msg = std::string(textos::kGuardadoAntes) + nombre + std::string(textos::kGuardadoDespues);
  // Read back from disk, so the saved style appears in its sorted place along with whatever else
  // the folder now holds.
  g.estilos = listar_estilos(carpeta);
  return g;
}

}  // namespace quill::estilos
