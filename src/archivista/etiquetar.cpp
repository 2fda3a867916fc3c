/*
 * Applies one set of optional tags to the catalog records named by path, then saves the catalog.
 * The root's lock is taken before the read and held until return, so an indexing run on the same
 * root cannot write in between. The records are moved into the summary, which is why the write
 * comes first.
 */
#include "archivista/etiquetar.hpp"

#include <algorithm>

#include "archivista/catalogo.hpp"
#include "archivista/indexar.hpp"
#include "archivista/textos.hpp"

namespace quill::archivista {

namespace {
constexpr std::uint64_t kMaxEstrellas = 5;
constexpr float kTiempoEtiquetado = 0.5f;  // tagging measures no time
}  // namespace

Resultado<ResumenArchivista> archivista_actualizar(const std::string& raiz, const std::vector<std::string>& rutas,
                                                   const Etiquetas& e) {
  if (raiz.empty()) return error(std::string(textos::kPrimeroIndexaUna));
  auto cerrojo = cerrojo_raiz(raiz);
  auto indice = leer_catalogo(raiz, textos::kPrimeroIndexaUna);
  if (!indice) return Error{indice.error()};
  for (RegistroArchivo& r : indice->registros) {
    if (std::find(rutas.begin(), rutas.end(), r.ruta) == rutas.end()) continue;
    if (e.estado) r.estado = *e.estado;
    if (e.cliente) r.cliente = *e.cliente;
    if (e.pedido) r.pedido = *e.pedido;
    if (e.tema) r.tema = *e.tema;
    // Capped before narrowing to eight bits: 260 is stored as 5, where a bare cast would give 4.
    if (e.estrellas) r.estrellas = static_cast<std::uint8_t>(std::min(*e.estrellas, kMaxEstrellas));
  }
  if (Estado w = escribir_catalogo(raiz, *indice); !w)
    return error(textos::no_se_guardo_catalogo(w.error()));
  return totales_archivista(raiz, std::move(indice->registros), kTiempoEtiquetado);
}

}  // namespace quill::archivista
