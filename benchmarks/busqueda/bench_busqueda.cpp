// Search benchmark. `generar DIR` writes 100,000 vectors of 512 floats (fixed seed) as the
// embedding cache DIR/.qmv_oxvel_idx.json with our writer, as raw float32 rows in candidate
// order (DIR/vectores.f32) and the query (DIR/consulta.f32). `medir DIR [S_NUMPY TOP_NUMPY]`
// times ranking all of them in-process (scores, stable order, best 40) and the cache load
// against a plain read of the same file from the warm page cache, and prints them beside
// numpy's time and the overlap of both best-40 lists.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "comun/archivo.hpp"
#include "servicio_oxvel/cache_embeddings.hpp"
#include "servicio_oxvel/puntuacion.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::oxvel;

namespace {

constexpr std::size_t kFotos = 100'000;
constexpr std::size_t kDimension = 512;
constexpr int kRepeticiones = 5;

// The one place that turns a row number into a path. Cache keys, candidates and the peer's row
// numbers meet through it: row 7 is /archivo/2024/foto_7.jpg. The files themselves are not opened
// here.
std::string ruta_de(std::size_t i) { return "/archivo/2024/foto_" + std::to_string(i) + ".jpg"; }

// Runs f five times and keeps the shortest time, which drops runs slowed by other work or a cold
// cache. Because of this, f must give the same result when repeated.
double segundos(auto&& f) {
  double mejor = 1e30;
  for (int r = 0; r < kRepeticiones; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    mejor = std::min(mejor, std::chrono::duration<double>(t1 - t0).count());
  }
  return mejor;
}

void escribir_binario(const fs::path& p, const std::vector<float>& v) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
}

// Opening at the end makes tellg return the file size, which sizes the vector before the read
// starts again from 0. A 2048-byte file gives 512 floats, in the machine's own byte order.
std::vector<float> leer_binario(const fs::path& p) {
  std::ifstream f(p, std::ios::binary | std::ios::ate);
  std::vector<float> v(static_cast<std::size_t>(f.tellg()) / sizeof(float));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  return v;
}

int generar(const fs::path& dir) {
  fs::create_directories(dir);
  // The rows are drawn first and the query after them from the same generator, so changing the
  // count or the order of draws changes the query too.
  std::mt19937 g(20261219);
  std::normal_distribution<float> n;
  // One flat block of 51,200,000 floats, about 205 MB, laid out as it goes to disk.
  std::vector<float> filas(kFotos * kDimension);
  for (float& x : filas) x = n(g);
  std::vector<float> q(kDimension);
  for (float& x : q) x = n(g);
  CacheEmbeddings c;
  c.reserve(kFotos);
  // Row i covers floats i * 512 up to (i + 1) * 512, so row 2 is 1024 to 1535. The index is both
  // the row number and the path's number.
  for (std::size_t i = 0; i < kFotos; ++i)
    c.emplace(ruta_de(i), std::vector<float>(filas.begin() + static_cast<std::ptrdiff_t>(i * kDimension),
                                             filas.begin() + static_cast<std::ptrdiff_t>((i + 1) * kDimension)));
  OpcionesEscritura o;
  o.sincronizar = false;
  if (!escribir_archivo_atomico(ruta_cache(dir), cache_a_texto(c), o)) return 1;
  escribir_binario(dir / "vectores.f32", filas);
  escribir_binario(dir / "consulta.f32", q);
  return 0;
}

int medir(const fs::path& dir, double s_numpy, const std::string& top_numpy) {
  const std::vector<float> q = leer_binario(dir / "consulta.f32");
  std::uint64_t bytes = 0;
  // The size is stored outside the lambda because the throughput figures need it. This read also
  // runs before the cache load and so warms the page cache for it.
  const double s_leer = segundos([&] { bytes = leer_archivo(ruta_cache(dir), kMaxBytesCache)->size(); });
  CacheEmbeddings cache;
  const double s_cargar = segundos([&] { cache = cargar_cache(dir).cache; });
  // Entries dropped during loading would make the ranking do less work and look faster, so a short
  // cache ends the run.
  if (cache.size() != kFotos) {
    std::fprintf(stderr, "la caché no se leyó entera (%zu)\n", cache.size());
    return 1;
  }
  std::vector<Candidato> cand;
  // Candidates follow row order, the same order as the raw file the peer reads, so ties resolved
  // by a stable order start from the same sequence.
  for (std::size_t i = 0; i < kFotos; ++i) cand.push_back({ruta_de(i), {}});
  std::vector<Puntuado> mejores;
  const double s_ordenar = segundos([&] { mejores = mejores_semantica_local(cand, cache, q); });

  std::printf("Búsqueda por descripción: %zu vectores de %zu floats, las 40 mejores\n", kFotos, kDimension);
  std::printf("  ranking en el programa   %8.1f ms\n", s_ordenar * 1e3);
  // Zero means no peer figures were given, and the comparison is left out.
  if (s_numpy > 0) {
    std::printf("  numpy (producto / normas) %7.1f ms   objetivo: a lo sumo el de numpy (%s)\n", s_numpy * 1e3,
                s_ordenar <= s_numpy ? "cumplido" : "NO cumplido");
    std::set<std::string> suyas;
    std::ifstream f(top_numpy);
    // Each line holds one row number, turned into a path to compare with our results. A line that
    // isn't a number makes stoul throw.
    for (std::string l; std::getline(f, l);) suyas.insert(ruta_de(std::stoul(l)));
    std::size_t comunes = 0;
    // Counts membership, so two lists with the same photos in a different order still agree fully.
    for (const auto& m : mejores) comunes += suyas.count(m.first);
    std::printf("  coincidencia de las 40 mejores: %zu de 40\n", comunes);
  } else {
    std::printf("  numpy no está disponible: sin comparación\n");
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("Carga de la caché (%.0f MB de texto)\n", mb);
  std::printf("  lectura simple           %8.0f MB/s\n", mb / s_leer);
  // Compares times, not speeds. If 500 MB take 0.5 s to read and 2 s to load, this prints 250 MB/s
  // and 4.0×, within the target.
  std::printf("  carga de la caché        %8.0f MB/s   objetivo: a lo sumo 5 veces la lectura (%.1f×, %s)\n",
              mb / s_cargar, s_cargar / s_leer, s_cargar <= 5 * s_leer ? "cumplido" : "NO cumplido");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "generar") return generar(argv[2]);
  // The peer's time counts when its list is given too; with one of them missing, 0 selects the
  // output without comparison.
  if (argc >= 3 && std::string(argv[1]) == "medir")
    return medir(argv[2], argc >= 5 ? std::stod(argv[3]) : 0, argc >= 5 ? argv[4] : "");
  std::fprintf(stderr, "uso: bench_busqueda generar DIR | medir DIR [S_NUMPY TOP_NUMPY]\n");
  return 2;
}
