// Carrying out a reorganisation plan and undoing the last one. The undo manifest
// ".quillmere_move_undo.json" in the root is written before the first move and rewritten
// with the moves performed; moves never replace a file, never leave the root, never copy.
// Both end by re-keying the moved records (catalog, edit history, the root's people agenda) and
// indexing the root once, all under the root's lock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archivista/plan.hpp"
#include "archivista/resumen.hpp"
#include "comun/resultado.hpp"

namespace quill::archivista {

inline constexpr std::string_view kNombreManifiesto = ".quillmere_move_undo.json";
inline constexpr std::uint64_t kMaxBytesManifiesto = 512ull << 20;

struct ManifiestoUndo {
  std::uint64_t fecha_seg = 0;
  std::vector<MovimientoPlan> movimientos;  // performed moves, in the order performed
};

// Pretty JSON, keys in field order.
std::string manifiesto_a_json(const ManifiestoUndo& m);
// Error: the reader's message naming the field or "struct ManifiestoUndo"/"struct MovimientoPlan".
Resultado<ManifiestoUndo> manifiesto_desde_json(std::string_view texto);

// Moves done (or moved back), and the summary of the re-index that followed: its error when
// the re-index failed after the moves.
struct OrdenHecha {
  std::uint64_t cuenta = 0;
  Resultado<ResumenArchivista> resumen = Error{};
};

// Plans afresh and moves each photo (with its sidecar) to its destination, or to the first
// free clash name ("IMG_0001_1.jpg") for photo and sidecar both. A missing or linked origin,
// a rename refused by the system or one across file systems skips the move. Errors: the
// planner's, "No se pudo escribir el registro para deshacer: {}" (nothing moved), the
// system's text of a folder that could not be created (the moves before it stay, recorded).
// `historial`: the edit history file whose entries follow the moved photos.
Resultado<OrdenHecha> archivista_ejecutar_orden(const std::string& raiz, const std::string& estrategia,
                                               const std::filesystem::path& historial);

// Moves back, last first, every recorded photo whose destination still holds it and whose
// origin is free; the manifest keeps the entries that could not be restored and is deleted
// when none is left. Errors: "No hay reorganización reciente para deshacer", the reader's.
Resultado<OrdenHecha> archivista_deshacer_orden(const std::string& raiz, const std::filesystem::path& historial);

}  // namespace quill::archivista
