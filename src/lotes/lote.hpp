// Batches: one style blended into the recipe sidecars of many photos, recorded for one level
// of undo; and the undo itself. Both run under the batch lock of the UltimoLote slot.
#pragma once
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comun/resultado.hpp"
#include "estilos/estilo.hpp"
#include "lotes/ultimo_lote.hpp"

namespace quill::lotes {

// The held batch lock. Taking it fails with "Bloqueo de lote" when an earlier holder ended
// abnormally. Operations consume it and release it when they return.
class CerrojoLote {
 public:
  static Resultado<CerrojoLote> tomar(RanuraUltimoLote& ranura);
  RanuraUltimoLote& ranura() { return *ranura_; }

 private:
  CerrojoLote(RanuraUltimoLote& r, std::unique_lock<std::mutex> l) : ranura_(&r), l_(std::move(l)) {}
  RanuraUltimoLote* ranura_;
  std::unique_lock<std::mutex> l_;
};

// Photo kinds of folder batches: the photo kinds without pef, by extension (ASCII letters
// compared without case; a leading dot does not start an extension).
bool es_foto_de_lote(const std::filesystem::path& nombre);

// Applies the style to the photos in order and gives the count of sidecars written.
// A sidecar that exists but cannot be read is skipped (not counted, not recorded).
// On a write error the sidecars already rewritten are put back and the error's text is
// given; the stored record stays that of the previous batch (or becomes this one when a
// put-back failed). On success this batch's record replaces the stored one.
Resultado<std::size_t> aplicar_rutas_en_lote(CerrojoLote cerrojo, const std::vector<std::filesystem::path>& fotos,
                                             const estilos::EstiloRevelado& estilo, float intensidad);

// The photo files directly in `carpeta` (not recursive, listing order), at intensity 1.
// Error "Error leyendo carpeta: {}" when the folder cannot be listed.
Resultado<std::size_t> aplicar_carpeta_en_lote(CerrojoLote cerrojo, const std::filesystem::path& carpeta,
                                               const estilos::EstiloRevelado& estilo);

// Puts back the stored batch: previous bytes rewritten, created sidecars unlinked. Gives
// the count of entries handled (0: nothing to undo). On a failure the entry that failed and
// those not reached stay stored for a later undo, and the system's text is given.
Resultado<std::size_t> deshacer_lote(CerrojoLote cerrojo);

}  // namespace quill::lotes
