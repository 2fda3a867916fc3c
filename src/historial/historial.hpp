// The edit history store: per photo path, the interface's latest develop state and its named
// versions, kept in one compact JSON file. The store never looks inside either value.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::historial {

inline constexpr const char* kNombreArchivoHistorial = "historial_ediciones.qmvh";
// A history file larger than this is not read (about 50,000 edited photos).
// The writer refuses a save whose file would pass it, so every save that succeeded reads back.
inline constexpr std::uint64_t kMaxBytesHistorial = 256ull << 20;
// The cap in force (kMaxBytesHistorial); tests lower it to reach it with small files.
std::uint64_t max_bytes_historial();
void fijar_max_bytes_historial(std::uint64_t maximo);
// Nesting allowed in the file: above the request's limit plus the two levels of the file,
// so whatever a save accepted reads back.
inline constexpr int kProfundidadHistorial = kProfundidadJsonPeticion + 64;

struct EntradaHistorialEdicion {
  std::string ruta;
  std::uint64_t actualizado_seg = 0;
  Valor estado;     // opaque; null when the save had none
  Valor versiones;  // opaque; an empty array when the save had none
};

// A compact JSON text: a span of the history file's bytes (held by the LecturaHistorial the
// entry came from), or text of its own.
using TextoJson = std::variant<std::string_view, std::string>;
inline std::string_view vista(const TextoJson& t) {
  return std::holds_alternative<std::string>(t) ? std::string_view(std::get<std::string>(t))
                                                : std::get<std::string_view>(t);
}

// An entry as the file holds it: `estado` and `versiones` kept as their compact JSON text
// (object keys sorted), so entries that are not touched are copied, never rebuilt.
struct EntradaGuardada {
  std::string ruta;
  std::uint64_t actualizado_seg = 0;
  TextoJson estado_json = std::string("null");
  TextoJson versiones_json = std::string("[]");
};

// Keyed by the photo path exactly as the request gave it.
using MapaHistorial = std::map<std::string, EntradaGuardada>;

EntradaGuardada guardada_desde(const EntradaHistorialEdicion& e);

// carpeta_quillmere() / "historial_ediciones.qmvh" (the folder is created there).
std::filesystem::path ruta_historial();

struct LecturaHistorial {
  std::shared_ptr<const std::string> bytes;  // the file's content, which the entries point into
  MapaHistorial mapa;
  bool ilegible = false;  // a file is there but could not be read or parsed (mapa is empty)
};

// Missing file: empty map. A top-level name given twice: the later entry wins. Any fault
// (not JSON, not an object, an entry with a missing, repeated or mistyped field, trailing
// bytes, a byte-order mark): empty map, `ilegible` true.
LecturaHistorial leer_archivo_historial(const std::filesystem::path& archivo);
// The entries as the file holds them (compact; keys of `estado`/`versiones` sorted).
std::string historial_a_json(const MapaHistorial& mapa);
// Parses file bytes; the entries point into `texto`, which must outlive the map.
Resultado<MapaHistorial> historial_desde_json(std::string_view texto);

// Operations on the history file `archivo`. Saves and removals of one process are
// serialised; an unreadable file is set aside under a new name before a new one is written.
Estado historial_guardar(const std::filesystem::path& archivo, const std::string& ruta, Valor estado,
                         Valor versiones);
std::optional<EntradaHistorialEdicion> historial_cargar(const std::filesystem::path& archivo,
                                                        const std::string& ruta);
// Whether an entry was removed. With `borrar_qmv` and a non-empty path, also deletes the
// photo's recipe sidecar. Failures of the rewrite and of the deletion are ignored.
bool historial_borrar(const std::filesystem::path& archivo, const std::string& ruta, bool borrar_qmv);
// Photos that moved (from, to): each entry stored under a `from` path moves to its `to` path
// (replacing what was stored there), so a moved photo keeps its history. The file is
// rewritten only when an entry moved. Error: the write's text.
Estado historial_mover_rutas(const std::filesystem::path& archivo,
                             const std::vector<std::pair<std::string, std::string>>& movidas);

}  // namespace quill::historial
