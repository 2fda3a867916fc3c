// 16-bit TIFF export of a 6000 x 4000 DNG on the CPU path beside rawtherapee-cli and
// darktable-cli (medians of alternating runs), where the export's time goes, the 16-bit PNG
// and lossless WebP paths, and thumbnails of 24-megapixel JPEGs and of RAW-like files with an
// embedded preview. Each export runs in a fresh process so its peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "comun/paralelo.hpp"
#include "estomago/miniaturas.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;
using namespace quill;
using Reloj = std::chrono::steady_clock;

namespace {

// Used both for one run and for the medians of a series.
struct Medida {
  double pared_ms = 0, cpu_ms = 0, pico_mb = 0;
  // For one run, the exit status, or -1 if the process didn't exit normally. In a series' medians
  // it is the number of failed runs. Zero means success in both uses.
  int estado = 0;
};

// Runs f in a forked child and measures that child alone. The value f returns becomes the exit
// status, and changes f makes to memory are lost with the child.
template <class F>
Medida en_hijo(F&& f) {
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  const auto t0 = Reloj::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int r = f();
    // _Exit doesn't flush streams, so the child's report would be lost without this. It also skips
    // the destructors and exit handlers inherited from the parent.
    std::fflush(stdout);
    std::_Exit(r);
  }
  int st = 0;
  // Filled by wait4 with the usage of this child and of the descendants it waited for, which is
  // how programs started through a shell are counted.
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  Medida m;
  m.pared_ms = std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
  // Adds user and system time: 2 s and 500,000 µs make 2000 + 500 = 2500 ms.
  m.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  // Linux reports the peak in KiB, hence the division by 1024.
  m.pico_mb = ru.ru_maxrss / 1024.0;
  m.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return m;
}

// The child waits for the shell, so the command's processor time reaches en_hijo. Any nonzero
// result becomes status 1, and the output is discarded.
Medida comando(const std::string& c) {
  return en_hijo([&] { return std::system((c + " >/dev/null 2>&1").c_str()) == 0 ? 0 : 1; });
}

// Runs argv in a new process (nothing of ours in its memory) with stdout into `salida`.
Medida programa(const std::vector<std::string>& argv, const fs::path& salida) {
  return en_hijo([&] {
    // Redirects before the exec, so the new program inherits the file as its stdout. Mode "w"
    // empties the previous run's report.
    if (!std::freopen(salida.c_str(), "w", stdout)) return 127;
    // execv wants a list of mutable pointers ending in null. The pointers refer to the strings in
    // argv, which outlive the call.
    std::vector<char*> a;
    for (const auto& x : argv) a.push_back(const_cast<char*>(x.c_str()));
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    // Reached when execv fails, since on success it doesn't return. 127 is the shell's usual code
    // for a command that can't be run.
    return 127;
  });
}

// An empty series gives 0, which lets the stage table print when no report was read. With an even
// count it takes the upper middle value: index 2 of 4.
double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of the runs of one program.
struct Serie {
  std::vector<double> pared, cpu, pico;
  int fallos = 0;
  void anadir(const Medida& m) {
    pared.push_back(m.pared_ms);
    cpu.push_back(m.cpu_ms);
    pico.push_back(m.pico_mb);
    // Adds 1 for a failed run. Its times stay in the series, and the count makes fila mark the row
    // as failed.
    fallos += m.estado != 0;
  }
  Medida medianas() const { return {mediana(pared), mediana(cpu), mediana(pico), fallos}; }
};

// The order must match the values exportar_una prints, because leer_etapas pairs them by position.
constexpr const char* kEtapas[] = {"lectura", "desempaquetado", "pases", "revelado", "codificado", "escritura"};

// The child's report: one line of the six stage times.
std::vector<double> leer_etapas(const fs::path& f) {
  // Reads numbers until the first thing that isn't one. A failed export leaves an empty report and
  // so an empty vector.
  std::ifstream in(f);
  std::vector<double> v;
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

void imprimir_carga(const char* cuando) {
  // A result of zero or less means no load could be obtained, and the line is left out.
  double carga[3] = {0, 0, 0};
  if (::getloadavg(carga, 3) > 0)
    std::printf("carga de la máquina %s: %.1f (1 min), %.1f (5 min)\n", cuando, carga[0], carga[1]);
}

// Wall time is also given per megapixel: 1200 ms for 24 MP is 50.0 ms/MP.
void fila(const char* nombre, const Medida& m, double mpx) {
  std::printf("%-34s %9.0f ms pared  %9.0f ms CPU  %7.0f MB pico  %6.1f ms/MP%s\n", nombre, m.pared_ms, m.cpu_ms,
              m.pico_mb, m.pared_ms / mpx, m.estado == 0 ? "" : "  (falló)");
}

codec::Imagen foto_grande(const fs::path& jpeg, std::uint32_t w, std::uint32_t h) {
  auto bytes = leer_archivo(jpeg, 1 << 26);
  auto d = codec::decodificar(*bytes);
  return *codec::redimensionar_lanczos3(d->imagen, w, h);
}

// Covers all threads of this process but not its children, so it suits the thumbnails, which are
// made in-process.
double cpu_proceso_ms() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Wall and process CPU milliseconds per file of hacer_miniatura over `archivos`.
std::pair<double, double> miniaturas_por_archivo(const std::vector<fs::path>& archivos) {
  // The list must not be empty, as both figures are divided by its length. A failed file is
  // reported but still counts in that division.
  const auto t0 = Reloj::now();
  const double c0 = cpu_proceso_ms();
  for (const auto& a : archivos)
    if (!estomago::hacer_miniatura(a)) std::printf("  (falló %s)\n", a.c_str());
  const double n = static_cast<double>(archivos.size());
  return {std::chrono::duration<double, std::milli>(Reloj::now() - t0).count() / n, (cpu_proceso_ms() - c0) / n};
}

// A JPEG of about `objetivo` bytes: the quality found by bisection.
std::string jpeg_de_tamano(const codec::Imagen& img, std::size_t objetivo) {
  // `mejor` holds the encoding at quality `bajo` throughout. From 5 and 95 the first try is 50; if
  // it fits, the next is (50 + 95 + 1) / 2 = 73, and if that is too large, `alto` drops to 72.
  int bajo = 5, alto = 95;
  // Covers the case where no higher quality fits: the lowest one is returned even if it exceeds
  // the target size.
  std::string mejor = *codec::codificar_jpeg(img, bajo);
  while (bajo < alto) {
    // Rounding up guarantees progress. With 94 and 95 left it tries 95, while rounding down would
    // try 94 again without end.
    const int q = (bajo + alto + 1) / 2;
    std::string j = *codec::codificar_jpeg(img, q);
    if (j.size() <= objetivo) {
      bajo = q;
      mejor = std::move(j);
    } else {
      alto = q - 1;
    }
  }
  return mejor;
}

// Child: one export (turned a quarter when asked), its stage times on stdout.
int exportar_una(const char* raw, const char* destino, const char* formato, bool girado) {
  exportacion::TiemposExportacion t;
  exportacion::AjustesSalida ajustes;
  if (girado) ajustes.giro.cuartos = 1;
  auto r = exportacion::exportar_16bit_raw(raw, destino, 2, {}, 0, 0, formato, &t, ajustes);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  // programa sends stdout to the report file, so nothing else may be printed there; errors go to
  // stderr.
  std::printf("%.3f %.3f %.3f %.3f %.3f %.3f\n", t.lectura, t.desempaquetado, t.pases, t.revelado, t.codificado,
              t.escritura);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark starts itself again with this option for each measured export. The test comes
  // first so that a child does its one export and never sets up a benchmark of its own.
  if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--exportar")
    return exportar_una(argv[2], argv[3], argv[4], argc == 6 && std::string(argv[5]) == "girado");
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s FOTO.jpg [miniaturas | RONDAS]\n", argv[0]);
    return 2;
  }
  // "miniaturas": the thumbnail figures only; a number: rounds of the alternating runs.
  const bool solo_miniaturas = argc > 2 && std::string(argv[2]) == "miniaturas";
  // atoi gives 0 for text that isn't a number, which max turns into one round. Without the
  // argument there are five.
  const int rondas = argc > 2 && !solo_miniaturas ? std::max(1, std::atoi(argv[2])) : 5;
  // The process id keeps the folders of simultaneous runs apart.
  const fs::path dir = fs::temp_directory_path() / ("quill-bench-export-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("núcleos: %u, hilos de cálculo: %zu\n", std::thread::hardware_concurrency(), hilos_de_calculo());
  imprimir_carga("al empezar");
  std::printf("\n");
  const std::uint32_t W = 6000, H = 4000;
  const codec::Imagen foto = foto_grande(argv[1], W, H);

  // The DNG, the exports and their tables are skipped when just the thumbnails are wanted; the
  // enlarged photo above serves both parts.
  if (!solo_miniaturas) {
  // A 14-bit RGGB mosaic of the photo.
  prueba::DngSintetico dng;
  dng.ancho = W;
  dng.alto = H;
  dng.datos.resize(std::size_t{W} * H);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      // Even rows alternate red and green, odd rows green and blue. The pixel at x = 3, y = 1 has
      // both coordinates odd, so it keeps channel 2, blue.
      const int c = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      const float s = foto.datos[(std::size_t{y} * W + x) * 3 + c] / 255.0f;
      // The power of 2.2 roughly undoes the photo's display gamma, since sensor values are linear.
      // A level of 128 becomes about 0.22, or 3596 of 16,383.
      dng.datos[std::size_t{y} * W + x] = static_cast<std::uint16_t>(std::pow(s, 2.2f) * 16383.0f);
    }
  const fs::path raw = dir / "bench.dng";
  dng.escribir(raw);
  std::printf("DNG %ux%u, %.1f MB; %d rondas alternadas, medianas\n", W, H, fs::file_size(raw) / 1e6, rondas);

  const double mpx = W * double(H) / 1e6;
  // The link gives the full path of the running executable, which execv needs; argv[0] may be
  // relative or a bare name.
  const std::string yo = fs::read_symlink("/proc/self/exe");
  const fs::path informe = dir / "etapas.txt";
  // Runs of one format write to the same output file, and each run replaces the report, so the
  // stage times must be read before the next call.
  auto quillmere = [&](const char* formato, bool girado = false) {
    std::vector<std::string> args{yo, "--exportar", raw.string(), (dir / (std::string("q.") + formato)).string(), formato};
    if (girado) args.push_back("girado");
    return programa(args, informe);
  };
  const bool hay_dt = std::system("command -v darktable-cli >/dev/null 2>&1") == 0;
  Serie q, rt, dt;
  std::vector<std::vector<double>> etapas(std::size(kEtapas));
  (void)quillmere("tiff");  // page cache and the first run's one-off costs
  // Taking turns within each round spreads changes in machine load over the programs instead of
  // charging them to one.
  for (int i = 0; i < rondas; ++i) {
    q.anadir(quillmere("tiff"));
    // Read straight after our own run, before another export empties the file.
    const auto e = leer_etapas(informe);
    // The second bound handles a failed or partial report, which adds fewer values or none.
    for (std::size_t k = 0; k < etapas.size() && k < e.size(); ++k) etapas[k].push_back(e[k]);
    rt.anadir(comando("rawtherapee-cli -o " + (dir / "rt.tif").string() + " -t -b16 -Y -c " + raw.string()));
    if (hay_dt)
      dt.anadir(comando("darktable-cli " + raw.string() + " " + (dir / "dt.tif").string() + " --core --configdir " +
                        (dir / "dtconf").string() + " --conf plugins/imageio/format/tiff/bpp=16"));
    // Clears the output so each round starts without it. Removing a file that isn't there is no
    // error, which matters when that program isn't installed.
    fs::remove(dir / "dt.tif");
  }
  const Medida mq = q.medianas(), mrt = rt.medianas();
  fila("Quillmere TIFF 16-bit (CPU)", mq, mpx);
  fila("rawtherapee-cli -t -b16 -Y -c", mrt, mpx);
  if (hay_dt) fila("darktable-cli (TIFF 16-bit)", dt.medianas(), mpx);
  std::printf("  pared: %.2f × rawtherapee (objetivo <= 0.6: %s); pico: %.2f × rawtherapee (objetivo <= 0.6: %s)\n",
              mq.pared_ms / mrt.pared_ms, mq.pared_ms <= 0.6 * mrt.pared_ms ? "cumple" : "NO CUMPLE",
              mq.pico_mb / mrt.pico_mb, mq.pico_mb <= 0.6 * mrt.pico_mb ? "cumple" : "NO CUMPLE");

  std::printf("\ndónde va el tiempo de la exportación TIFF (medianas, ms):\n");
  double total = 0;
  // The shares are relative to the sum of the stage medians, which need not equal the median of
  // the complete runs.
  for (auto& e : etapas) total += mediana(e);
  for (std::size_t k = 0; k < etapas.size(); ++k)
    std::printf("  %-16s %8.1f ms  %5.1f %%\n", kEtapas[k], mediana(etapas[k]),
                total > 0 ? 100.0 * mediana(etapas[k]) / total : 0.0);
  std::printf("  %-16s %8.1f ms  (el resto hasta la pared: arranque del proceso y del decodificador)\n", "suma",
              total);
  std::printf("  (pases y revelado van juntos, fila a fila, en los mismos hilos: el revelado es su parte)\n");

  // A quarter turn read through the resize's index mapping: no turned full-size copy.
  Serie girada;
  // Half the rounds, but at least one: 5 gives 2, and 1 gives 1.
  for (int i = 0; i < std::max(1, rondas / 2); ++i) girada.anadir(quillmere("tiff", true));
  const Medida mg = girada.medianas();
  fila("Quillmere TIFF 16-bit girado 90° (CPU)", mg, mpx);
  // Both sides are medians from this same execution, so a ratio near 1 means the turn costs
  // little.
  std::printf("  girado / sin girar: pared %.2f ×, pico %.2f ×\n", mg.pared_ms / mq.pared_ms, mg.pico_mb / mq.pico_mb);

  std::printf("\notros formatos (Quillmere, %d corridas):\n", std::max(1, rondas / 2));
  for (const char* formato : {"png", "webp"}) {
    // A new series for each format keeps their medians separate.
    Serie s;
    for (int i = 0; i < std::max(1, rondas / 2); ++i) s.anadir(quillmere(formato));
    const std::string nombre = std::string(formato) == "png" ? "Quillmere PNG 16-bit (CPU)" : "Quillmere WebP sin pérdida";
    fila(nombre.c_str(), s.medianas(), mpx);
  }
  imprimir_carga("tras las exportaciones");
  }

  // Thumbnails, single-threaded each.
  constexpr int kArchivos = 8;
  // The eight files hold the same bytes, so differences between them come from the machine and not
  // the content.
  const std::string jpeg24 = *codec::codificar_jpeg(foto, 85);
  std::vector<fs::path> jpegs, raws;
  std::string lista;
  for (int i = 0; i < kArchivos; ++i) {
    jpegs.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
    std::ofstream(jpegs.back(), std::ios::binary) << jpeg24;
    // The leading space separates the names when the list is appended to the shell command.
    lista += " " + jpegs.back().string();
  }
  const auto [jpeg_pared, jpeg_cpu] = miniaturas_por_archivo(jpegs);
  // One peer process handles all eight files, so its totals are divided by eight: 800 ms is 100 ms
  // per file, with its start-up shared among them.
  const Medida vips = comando("VIPS_CONCURRENCY=1 vipsthumbnail -s 96 -o " + (dir / "v_%s.jpg").string() + lista);
  std::printf("\nminiatura JPEG 24 MP (%.1f MB), por archivo:\n", jpeg24.size() / 1e6);
  std::printf("  Quillmere            %6.1f ms pared %6.1f ms CPU\n", jpeg_pared, jpeg_cpu);
  std::printf("  vipsthumbnail -s 96  %6.1f ms pared %6.1f ms CPU%s\n", vips.pared_ms / kArchivos,
              vips.cpu_ms / kArchivos, vips.estado == 0 ? "" : " (falló)");

  // RAW-like files of 25 MB: a small EXIF-sized JPEG, then a 6000 x 4000 preview of about
  // 2 MB (what cameras embed), in sensor-like filler.
  const std::string preview = jpeg_de_tamano(foto, 2'000'000);
  const std::string pequena = *codec::codificar_jpeg(*codec::redimensionar_lanczos3(foto, 160, 120), 80);
  std::mt19937 rng(1);
  // Sized so the parts add up to 25,000,000 bytes. With a preview of 1,900,000 and a small JPEG of
  // 10,000, the filler is 23,090,000.
  std::string relleno(25'000'000 - preview.size() - pequena.size(), '\0');
  // The mask keeps values below 0x80, so the filler never contains 0xFF, the byte that begins a
  // JPEG marker, and can't imitate an embedded image.
  for (auto& c : relleno) c = static_cast<char>(rng() & 0x7F);
  for (int i = 0; i < kArchivos; ++i) {
    // The pieces written below take filler bytes 0 to 4095, then 60,000 more up to 64,095, then
    // the rest, so each is used once. The small JPEG starts at offset 4096, and the large preview
    // follows the second piece.
    raws.push_back(dir / ("r" + std::to_string(i) + ".nef"));
    std::ofstream(raws.back(), std::ios::binary)
        << relleno.substr(0, 4096) << pequena << relleno.substr(4096, 60000) << preview << relleno.substr(64096);
  }
  const auto [raw_pared, raw_cpu] = miniaturas_por_archivo(raws);
  std::printf("miniatura RAW de %.1f MB con preview %ux%u de %.2f MB, por archivo:\n",
              fs::file_size(raws[0]) / 1e6, W, H, preview.size() / 1e6);
  std::printf("  Quillmere            %6.1f ms pared %6.1f ms CPU   (objetivo: < 30 ms)\n", raw_pared, raw_cpu);
  std::printf("\n");
  imprimir_carga("al terminar");
  // Done by hand before leaving, since nothing removes the folder at exit.
  fs::remove_all(dir);
  // _Exit writes out no buffered text, so the last lines need this flush.
  std::fflush(stdout);
  std::_Exit(0);
}
