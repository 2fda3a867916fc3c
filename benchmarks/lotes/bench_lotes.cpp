// Batch throughput on 1,000 photos in the page cache (camera-like JPEGs and RAW-like files
// with EXIF ISO values, half of them with a sidecar already), the undo of that batch, and
// one edit-history save with 1,000 photos already in the history.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "estilos/estilo.hpp"
#include "historial/historial.hpp"
#include "lotes/exif_sintetico.hpp"
#include "lotes/lote.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;
using namespace quill;
using reloj = std::chrono::steady_clock;

namespace {

constexpr int kFotos = 1000;
constexpr int kEntradasHistorial = 1000;
constexpr std::uint16_t kIsos[] = {100, 200, 400, 800, 1600, 3200, 6400, 12800};

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ms_desde(reloj::time_point t0) {
  return std::chrono::duration<double, std::milli>(reloj::now() - t0).count();
}

// A develop state of about 5 KB: scalars, colours, bands, curves and two layers.
Valor estado_tipico(int semilla) {
  Valor s = Valor::object();
  for (int i = 0; i < 160; ++i) s["ajuste" + std::to_string(i)] = 0.001 * ((i * 37 + semilla) % 1000);
  for (int i = 0; i < 16; ++i) s["color" + std::to_string(i)] = "#f5d08a";
  for (int i = 0; i < 8; ++i) s["activo" + std::to_string(i)] = (i + semilla) % 2 == 0;
  s["hsl"] = Valor::array();
  for (int i = 0; i < 8; ++i) s["hsl"].push_back(0.01 * i);
  for (const char* canal : {"rgb", "r", "g", "b"}) {
    Valor puntos = Valor::array();
    for (int i = 0; i <= 8; ++i) puntos.push_back({{"x", i / 8.0}, {"y", i / 8.0 + 0.0123}});
    s["curva_" + std::string(canal)] = puntos;
  }
  Valor capas = Valor::array();
  for (int c = 0; c < 3; ++c)
    capas.push_back({{"id", c}, {"tipo", "exposicion"}, {"opacidad", 0.7}, {"blend", 0}, {"ev", 0.35},
                     {"mascaras", {{{"tipo", "radial"}, {"rcx", 0.5}, {"rcy", 0.5}, {"rrx", 0.3}, {"rry", 0.3}}}}});
  s["capas"] = capas;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: bench_lotes CARPETA_TEMPORAL\n");
    return 2;
  }
  const fs::path raiz = argv[1];
  const fs::path fotos = raiz / "fotos";
  fs::create_directories(fotos);
  std::printf("núcleos: %u\n", std::thread::hardware_concurrency());

  // Photos: JPEGs of about 300 KB and RAW-like files of about 1 MB (more than the 512 KiB read).
  const std::string receta_previa = *recetas::receta_a_json_legible({});
  for (int i = 0; i < kFotos; ++i) {
    const std::uint16_t iso = kIsos[i % 8];
    const bool raw = i % 2 == 1;
    const std::string nombre = "IMG_" + std::to_string(10000 + i) + (raw ? ".NEF" : ".jpg");
    prueba::escribir_archivo(fotos / nombre, raw ? prueba::raw_con_iso(iso, 1 << 20) : prueba::jpeg_con_iso(iso, 300 << 10));
    if (i % 2 == 0) prueba::escribir_archivo(fotos / (nombre + ".qmv"), receta_previa);
  }
  // Warm the page cache.
  for (const auto& e : fs::directory_iterator(fotos)) (void)prueba::leer_archivo_entero(e.path()).size();

  recetas::RecetaRevelado r;
  r.exposicion_ev = 0.7f;
  r.sombras = 0.3f;
  const estilos::EstiloRevelado estilo = estilos::estilo_desde_receta("Banco", "Usuario", r);
  RanuraUltimoLote ranura;

  double c0 = cpu_ms();
  auto t0 = reloj::now();
  auto cerrojo = lotes::CerrojoLote::tomar(ranura);
  auto n = lotes::aplicar_carpeta_en_lote(std::move(*cerrojo), fotos, estilo);
  const double ms_lote = ms_desde(t0), cpu_lote = cpu_ms() - c0;
  if (!n) {
    std::fprintf(stderr, "lote: %s\n", n.error().c_str());
    return 1;
  }
  // The batch's sidecars are still being written back by the kernel; an undo issued at once
  // would wait for that I/O (replacing a file whose pages are under writeback waits for it).
  // A user undoes seconds later: flush first, outside the timing.
  ::sync();
  c0 = cpu_ms();
  t0 = reloj::now();
  auto otro = lotes::CerrojoLote::tomar(ranura);
  auto u = lotes::deshacer_lote(std::move(*otro));
  const double ms_deshacer = ms_desde(t0), cpu_deshacer = cpu_ms() - c0;
  if (!u) {
    std::fprintf(stderr, "deshacer: %s\n", u.error().c_str());
    return 1;
  }
  const double fps_lote = static_cast<double>(*n) / (ms_lote / 1000.0);
  const double fps_deshacer = static_cast<double>(*u) / (ms_deshacer / 1000.0);
  std::printf("lote:     %zu fotos en %.1f ms (CPU %.1f ms) = %.0f fotos/s (objetivo >= 1000)\n", *n, ms_lote,
              cpu_lote, fps_lote);
  std::printf("deshacer: %zu fotos en %.1f ms (CPU %.1f ms) = %.0f fotos/s (objetivo > lote)\n", *u, ms_deshacer,
              cpu_deshacer, fps_deshacer);

  // History with 1,000 entries, each a ~5 KB state and two versions.
  const fs::path archivo = raiz / "historial_ediciones.qmvh";
  historial::MapaHistorial mapa;
  for (int i = 0; i < kEntradasHistorial; ++i) {
    const std::string ruta = (fotos / ("IMG_" + std::to_string(10000 + i) + ".NEF")).native();
    Valor versiones = Valor::array();
    for (int v = 0; v < 2; ++v) versiones.push_back({{"nombre", "Versión " + std::to_string(v + 1)}, {"snap", estado_tipico(i + v)}});
    mapa[ruta] = historial::guardada_desde({ruta, 1766000000, estado_tipico(i), std::move(versiones)});
  }
  const std::string texto = historial::historial_a_json(mapa);
  prueba::escribir_archivo(archivo, texto);
  ::sync();
  std::printf("historial: %d entradas, %.1f MB, estado de %zu bytes\n", kEntradasHistorial, texto.size() / 1e6,
              estado_tipico(0).dump().size());
  std::vector<double> tiempos, cpus;
  for (int k = 0; k < 5; ++k) {
    const std::string ruta = (fotos / ("IMG_" + std::to_string(10000 + k) + ".NEF")).native();
    c0 = cpu_ms();
    t0 = reloj::now();
    auto g = historial::historial_guardar(archivo, ruta, estado_tipico(k + 7), Valor::array());
    tiempos.push_back(ms_desde(t0));
    cpus.push_back(cpu_ms() - c0);
    if (!g) {
      std::fprintf(stderr, "historial_guardar: %s\n", g.error().c_str());
      return 1;
    }
  }
  std::sort(tiempos.begin(), tiempos.end());
  std::sort(cpus.begin(), cpus.end());
  std::printf("historial_guardar: mediana %.1f ms (CPU %.1f ms), máx %.1f ms (objetivo < 100 ms)\n", tiempos[2], cpus[2],
              tiempos.back());
  const bool bien = fps_lote >= 1000 && fps_deshacer > fps_lote && tiempos[2] < 100;
  std::printf("%s\n", bien ? "objetivos cumplidos" : "OBJETIVOS NO CUMPLIDOS");
  return 0;
}
