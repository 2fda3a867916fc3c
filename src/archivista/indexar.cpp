#include "archivista/indexar.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "archivista/constructor.hpp"
#include "archivista/textos.hpp"
#include "comun/paralelo.hpp"
#include "comun/reloj.hpp"
#include "comun/texto.hpp"
#include "estomago/tipos_foto.hpp"
#include "plataforma/archivos.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

namespace {

using IdCarpeta = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

// Workers of one indexing run at the most: each holds a read buffer of 8 MiB, so 128 MiB in
// all. Decoding the pictures is most of the work, and it spreads over every processor.
constexpr std::size_t kMaxTrabajadores = 16;

// A photo found by the walk, with its size from the walk's own metadata query.
struct Hallada {
  fs::path ruta;
  std::uint64_t tamano = 0;
};

void recorrer(const fs::path& carpeta, std::set<IdCarpeta>& camino, std::vector<Hallada>& halladas) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec), fin;
  if (ec) return;
  for (; it != fin; it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    const std::string nombre = p.filename().native();
    if (!nombre.empty() && nombre[0] == '.' && es_utf8_valido(nombre)) continue;
    const auto m = plataforma::metadatos(p);
    if (!m) continue;
    if (m->tipo == plataforma::TipoEntrada::carpeta) {
      const IdCarpeta id{m->dispositivo, m->inodo};
      if (!camino.insert(id).second) continue;  // a link back to a folder on the way down
      recorrer(p, camino, halladas);
      camino.erase(id);
    } else if (m->tipo == plataforma::TipoEntrada::archivo && estomago::es_foto_soportada(p)) {
      halladas.push_back({p, m->tamano});
    }
  }
}

// The supported photo files under `carpeta`, recursively: dot-named entries are skipped,
// links are followed, and a folder already on the way down (same device and inode) is not
// entered again, so a link cycle ends.
std::vector<Hallada> halladas_bajo(const fs::path& carpeta) {
  std::vector<Hallada> halladas;
  std::set<IdCarpeta> camino;
  if (const auto m = plataforma::metadatos(carpeta)) camino.insert({m->dispositivo, m->inodo});
  recorrer(carpeta, camino, halladas);
  return halladas;
}

// The order the workers take the photos in: the most bytes to read and decode first, so the
// run does not end on one worker busy with a large file while the others wait.
std::vector<std::size_t> orden_de_trabajo(const std::vector<Hallada>& halladas) {
  std::vector<std::uint64_t> coste(halladas.size());
  for (std::size_t i = 0; i < halladas.size(); ++i)
    coste[i] = std::min(halladas[i].tamano,
                        estomago::es_archivo_raw(halladas[i].ruta) ? kLimiteLecturaRaw : kMaxBytesFotoEntera);
  std::vector<std::size_t> orden(halladas.size());
  std::iota(orden.begin(), orden.end(), std::size_t{0});
  std::stable_sort(orden.begin(), orden.end(), [&](std::size_t a, std::size_t b) { return coste[a] > coste[b]; });
  return orden;
}

// The previous records by path; an unreadable or unparsable catalog is set aside first.
std::unordered_map<std::string, RegistroArchivo> registros_previos(const fs::path& raiz) {
  std::unordered_map<std::string, RegistroArchivo> previos;
  const fs::path archivo = ruta_catalogo(raiz);
  if (!plataforma::existe_entrada(archivo)) return previos;
  auto indice = leer_catalogo(raiz, textos::kPrimeroIndexaLa);
  if (!indice) {
    (void)plataforma::apartar_archivo(archivo, archivo.native() + ".danado-" + std::to_string(segundos_desde_1970()));
    return previos;
  }
  for (RegistroArchivo& r : indice->registros) {
    std::string clave = r.ruta;
    previos.insert_or_assign(std::move(clave), std::move(r));
  }
  return previos;
}

}  // namespace

std::unique_lock<std::mutex> cerrojo_raiz(const fs::path& raiz) {
  static std::mutex g_m;
  static std::map<std::string, std::unique_ptr<std::mutex>> g_cerrojos;
  std::error_code ec;
  fs::path canonica = fs::weakly_canonical(fs::absolute(raiz, ec), ec);
  if (ec) canonica = raiz.lexically_normal();
  std::mutex* m;
  {
    std::lock_guard l(g_m);
    auto& p = g_cerrojos[canonica.native()];
    if (!p) p = std::make_unique<std::mutex>();
    m = p.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

Resultado<ResumenArchivista> indexar_con_cerrojo(const fs::path& raiz) {
  const auto inicio = std::chrono::steady_clock::now();
  const auto m = plataforma::metadatos(raiz);
  if (!m || m->tipo != plataforma::TipoEntrada::carpeta) return error(std::string(textos::kCarpetaInvalida));
  const auto previos = registros_previos(raiz);

  std::vector<Hallada> halladas = halladas_bajo(raiz);
  // Component by component, bytes, exact case.
  std::sort(halladas.begin(), halladas.end(), [](const Hallada& a, const Hallada& b) { return a.ruta < b.ruta; });
  const std::vector<std::size_t> orden = orden_de_trabajo(halladas);

  // Workers take the next photo from a counter and store by its place in path order: sorted
  // order is kept and no worker is left with a straggler chunk.
  std::vector<std::optional<RegistroArchivo>> hechos(halladas.size());
  std::atomic<std::size_t> siguiente{0};
  const std::size_t trabajadores = std::min({hilos_de_calculo(), kMaxTrabajadores, halladas.size()});
  en_paralelo(trabajadores, 1, [&](std::size_t, std::size_t) {
    BuferLectura bufer;
    for (std::size_t k; (k = siguiente.fetch_add(1)) < orden.size();) {
      const fs::path& ruta = halladas[orden[k]].ruta;
      const auto it = previos.find(ruta_a_texto(ruta));
      hechos[orden[k]] = registro_de_archivo(ruta, it == previos.end() ? nullptr : &it->second, bufer);
    }
  }, trabajadores);
  std::vector<RegistroArchivo> registros;
  registros.reserve(hechos.size());
  for (auto& h : hechos)
    if (h) registros.push_back(std::move(*h));
  marcar_rafagas(registros);

  IndiceArchivista indice;
  indice.raiz = ruta_a_texto(raiz);
  indice.actualizado_seg = segundos_desde_1970();
  indice.registros = std::move(registros);
  (void)escribir_catalogo(raiz, indice);  // a failed write leaves the run's summary standing
  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  return totales_archivista(std::move(indice.raiz), std::move(indice.registros), ms);
}

Resultado<ResumenArchivista> archivista_indexar(const fs::path& raiz) {
  auto cerrojo = cerrojo_raiz(raiz);
  return indexar_con_cerrojo(raiz);
}

}  // namespace quill::archivista
