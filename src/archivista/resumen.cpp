/*
 * Works on a record list in memory. marcar_rafagas writes its marks into the records, while
 * totales_archivista counts over the list and then takes it over, so marks set beforehand travel
 * with the summary. resumen_archivista_a_valor turns that summary into the reply value.
 */
#include "archivista/resumen.hpp"

#include <bit>
#include <unordered_map>
#include <unordered_set>

#include "archivista/textos.hpp"

namespace quill::archivista {

void marcar_rafagas(std::vector<RegistroArchivo>& registros) {
  const std::size_t n = registros.size();
  std::vector<bool> agrupado(n, false);
  // Clears earlier marks, so a repeated run does not leave an old winner beside the new one.
  for (auto& r : registros) r.es_mejor_rafaga = false;
  std::vector<std::size_t> grupo;
  for (std::size_t p = 0; p < n; ++p) {
    const RegistroArchivo& semilla = registros[p];
    if (agrupado[p] || semilla.dhash == 0) continue;
    agrupado[p] = true;
    grupo.assign(1, p);
    // The window counts list positions, so the order of the records decides which can meet: the
    // seed at 0 looks at 1 to 24.
    for (std::size_t q = p + 1; q < n && q <= p + kVentanaRafaga; ++q) {
      const RegistroArchivo& c = registros[q];
      if (agrupado[q] || c.dhash == 0 || c.stem_normalizado == semilla.stem_normalizado) continue;
      // Members are compared with the seed only, so two of them may differ from each other by up
      // to 14 bits.
      if (std::popcount(semilla.dhash ^ c.dhash) > kBitsRafaga) continue;
      agrupado[q] = true;
      grupo.push_back(q);
    }
    if (grupo.size() < 2) continue;
    std::size_t mejor = grupo[0];
    for (std::size_t i : grupo)
      if (registros[i].foco_score >= registros[mejor].foco_score) mejor = i;
    registros[mejor].es_mejor_rafaga = true;
  }
}

ResumenArchivista totales_archivista(std::string raiz, std::vector<RegistroArchivo> registros, float tiempo_ms) {
  ResumenArchivista r;
  r.raiz = std::move(raiz);
  r.tiempo_ms = tiempo_ms;
  std::unordered_set<std::string_view> stems;
  std::unordered_map<std::uint64_t, std::uint64_t> hashes;
  for (const RegistroArchivo& x : registros) {
    r.total_raw += x.es_raw;
    // A RAW with a sidecar counts here and in total_raw. Ten RAW, four with sidecars, plus five
    // other files give 10 RAW and 9 edited out of 15.
    r.total_editados += !x.es_raw || x.tiene_qmv;
    r.total_con_qmv += x.tiene_qmv;
    r.total_entregados += x.estado == textos::kEstadoEntregado;
    stems.insert(x.stem_normalizado);
    if (x.dhash != 0 && hashes[x.dhash]++ > 0) ++r.posibles_duplicados;
  }
  // Read before the list is moved into the result, after which `registros` can no longer be relied
  // on for its size.
  r.total_archivos = registros.size();
  r.grupos_genealogicos = stems.size();
  r.registros = std::move(registros);
  return r;
}

Valor resumen_archivista_a_valor(const ResumenArchivista& r) {
  Valor registros = Valor::array();
  for (const RegistroArchivo& x : r.registros) registros.push_back(registro_a_valor(x));
  return Valor{{"raiz", r.raiz},
               {"registros", std::move(registros)},
               {"total_archivos", r.total_archivos},
               {"total_raw", r.total_raw},
               {"total_editados", r.total_editados},
               {"total_con_qmv", r.total_con_qmv},
               {"total_entregados", r.total_entregados},
               {"grupos_genealogicos", r.grupos_genealogicos},
               {"posibles_duplicados", r.posibles_duplicados},
               {"tiempo_ms", static_cast<double>(r.tiempo_ms)}};
}

}  // namespace quill::archivista
