#include "historial/historial.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "comun/archivo.hpp"
#include "comun/reloj.hpp"
#include "historial/escaner.hpp"
#include "historial/textos.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/carpetas.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::historial {

namespace {

// Read-modify-write of the history file by overlapping connection threads.
std::mutex g_historial_m;
std::atomic<std::uint64_t> g_max_bytes{kMaxBytesHistorial};

std::string dump(const Valor& v) { return serializar_compacto(v); }

// A span in the writer's form is kept; any other is rebuilt (keys sorted, last repeat wins).
Resultado<TextoJson> forma_escrita(std::string_view span, bool canonico) {
  if (canonico) return TextoJson(span);
  auto v = parsear_valor(span, kProfundidadHistorial);
  if (!v) return Error{v.error()};
  return TextoJson(dump(*v));
}

// Moves an unreadable history file to a fresh name beside it, never over another file.
Estado apartar(const fs::path& archivo) {
  return plataforma::apartar_archivo(archivo, archivo.native() + ".ilegible-" + std::to_string(segundos_desde_1970()));
}


}  // namespace

fs::path ruta_historial() { return plataforma::carpeta_quillmere() / kNombreArchivoHistorial; }

EntradaGuardada guardada_desde(const EntradaHistorialEdicion& e) {
  return EntradaGuardada{e.ruta, e.actualizado_seg, dump(e.estado), dump(e.versiones)};
}

Resultado<MapaHistorial> historial_desde_json(std::string_view texto) {
  auto entradas = escanear_historial(texto, kProfundidadHistorial);
  if (!entradas) return Error{entradas.error()};
  MapaHistorial mapa;
  for (EntradaEscaneada& e : *entradas) {
    auto estado = forma_escrita(e.estado, e.estado_canonico);
    if (!estado) return Error{estado.error()};
    auto versiones = forma_escrita(e.versiones, e.versiones_canonico);
    if (!versiones) return Error{versiones.error()};
    mapa.insert_or_assign(std::move(e.clave), EntradaGuardada{std::move(e.ruta), e.actualizado_seg,
                                                              std::move(*estado), std::move(*versiones)});
  }
  return mapa;
}

namespace {

// The bytes this process last wrote to a history file and the map they hold. When the file
// still holds exactly those bytes, the next operation takes the map from here instead of
// scanning the whole text again (a byte comparison is far cheaper than a scan).
struct UltimaEscritura {
  fs::path archivo;
  std::shared_ptr<const std::string> bytes;
  LecturaHistorial lectura;
};
std::optional<UltimaEscritura> g_ultima;  // guarded by g_historial_m

LecturaHistorial interpretar(std::shared_ptr<const std::string> bytes) {
  LecturaHistorial l;
  l.bytes = std::move(bytes);
  auto mapa = historial_desde_json(*l.bytes);
  if (!mapa) {
    l.ilegible = true;
    return l;
  }
  l.mapa = std::move(*mapa);
  return l;
}

// Reads the file; a file missing gives the empty map, one that cannot be read or parsed is
// unreadable (empty map, set aside before the next write).
LecturaHistorial cargar(const fs::path& archivo, bool usar_ultima) {
  LecturaHistorial l;
  struct stat st {};
  if (::stat(archivo.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return l;
  auto bytes = leer_archivo(archivo, max_bytes_historial());
  if (!bytes) {
    l.ilegible = true;
    return l;
  }
  if (usar_ultima && g_ultima && g_ultima->archivo == archivo && *g_ultima->bytes == *bytes) return g_ultima->lectura;
  return interpretar(std::make_shared<const std::string>(std::move(*bytes)));
}

// Writes the map, setting an unreadable file aside first so its entries are not lost. A map
// the reader would refuse is not written: the file stays as it was.
Estado escribir_y_recordar(const fs::path& archivo, LecturaHistorial l) {
  auto texto = std::make_shared<const std::string>(historial_a_json(l.mapa));
  if (texto->size() > max_bytes_historial()) return error(std::string(textos::kHistorialDemasiadoGrande));
  if (l.ilegible) {
    if (Estado a = apartar(archivo); !a) {
      g_ultima.reset();
      return a;
    }
    l.ilegible = false;
  }
  Estado r = escribir_archivo_atomico(archivo, *texto);
  if (r)
    g_ultima = UltimaEscritura{archivo, std::move(texto), std::move(l)};
  else
    g_ultima.reset();
  return r;
}

}  // namespace

std::uint64_t max_bytes_historial() { return g_max_bytes.load(std::memory_order_relaxed); }
void fijar_max_bytes_historial(std::uint64_t maximo) { g_max_bytes.store(maximo, std::memory_order_relaxed); }

LecturaHistorial leer_archivo_historial(const fs::path& archivo) {
  std::lock_guard l(g_historial_m);
  return cargar(archivo, false);
}

std::string historial_a_json(const MapaHistorial& mapa) {
  std::size_t total = 2;
  for (const auto& [clave, e] : mapa)
    total += 2 * clave.size() + vista(e.estado_json).size() + vista(e.versiones_json).size() + 64;
  std::string s;
  s.reserve(total);
  s += '{';
  bool primero = true;
  for (const auto& [clave, e] : mapa) {
    if (!primero) s += ',';
    primero = false;
    s += dump(Valor(clave));
    s += ":{\"ruta\":";
    s += dump(Valor(e.ruta));
    s += ",\"actualizado_seg\":";
    s += std::to_string(e.actualizado_seg);
    s += ",\"estado\":";
    s += vista(e.estado_json);
    s += ",\"versiones\":";
    s += vista(e.versiones_json);
    s += '}';
  }
  s += '}';
  return s;
}

Estado historial_guardar(const fs::path& archivo, const std::string& ruta, Valor estado, Valor versiones) {
  if (ruta.empty()) return exito();
  std::lock_guard l(g_historial_m);
  LecturaHistorial h = cargar(archivo, true);
  h.mapa.insert_or_assign(ruta, EntradaGuardada{ruta, segundos_desde_1970(), dump(estado), dump(versiones)});
  return escribir_y_recordar(archivo, std::move(h));
}

std::optional<EntradaHistorialEdicion> historial_cargar(const fs::path& archivo, const std::string& ruta) {
  if (ruta.empty()) return std::nullopt;
  std::lock_guard l(g_historial_m);
  LecturaHistorial h = cargar(archivo, true);
  auto it = h.mapa.find(ruta);
  if (it == h.mapa.end()) return std::nullopt;
  auto estado = parsear_valor(vista(it->second.estado_json), kProfundidadHistorial);
  auto versiones = parsear_valor(vista(it->second.versiones_json), kProfundidadHistorial);
  if (!estado || !versiones) return std::nullopt;  // cannot happen: the scanner validated them
  return EntradaHistorialEdicion{it->second.ruta, it->second.actualizado_seg, std::move(*estado), std::move(*versiones)};
}

bool historial_borrar(const fs::path& archivo, const std::string& ruta, bool borrar_qmv) {
  bool borrado = false;
  {
    std::lock_guard l(g_historial_m);
    LecturaHistorial h = cargar(archivo, true);
    borrado = h.mapa.erase(ruta) > 0;
    (void)escribir_y_recordar(archivo, std::move(h));
  }
  if (borrar_qmv && !ruta.empty()) {
    const fs::path sidecar = recetas::ruta_sidecar(fs::path(ruta));
    struct stat st {};
    if (::lstat(sidecar.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) (void)::unlink(sidecar.c_str());
  }
  return borrado;
}

Estado historial_mover_rutas(const fs::path& archivo,
                             const std::vector<std::pair<std::string, std::string>>& movidas) {
  std::lock_guard l(g_historial_m);
  LecturaHistorial h = cargar(archivo, true);
  if (h.ilegible) return exito();  // nothing can be re-keyed in a file that does not read
  bool cambio = false;
  for (const auto& [desde, hasta] : movidas) {
    if (desde == hasta) continue;
    auto nodo = h.mapa.extract(desde);
    if (nodo.empty()) continue;
    nodo.mapped().ruta = hasta;
    h.mapa.insert_or_assign(hasta, std::move(nodo.mapped()));
    cambio = true;
  }
  if (!cambio) return exito();
  return escribir_y_recordar(archivo, std::move(h));
}

}  // namespace quill::historial
