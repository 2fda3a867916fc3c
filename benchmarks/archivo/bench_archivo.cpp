// Archive indexing benchmark. `generar FOTOS ARBOL` builds the tree; `indexar ARBOL` runs one
// indexing; `medir ARBOL [NS_PAR [CPU_PAR]]` times a first indexing (catalog removed) and a
// re-index, reads the bytes this process read (rchar of /proc/self/io) and prints them beside
// the peer's wall time and processor seconds, with the machine's load (on a busy machine the
// wall times say more about the other processes than about the two programs).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archivista/catalogo.hpp"
#include "archivista/constructor.hpp"
#include "archivista/indexar.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "comun/paralelo.hpp"
#include "exif_nativo/constructor_tiff.hpp"

namespace fs = std::filesystem;
using namespace quill;

namespace {

constexpr int kJpegs = 1000;
constexpr int kCrudos = 1000;
// 12 << 20 is 12,582,912 bytes, the base length of a RAW-like file; generar adds the file's index
// to it.
constexpr std::uint64_t kTamanoCrudo = 12ull << 20;
constexpr int kPreviews = 8;  // distinct previews; each RAW-like file also differs in its EXIF

// Walks the label and value pairs until it meets the label it wants. The counter covers bytes
// returned by read calls, including those served from the page cache, so a warm cache still shows
// what was read. If the file can't be opened or lacks the label, the result is 0.
std::uint64_t rchar() {
  std::ifstream f("/proc/self/io");
  std::string k;
  std::uint64_t v = 0;
  while (f >> k >> v)
    if (k == "rchar:") return v;
  return 0;
}

codec::Imagen leer_foto(const fs::path& p) {
  auto b = leer_archivo(p, 64ull << 20);
  auto d = codec::decodificar(*b);
  if (!d) {
    std::fprintf(stderr, "%s: %s\n", p.c_str(), d.error().c_str());
    std::exit(1);
  }
  // The conversion gives three 8-bit channels, the layout recortar assumes when it multiplies
  // pixel offsets by 3.
  return codec::a_rgb8(d->imagen);
}

// Copies a w x h window row by row. The caller must keep x + w within the image width and y + h
// within its height, since nothing is checked here; generar picks its offsets with a modulo to
// ensure that.
codec::Imagen recortar(const codec::Imagen& img, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  auto r = codec::crear_imagen(w, h, 3, 8, true);
  // Source rows are img.ancho pixels apart and target rows are w pixels apart. With a width of
  // 2000, x = 13 and y = 7, the first row is copied from byte (7 * 2000 + 13) * 3 = 42,039.
  for (std::uint32_t f = 0; f < h; ++f)
    std::copy_n(img.datos.data() + ((std::size_t{y} + f) * img.ancho + x) * 3, std::size_t{w} * 3,
                r->datos.data() + std::size_t{f} * w * 3);
  return std::move(*r);
}

void escribir(const fs::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

// Builds a small TIFF block whose date and ISO depend on i. For i = 100 the date is 2024:05:17
// 04:40:41 and the ISO is 200. Days stop at 28, so the date exists in each month, and the highest
// ISO, 1099, fits the 16-bit field.
std::string exif_de(int i) {
  exif::prueba::Ifd e;
  char fecha[32];
  std::snprintf(fecha, sizeof fecha, "2024:%02d:%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 59);
  e.ascii(0x9003, fecha).corto(0x8827, static_cast<std::uint16_t>(100 + i));
  exif::prueba::Ifd ifd0;
  ifd0.ascii(0x010F, "NIKON CORPORATION").ascii(0x0110, "NIKON Z 6_2").sub(0x8769, e);
  return ifd0.tiff();
}

// Everything derives from the file index and the two source photos, so the same inputs describe
// the same tree however the threads share the work.
void generar(const fs::path& fotos, const fs::path& arbol) {
  const codec::Imagen fuentes[] = {leer_foto(fotos / "bosque.jpg"), leer_foto(fotos / "hoja.jpg")};
  fs::create_directories(arbol / "jpg");
  fs::create_directories(arbol / "nef");
  // JPEGs: crops of several sizes, some scaled, at varying quality.
  en_paralelo(kJpegs, 1, [&](std::size_t desde, std::size_t hasta) {
    // Each index writes a file of its own and just reads the shared sources, so the ranges need no
    // locking.
    for (std::size_t i = desde; i < hasta; ++i) {
      const codec::Imagen& f = fuentes[i % 2];
      // Widths start at 640 and stay below 2540. For i = 100, 3700 % 1900 = 1800 gives w = 2440,
      // and the height is 1525 + 2 = 1527 unless the photo is shorter.
      const std::uint32_t w = 640 + static_cast<std::uint32_t>(i * 37 % 1900);
      const std::uint32_t h = std::min<std::uint32_t>(f.alto, w * 5 / 8 + static_cast<std::uint32_t>(i % 7));
      // The modulo keeps the window inside the photo, which must be at least w pixels wide for the
      // unsigned subtraction to hold. With a width of 3000, w = 2440 and i = 100, x = 1300 % 561 =
      // 178, and 178 + 2440 fits.
      const std::uint32_t x = static_cast<std::uint32_t>(i * 13) % (f.ancho - w + 1);
      const std::uint32_t y = static_cast<std::uint32_t>(i * 7) % (f.alto - h + 1);
      codec::Imagen c = recortar(f, x, y, w, h);
      if (i % 3 == 0) c = std::move(*codec::redimensionar_triangulo(c, w / 2, h / 2));
      // Quality cycles from 80 to 94. Its period of 15 differs from that of the source photo, so
      // both photos meet each quality.
      auto j = codec::codificar_jpeg(c, 80 + static_cast<int>(i % 15));
      char n[32];
      std::snprintf(n, sizeof n, "IMG_%04zu.jpg", i);
      escribir(arbol / "jpg" / n, *j);
    }
  });
  // RAW-like NEF: EXIF, a 2560 x 1600 preview, then a hole up to about 12 MB.
  std::vector<std::string> previews(kPreviews);
  // Even slots come from the first photo and odd ones from the second, at qualities 88 to 95. Each
  // slot is written by one range, and the vector was sized beforehand, so it doesn't move under
  // the threads.
  en_paralelo(kPreviews, 1, [&](std::size_t desde, std::size_t hasta) {
    for (std::size_t k = desde; k < hasta; ++k) previews[k] = *codec::codificar_jpeg(fuentes[k % 2], 88 + static_cast<int>(k));
  });
  for (int i = 0; i < kCrudos; ++i) {
    std::string b = exif_de(i);
    // Zero padding puts the preview at a varying offset past 64 KiB. For i = 600 it starts at
    // 65,536 + 88 = 65,624.
    b.resize(64 * 1024 + static_cast<std::size_t>(i % 512), '\0');
    b += previews[static_cast<std::size_t>(i) % kPreviews];
    char n[32];
    std::snprintf(n, sizeof n, "DSC_%04d.NEF", i);
    const fs::path p = arbol / "nef" / n;
    escribir(p, b);
    // Growing the file adds zeros without writing them, so a filesystem with sparse files spends
    // little disk on it. Adding i gives each file a different length.
    fs::resize_file(p, kTamanoCrudo + static_cast<std::uint64_t>(i));
  }
}

struct Corrida {
  double ms = 0;
  double cpu_s = 0;  // user + system seconds of this process
  // Growth of the rchar counter over the run, which includes the catalog and the counter's own
  // file as well as photos.
  std::uint64_t bytes = 0;
  std::uint64_t archivos = 0;
};

// Sums the time of all threads in this process, so over a parallel run the difference can exceed
// the wall time.
double segundos_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

std::string carga() {
  std::ifstream f("/proc/loadavg");
  std::string uno, cinco;
  f >> uno >> cinco;
  return uno + " / " + cinco;
}

// Takes the counters outside the timed span, so reading them doesn't lengthen the wall time. A
// failed indexing ends the program, so callers get complete figures.
Corrida indexar(const fs::path& arbol) {
  const std::uint64_t antes = rchar();
  const double cpu = segundos_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  auto r = archivista::archivista_indexar(arbol);
  const auto t1 = std::chrono::steady_clock::now();
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::exit(1);
  }
  // Braced initializers are evaluated left to right: processor time is taken before the last
  // reading of rchar.
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), segundos_cpu() - cpu, rchar() - antes,
          r->total_archivos};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: bench_archivo generar FOTOS ARBOL | indexar ARBOL | medir ARBOL [NS_PAR [CPU_PAR]]\n");
    return 2;
  }
  const std::string modo = argv[1];
  if (modo == "generar" && argc >= 4) {
    generar(argv[2], argv[3]);
    return 0;
  }
  const fs::path arbol = argv[2];
  if (modo == "indexar") {
    (void)indexar(arbol);
    return 0;
  }
  // Mean size and the bound min(size, limit) + 16 KiB over the tree.
  std::uint64_t total = 0, cota = 0, n = 0;
  for (const auto& e : fs::recursive_directory_iterator(arbol)) {
    // Names starting with a dot are left out of the mean and the bound.
    if (!e.is_regular_file() || e.path().filename().native()[0] == '.') continue;
    const std::uint64_t t = e.file_size();
    const bool raw = e.path().extension() == ".NEF";
    const std::uint64_t limite = raw ? archivista::kLimiteLecturaRaw : archivista::kLimiteLecturaFoto;
    total += t;
    cota += std::min(t, limite) + archivista::kBytesHashCola;
    ++n;
  }
  // Removing a missing catalog is no error, so a fresh tree also works. Without this step the
  // first run could reuse earlier results.
  fs::remove(archivista::ruta_catalogo(arbol));
  const Corrida primera = indexar(arbol);
  // Measured between the runs, so it is the size of the catalog that the second run finds.
  const std::uint64_t catalogo = fs::file_size(archivista::ruta_catalogo(arbol));
  const Corrida segunda = indexar(arbol);
  // What reading /proc/self/io itself adds to rchar (its figures as long as they are now),
  // taken off the photo bytes below.
  const std::uint64_t r0 = rchar();
  // The second call sees the bytes of the first call already counted, so the difference is the
  // cost of one reading.
  const std::uint64_t propio = rchar() - r0;

  std::printf("archivo: %llu fotos (%d JPEG, %d NEF de ~12 MB), caché caliente; carga 1 / 5 min: %s, %u procesadores\n",
              static_cast<unsigned long long>(primera.archivos), kJpegs, kCrudos, carga().c_str(),
              std::thread::hardware_concurrency());
  std::printf("  primera indexación (hash, EXIF, decodificación, medidas): %8.1f ms, %6.2f s de CPU\n", primera.ms,
              primera.cpu_s);
  if (argc >= 4) {
    // Nanoseconds become milliseconds: 2,500,000,000 gives 2500 ms. A ratio above 1 means the peer
    // took longer than the first indexing.
    const double par = std::strtod(argv[3], nullptr) / 1e6;
    std::printf("  exiftool -fast -r -j (solo metadatos):                     %8.1f ms", par);
    if (argc >= 5) std::printf(", %6.2f s de CPU", std::strtod(argv[4], nullptr));
    std::printf("   (%.2fx; objetivo >= 2x)\n", par / primera.ms);
  }
  std::printf("  bytes leídos por archivo: %.0f (tamaño medio %.0f; cota min(tamaño, límite) + 16 KiB: %.0f)\n",
              static_cast<double>(primera.bytes) / static_cast<double>(n), static_cast<double>(total) / static_cast<double>(n),
              static_cast<double>(cota) / static_cast<double>(n));
  // The last figure is signed because the subtraction can fall below zero when hardly any photo
  // bytes were read.
  std::printf("  reindexado sin cambios: %8.1f ms, %llu bytes leídos (el catálogo: %llu; de fotos: %lld)\n", segunda.ms,
              static_cast<unsigned long long>(segunda.bytes), static_cast<unsigned long long>(catalogo),
              static_cast<long long>(segunda.bytes - propio) - static_cast<long long>(catalogo));
  return 0;
}
