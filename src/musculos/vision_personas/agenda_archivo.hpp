// Where the people agenda lives, loading it, and saving a person into it (add or merge).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comun/resultado.hpp"
#include "musculos/vision_personas/agenda.hpp"

namespace quill::vision {

// An agenda file larger than this is not read (a real one holds a few hundred bytes a person).
inline constexpr std::uint64_t kMaxBytesAgenda = 32ull * 1024 * 1024;

// `raiz` / kArchivoAgenda when raiz names an existing folder; otherwise the agenda beside the
// program (the per-user data folder's Quillmere folder).
std::filesystem::path ruta_agenda(const std::optional<std::string>& raiz);

// Never fails: a missing, unreadable or invalid file gives the empty agenda, silently.
AgendaPersonas cargar_agenda(const std::optional<std::string>& raiz);

// One save request: texts as they arrived (trimmed here) and the face signature.
struct DatosPersona {
  std::string nombre, apodo, contacto, ruta;
  std::vector<float> embedding;
};

// Adds the person or merges into the first one whose name matches ignoring ASCII case. Pure:
// `ms_ahora` is the clock for a new id ("per_" + ms, the next free millisecond when taken).
// Error: empty name, or an embedding that is not finite.
Estado fusionar_persona(AgendaPersonas& agenda, const DatosPersona& datos, std::uint64_t ms_ahora);

// Milliseconds since 1970 from the system clock (1 before 1970).
std::uint64_t ms_desde_1970();

// Reads the agenda of `raiz`, merges, writes it whole (atomically; a new file is 0600) and
// returns it. A file that exists but cannot be read or parsed is refused and left untouched.
// Saves to one file are serialised within the process.
Resultado<AgendaPersonas> agenda_guardar_persona(
    const std::optional<std::string>& raiz, const DatosPersona& datos,
    const std::function<std::uint64_t()>& reloj_ms = ms_desde_1970);

// Photos moved (from, to, exact paths) take their new paths in every person's `fotos`; a new
// path already listed is not repeated. The agenda file `archivo` is rewritten as a save writes
// it, and only when a listed photo moved; a missing file or one that does not read is left
// untouched. Error: "Error guardando agenda: {}".
Estado agenda_mover_fotos(const std::filesystem::path& archivo,
                          const std::vector<std::pair<std::string, std::string>>& movidas);

}  // namespace quill::vision
