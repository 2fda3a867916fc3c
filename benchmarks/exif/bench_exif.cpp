// EXIF summaries per second over a folder of photo files, beside a peer's total time.
// Usage: bench_exif FOLDER [PEER_NANOSECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "exif_nativo/exif_foto.hpp"

namespace {

using Reloj = std::chrono::steady_clock;
constexpr int kPasadas = 5;          // median of this many passes
constexpr double kObjetivoVeces = 50;  // target: this many times faster than the peer

// Stream buffer iterators copy raw bytes without skipping whitespace, which binary data needs. A
// file that can't be opened gives an empty string.
std::string leer(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Takes a copy to sort. With five passes it returns index 2, so one slow pass doesn't move the
// figure.
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: bench_exif CARPETA [NS_DEL_PAR]\n");
    return 2;
  }
  std::vector<std::filesystem::path> archivos;
  for (const auto& e : std::filesystem::directory_iterator(argv[1]))
    if (e.is_regular_file()) archivos.push_back(e.path());
  // Gives the passes a fixed order, since the directory's own order is unspecified.
  std::sort(archivos.begin(), archivos.end());
  // Stops here because the averages below divide by the number of files.
  if (archivos.empty()) return 2;

  std::vector<double> con_lectura, solo_exif;
  std::size_t control = 0;  // keeps the work observable
  std::vector<std::string> en_memoria;
  // Loading everything beforehand serves the memory-only loop and also brings the files into the
  // page cache, so the first timed pass isn't slowed by the disk.
  for (const auto& p : archivos) en_memoria.push_back(leer(p));
  for (int i = 0; i < kPasadas; ++i) {
    auto t0 = Reloj::now();
    // The temporary holding the file's bytes lives until the end of the full expression, so it is
    // still there while the summary is made and its field read.
    for (const auto& p : archivos) control += quill::exif::leer_exif(leer(p)).vida_util_ref;
    auto t1 = Reloj::now();
    for (const auto& b : en_memoria) control += quill::exif::leer_exif(b).camara.size();
    auto t2 = Reloj::now();
    // Each pass is reduced to microseconds per file before the median is taken.
    con_lectura.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / archivos.size());
    solo_exif.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / archivos.size());
  }

  const double us_lectura = mediana(con_lectura), us_exif = mediana(solo_exif);
  std::printf("núcleos: %u\n", std::thread::hardware_concurrency());
  std::printf("archivos: %zu (control %zu)\n", archivos.size(), control);
  std::printf("leer_exif con lectura del archivo: %.2f µs por resumen\n", us_lectura);
  std::printf("leer_exif sobre bytes en memoria:  %.2f µs por resumen\n", us_exif);
  if (argc >= 3) {
    const double ns_par = std::atof(argv[2]);
    // The peer's total is spread over the files: 3,000,000,000 ns over 100 files is 30,000 µs
    // each. Against 20 µs of ours that is 1500 times faster.
    const double us_par = ns_par / 1000.0 / archivos.size();
    // Uses the figure that includes reading, since the peer's time includes it too.
    const double veces = us_par / us_lectura;
    std::printf("exiftool -fast -s (una ejecución): %.2f µs por archivo (%.2f s en total)\n", us_par, ns_par / 1e9);
    std::printf("relación: %.0f× más rápido (objetivo ≥ %.0f×): %s\n", veces, kObjetivoVeces,
                veces >= kObjetivoVeces ? "CUMPLE" : "NO CUMPLE");
  }
  return 0;
}
