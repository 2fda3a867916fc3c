/*
 * Carries out a plan in two passes: the first picks every final name and writes them to the
 * manifest, the second moves the files, after which the manifest is rewritten with what really
 * happened. The undo reads that manifest and walks it backwards. Both take the root's lock before
 * they read the catalog or the manifest, and both check paths against the root as text and again
 * with links resolved. Both then call reclavar before terminar, because the index run must find
 * the catalog already carrying the new paths.
 */
#include "archivista/orden.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <unordered_map>
#include <utility>

#include "archivista/campos_registro.hpp"
#include "archivista/catalogo.hpp"
#include "archivista/indexar.hpp"
#include "archivista/nombres.hpp"
#include "archivista/textos.hpp"
#include "comun/archivo.hpp"
#include "comun/reloj.hpp"
#include "comun/registro_json.hpp"
#include "comun/texto.hpp"
#include "estomago/tipos_foto.hpp"
#include "historial/historial.hpp"
#include "musculos/vision_personas/agenda_archivo.hpp"
#include "plataforma/archivos.hpp"
#include "recetas/lector_registro.hpp"
#include "recetas/sidecar.hpp"
#include "servicio_oxvel/cache_embeddings.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

using recetas::Origen;
using registro::Nodo;
using registro::Ordenado;

namespace {

// The order counts: manifiesto_desde_json reads the results of leer_campos by position, 0 for the
// date and 1 for the list.
constexpr std::string_view kCamposManifiesto[] = {"fecha_seg", "movimientos"};
constexpr std::string_view kCamposMovimiento[] = {"origen", "destino", "motivo"};
// Renames refused for a taken name before a move is given up.
constexpr int kIntentosChoque = 1000;

Resultado<MovimientoPlan> leer_movimiento(const Nodo& n) {
  auto c = recetas::leer_campos(n, kCamposMovimiento, "struct MovimientoPlan", Origen::Texto);
  if (!c) return Error{c.error()};
  MovimientoPlan m;
  // Paired by position with kCamposMovimiento; changing the order of one list alone would swap
  // origin and destination without any error.
  std::string* destinos[] = {&m.origen, &m.destino, &m.motivo};
  for (std::size_t i = 0; i < 3; ++i) {
    auto t = recetas::leer_texto(*(*c)[i], Origen::Texto);
    if (!t) return Error{t.error()};
    *destinos[i] = std::move(*t);
  }
  return m;
}

fs::path ruta_manifiesto(const fs::path& raiz) { return raiz / kNombreManifiesto; }

Estado escribir_manifiesto(const fs::path& raiz, const ManifiestoUndo& m) {
  OpcionesEscritura o;
  o.encabezado = false;
  return escribir_archivo_atomico(ruta_manifiesto(raiz), manifiesto_a_json(m), o);
}

// The real folder that holds `p` (links resolved as far as they exist) lies under the root.
bool padre_real_dentro(const fs::path& p, const fs::path& raiz_real) {
  std::error_code ec;
  const fs::path padre = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return false;
  // A file directly in the root has the root itself as parent, which dentro_de_raiz rejects
  // because it wants at least one component below, hence the separate equality test.
  return padre == raiz_real || dentro_de_raiz(padre, raiz_real);
}

// Both tests are needed. With root /fotos and /fotos/2024 a link to /otro, the destination
// /fotos/2024/a.jpg passes the comparison by text, but its real parent is /otro and the move is
// refused.
bool movimiento_seguro(const MovimientoPlan& m, const fs::path& raiz, const fs::path& raiz_real) {
  return dentro_de_raiz(m.origen, raiz) && dentro_de_raiz(m.destino, raiz) && padre_real_dentro(m.origen, raiz_real) &&
         padre_real_dentro(m.destino, raiz_real);
}

// A regular file (not a link) stands at `p`.
bool archivo_propio(const fs::path& p) {
  const auto m = plataforma::metadatos(p, false);
  return m && m->tipo == plataforma::TipoEntrada::archivo;
}

// Moves a photo's sidecar beside it when there is one; failures are ignored.
void mover_sidecar(const fs::path& desde, const fs::path& hasta) {
  // Called once the photo itself has moved. The photo's move counts whatever happens to the
  // sidecar.
  const fs::path s = recetas::ruta_sidecar(desde);
  if (archivo_propio(s)) (void)plataforma::mover_sin_reemplazar(s, recetas::ruta_sidecar(hasta));
}

// The catalog's records of moved photos take their new paths (names, stem and format too),
// so the re-index reuses them unread, tags included; the edit history's entries and the
// root's people agenda follow the photos too.
void reclavar(const fs::path& raiz, const std::vector<std::pair<std::string, std::string>>& movidas,
              const fs::path& historial) {
  if (movidas.empty()) return;
  if (auto indice = leer_catalogo(raiz, textos::kPrimeroIndexaLa)) {
    // The views point into `movidas`, not into the records, so overwriting r.ruta below does not
    // disturb the map or the iterator.
    std::unordered_map<std::string_view, std::string_view> nuevas;
    for (const auto& [desde, hasta] : movidas) nuevas.emplace(desde, hasta);
    for (RegistroArchivo& r : indice->registros) {
      const auto it = nuevas.find(r.ruta);
      if (it == nuevas.end()) continue;
      const fs::path p(std::string(it->second));
      r.ruta = std::string(it->second);
      r.nombre = nombre_si_utf8(p);
      // Derived from r.nombre, so the name has to be updated first.
      r.stem_normalizado = stem_normalizado_de(r.nombre);
      r.formato = estomago::formato_de(p);
    }
    (void)escribir_catalogo(raiz, *indice);
  }
  if (!historial.empty()) (void)historial::historial_mover_rutas(historial, movidas);
  (void)vision::agenda_mover_fotos(vision::ruta_agenda(ruta_a_texto(raiz)), movidas);
  oxvel::reclavar_cache(raiz, movidas);
}

// When the root cannot be resolved the path as given is returned, and the later checks compare
// real parents with that.
fs::path raiz_real_de(const fs::path& raiz) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(raiz, ec);
  return ec ? raiz : r;
}

// A failed index run is carried inside the result instead of replacing it, so the caller still
// learns how many photos moved.
OrdenHecha terminar(const fs::path& raiz, std::uint64_t cuenta) {
  return OrdenHecha{cuenta, indexar_con_cerrojo(raiz)};
}

}  // namespace

// The keys must stay equal to those in kCamposManifiesto and kCamposMovimiento, or
// manifiesto_desde_json could not read the file back and the undo would fail.
std::string manifiesto_a_json(const ManifiestoUndo& m) {
  Ordenado o = Ordenado::object();
  o["fecha_seg"] = m.fecha_seg;
  Ordenado lista = Ordenado::array();
  for (const MovimientoPlan& x : m.movimientos) {
    Ordenado e = Ordenado::object();
    e["origen"] = x.origen;
    e["destino"] = x.destino;
    e["motivo"] = x.motivo;
    lista.push_back(std::move(e));
  }
  o["movimientos"] = std::move(lista);
  return registro::escribir(o, registro::Forma::Bonita);
}

Resultado<ManifiestoUndo> manifiesto_desde_json(std::string_view texto) {
  auto doc = registro::leer_documento(texto);
  if (!doc) return Error{doc.error()};
  auto c = recetas::leer_campos(*doc, kCamposManifiesto, "struct ManifiestoUndo", Origen::Texto);
  if (!c) return Error{c.error()};
  ManifiestoUndo m;
  auto fecha = recetas::leer_natural(*(*c)[0], UINT64_MAX, "u64", Origen::Texto);
  if (!fecha) return Error{fecha.error()};
  m.fecha_seg = *fecha;
  const Nodo& lista = *(*c)[1];
  if (lista.tipo != Nodo::Tipo::Arreglo) return recetas::tipo_invalido(lista, "a sequence", Origen::Texto);
  // One bad entry rejects the whole manifest; a partly read list is never returned.
  for (const Nodo& e : lista.elementos) {
    auto mov = leer_movimiento(e);
    if (!mov) return Error{mov.error()};
    m.movimientos.push_back(std::move(*mov));
  }
  return m;
}

Resultado<OrdenHecha> archivista_ejecutar_orden(const std::string& raiz_texto, const std::string& estrategia,
                                               const fs::path& historial) {
  if (raiz_texto.empty()) return error(std::string(textos::kPrimeroIndexaLa));
  const fs::path raiz(raiz_texto);
  // Taken before planning and held until the function returns, so the plan, the moves and the
  // index run all happen under one lock.
  auto cerrojo = cerrojo_raiz(raiz);
  auto plan = archivista_simular_orden(raiz_texto, estrategia);
  if (!plan) return Error{plan.error()};
  const fs::path raiz_real = raiz_real_de(raiz);

  // Final names first: photo and sidecar targets both free, and free of each other's picks.
  std::set<fs::path> reservados;
  // The disk alone is not enough, as nothing moves during this pass. If two photos are planned as
  // IMG_1.jpg in one folder, the first reserves that name and its sidecar's, and the second gets
  // IMG_1_1.jpg.
  auto ocupado = [&](const fs::path& p) {
    const fs::path s = recetas::ruta_sidecar(p);
    return reservados.count(p) || reservados.count(s) || plataforma::existe_entrada(p) ||
           plataforma::existe_entrada(s);
  };
  ManifiestoUndo previsto;
  previsto.fecha_seg = segundos_desde_1970();
  for (const MovimientoPlan& m : plan->movimientos) {
    if (!movimiento_seguro(m, raiz, raiz_real) || !archivo_propio(m.origen)) continue;
    const fs::path final = nombre_libre(m.destino, ocupado);
    reservados.insert(final);
    reservados.insert(recetas::ruta_sidecar(final));
    previsto.movimientos.push_back({m.origen, ruta_a_texto(final), m.motivo});
  }
  // Written before any file moves, so an interruption halfway still leaves a record to undo from.
  // Entries whose move never ran are skipped by the undo when no file stands at their destination.
  if (Estado w = escribir_manifiesto(raiz, previsto); !w) return error(textos::no_se_escribio_registro(w.error()));

  // Kept apart from `previsto` because a move can be skipped or end under another name; only
  // performed moves, with their real destinations, go in here.
  ManifiestoUndo hecho;
  hecho.fecha_seg = previsto.fecha_seg;
  std::vector<std::pair<std::string, std::string>> movidas;
  std::string parada;
  for (const MovimientoPlan& m : previsto.movimientos) {
    fs::path final(m.destino);
    std::error_code ec;
    fs::create_directories(final.parent_path(), ec);
    if (ec) {
      // Stops the moves but not the function: the manifest and the records must still be brought
      // up to date for the photos already moved. The error is returned after that, without an
      // index run.
      parada = ec.message();
      break;
    }
    // Checked again because the first pass could resolve only the folders that existed then; now
    // the whole parent exists.
    if (!padre_real_dentro(final, raiz_real)) continue;
    plataforma::ResultadoMover r = plataforma::mover_sin_reemplazar(m.origen, final);
    // Something took the name since it was chosen: the next free clash name.
    for (int intento = 0; r.estado == plataforma::Mover::ocupado && intento < kIntentosChoque; ++intento) {
      // Reserving the refused name makes sure `ocupado` rejects it, even if the disk check does
      // not see it, so each retry gets a different name.
      reservados.insert(final);
      // m.destino is the name chosen in the first pass and may already hold a counter: IMG_1_1.jpg
      // is retried as IMG_1_1_1.jpg. Starting at 1 skips the name that was just refused.
      final = nombre_libre(fs::path(m.destino), ocupado, 1);
      r = plataforma::mover_sin_reemplazar(m.origen, final);
    }
    // Any other outcome leaves this photo unrecorded and goes on with the next one.
    if (r.estado != plataforma::Mover::hecho) continue;
    mover_sidecar(m.origen, final);
    hecho.movimientos.push_back({m.origen, ruta_a_texto(final), m.motivo});
    movidas.emplace_back(m.origen, hecho.movimientos.back().destino);
  }
  (void)escribir_manifiesto(raiz, hecho);
  reclavar(raiz, movidas, historial);
  if (!parada.empty()) return error(parada);
  return terminar(raiz, hecho.movimientos.size());
}

Resultado<OrdenHecha> archivista_deshacer_orden(const std::string& raiz_texto, const fs::path& historial) {
  if (raiz_texto.empty()) return error(std::string(textos::kSinReorganizacion));
  const fs::path raiz(raiz_texto);
  auto cerrojo = cerrojo_raiz(raiz);
  auto bytes = leer_archivo(ruta_manifiesto(raiz), kMaxBytesManifiesto);
  // A manifest that cannot be read or is not UTF-8 is reported as nothing to undo, while text that
  // does not parse returns the reader's own error.
  if (!bytes || !es_utf8_valido(*bytes)) return error(std::string(textos::kSinReorganizacion));
  auto manifiesto = manifiesto_desde_json(*bytes);
  if (!manifiesto) return Error{manifiesto.error()};
  const fs::path raiz_real = raiz_real_de(raiz);

  std::vector<std::pair<std::string, std::string>> devueltas;
  const auto& lista = manifiesto->movimientos;
  for (auto it = lista.rbegin(); it != lista.rend(); ++it) {
    const MovimientoPlan& m = *it;
    // These paths come from a file on disk, so they pass the same checks as freshly planned ones.
    if (!movimiento_seguro(m, raiz, raiz_real) || !archivo_propio(m.destino)) continue;
    if (plataforma::existe_entrada(m.origen)) continue;  // never over a file put there since
    std::error_code ec;
    // The error code is not examined: if the folder is still missing the move below does not
    // succeed, and the entry is skipped there.
    fs::create_directories(fs::path(m.origen).parent_path(), ec);
    if (plataforma::mover_sin_reemplazar(m.destino, m.origen).estado != plataforma::Mover::hecho) continue;
    mover_sidecar(m.destino, m.origen);
    // The pair is reversed, since reclavar expects the path the photo left first and its new path
    // second.
    devueltas.emplace_back(m.destino, m.origen);
  }
  // What could not be restored stays recorded for a later undo.
  ManifiestoUndo resto;
  resto.fecha_seg = manifiesto->fecha_seg;
  // Judged by what now stands at the destination: an entry whose photo has vanished from there is
  // dropped as well. The list keeps its order, so a later undo again runs last first.
  for (const MovimientoPlan& m : lista)
    if (plataforma::existe_entrada(m.destino)) resto.movimientos.push_back(m);
  if (resto.movimientos.empty()) {
    std::error_code ec;
    fs::remove(ruta_manifiesto(raiz), ec);
  } else {
    (void)escribir_manifiesto(raiz, resto);
  }
  reclavar(raiz, devueltas, historial);
  return terminar(raiz, devueltas.size());
}

}  // namespace quill::archivista
