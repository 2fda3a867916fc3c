// 16-bit TIFF export of a 6000 x 4000 DNG on the CPU path, and thumbnails of 24-megapixel
// JPEGs and of RAW-like files with an embedded preview. Each measured run is a child process
// so its peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "estomago/miniaturas.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;
using namespace quill;
using Reloj = std::chrono::steady_clock;

namespace {

struct Medida {
  double pared_ms = 0, cpu_ms = 0, pico_mb = 0;
  int estado = 0;
};

template <class F>
Medida en_hijo(F&& f) {
  std::fflush(stdout);
  const auto t0 = Reloj::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int r = f();
    std::fflush(stdout);
    std::_Exit(r);
  }
  int st = 0;
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  Medida m;
  m.pared_ms = std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
  m.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  m.pico_mb = ru.ru_maxrss / 1024.0;
  m.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return m;
}

Medida comando(const std::string& c) {
  return en_hijo([&] { return std::system((c + " >/dev/null 2>&1").c_str()) == 0 ? 0 : 1; });
}

void fila(const char* nombre, const Medida& m, double mpx) {
  std::printf("%-34s %9.0f ms pared  %9.0f ms CPU  %7.0f MB pico  %6.1f ms/MP%s\n", nombre, m.pared_ms, m.cpu_ms,
              m.pico_mb, m.pared_ms / mpx, m.estado == 0 ? "" : "  (falló)");
}

codec::Imagen foto_grande(std::uint32_t w, std::uint32_t h) {
  auto bytes = leer_archivo(fs::path(QUILL_FIXTURES) / "fotos" / "bosque.jpg", 1 << 26);
  auto d = codec::decodificar(*bytes);
  return *codec::redimensionar_lanczos3(d->imagen, w, h);
}

double cpu_proceso_ms() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Wall and process CPU milliseconds per file of hacer_miniatura over `archivos`.
std::pair<double, double> miniaturas_por_archivo(const std::vector<fs::path>& archivos) {
  const auto t0 = Reloj::now();
  const double c0 = cpu_proceso_ms();
  for (const auto& a : archivos)
    if (!estomago::hacer_miniatura(a)) std::printf("  (falló %s)\n", a.c_str());
  const double n = static_cast<double>(archivos.size());
  return {std::chrono::duration<double, std::milli>(Reloj::now() - t0).count() / n, (cpu_proceso_ms() - c0) / n};
}

// A JPEG of about `objetivo` bytes: the quality found by bisection.
std::string jpeg_de_tamano(const codec::Imagen& img, std::size_t objetivo) {
  int bajo = 5, alto = 95;
  std::string mejor = *codec::codificar_jpeg(img, bajo);
  while (bajo < alto) {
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

}  // namespace

int main(int argc, char** argv) {
  // "miniaturas": the thumbnail figures only.
  const bool solo_miniaturas = argc > 1 && std::string(argv[1]) == "miniaturas";
  const fs::path dir = fs::temp_directory_path() / ("quill-bench-export-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("núcleos: %u\n\n", std::thread::hardware_concurrency());
  const std::uint32_t W = 6000, H = 4000;
  const codec::Imagen foto = foto_grande(W, H);

  if (!solo_miniaturas) {
  // A 14-bit RGGB mosaic of the photo.
  prueba::DngSintetico dng;
  dng.ancho = W;
  dng.alto = H;
  dng.datos.resize(std::size_t{W} * H);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const int c = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      const float s = foto.datos[(std::size_t{y} * W + x) * 3 + c] / 255.0f;
      dng.datos[std::size_t{y} * W + x] = static_cast<std::uint16_t>(std::pow(s, 2.2f) * 16383.0f);
    }
  const fs::path raw = dir / "bench.dng";
  dng.escribir(raw);
  std::printf("DNG %ux%u, %.1f MB\n", W, H, fs::file_size(raw) / 1e6);

  const double mpx = W * double(H) / 1e6;
  fila("Quillmere TIFF 16-bit (CPU)", en_hijo([&] {
         auto r = exportacion::exportar_16bit_raw(raw, (dir / "q.tiff").string(), 2, {}, 0, 0, "tiff");
         return r ? 0 : 1;
       }),
       mpx);
  fila("rawtherapee-cli -t -b16 -Y -c",
       comando("rawtherapee-cli -o " + (dir / "rt.tif").string() + " -t -b16 -Y -c " + raw.string()), mpx);
  fila("darktable-cli (TIFF 16-bit)",
       comando("darktable-cli " + raw.string() + " " + (dir / "dt.tif").string() +
               " --core --configdir " + (dir / "dtconf").string() + " --conf plugins/imageio/format/tiff/bpp=16"),
       mpx);
  }

  // Thumbnails, single-threaded each.
  constexpr int kArchivos = 8;
  const std::string jpeg24 = *codec::codificar_jpeg(foto, 85);
  std::vector<fs::path> jpegs, raws;
  std::string lista;
  for (int i = 0; i < kArchivos; ++i) {
    jpegs.push_back(dir / ("f" + std::to_string(i) + ".jpg"));
    std::ofstream(jpegs.back(), std::ios::binary) << jpeg24;
    lista += " " + jpegs.back().string();
  }
  const auto [jpeg_pared, jpeg_cpu] = miniaturas_por_archivo(jpegs);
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
  std::string relleno(25'000'000 - preview.size() - pequena.size(), '\0');
  for (auto& c : relleno) c = static_cast<char>(rng() & 0x7F);
  for (int i = 0; i < kArchivos; ++i) {
    raws.push_back(dir / ("r" + std::to_string(i) + ".nef"));
    std::ofstream(raws.back(), std::ios::binary)
        << relleno.substr(0, 4096) << pequena << relleno.substr(4096, 60000) << preview << relleno.substr(64096);
  }
  const auto [raw_pared, raw_cpu] = miniaturas_por_archivo(raws);
  std::printf("miniatura RAW de %.1f MB con preview %ux%u de %.2f MB, por archivo:\n",
              fs::file_size(raws[0]) / 1e6, W, H, preview.size() / 1e6);
  std::printf("  Quillmere            %6.1f ms pared %6.1f ms CPU   (objetivo: < 30 ms)\n", raw_pared, raw_cpu);
  double carga[3] = {0, 0, 0};
  if (::getloadavg(carga, 3) > 0) std::printf("\ncarga de la máquina: %.1f (1 min)\n", carga[0]);
  fs::remove_all(dir);
  std::fflush(stdout);
  std::_Exit(0);
}
