// The archive summary sent under `resumen`, burst grouping, and the totals over a record list.
// Pure.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archivista/catalogo.hpp"
#include "comun/json.hpp"

namespace quill::archivista {

struct ResumenArchivista {
  std::string raiz;
  std::vector<RegistroArchivo> registros;
  std::uint64_t total_archivos = 0;
  std::uint64_t total_raw = 0;
  std::uint64_t total_editados = 0;  // not RAW, or RAW with a sidecar
  std::uint64_t total_con_qmv = 0;
  std::uint64_t total_entregados = 0;
  std::uint64_t grupos_genealogicos = 0;  // distinct normalised stems
  std::uint64_t posibles_duplicados = 0;  // per non-zero dhash held n >= 2 times, n - 1
  float tiempo_ms = 0;
};

// Bursts: a record with a non-zero hash seeds a group of the next 24 records not grouped yet
// whose hash is non-zero, whose stem differs from the seed's and whose hash differs from the
// seed's in at most 7 bits. The highest `foco_score` of a group of 2 or more (the latest of
// equals) gets `es_mejor_rafaga`.
inline constexpr std::size_t kVentanaRafaga = 24;
inline constexpr int kBitsRafaga = 7;
void marcar_rafagas(std::vector<RegistroArchivo>& registros);

ResumenArchivista totales_archivista(std::string raiz, std::vector<RegistroArchivo> registros, float tiempo_ms);

// Keys sorted, counts as integers, floats widened, every record with its 25 keys.
Valor resumen_archivista_a_valor(const ResumenArchivista& r);

}  // namespace quill::archivista
