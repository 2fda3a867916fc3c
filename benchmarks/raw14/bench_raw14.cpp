// Writes a 6000 × 4000, 14-bit RGGB DNG from a real photo and times our decoder (LibRaw's
// unpack, our passes, the tier-2 frame, full resolution) beside dcraw_emu on the same file,
// plus the peak memory of a process that only decodes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "musculos/raw14/libraw_adaptador.hpp"
#include "musculos/raw14/hilos_raw14.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;
using namespace quill;

namespace {

// The printed text and the memory budgets in main repeat these sizes as literals (6000, 4000,
// 1500×1000), so a change here must be carried there too.
constexpr std::uint32_t kAncho = 6000, kAlto = 4000;
// The full limit lies above the 6000-pixel width, so it does not shrink the frame; the tier-2
// limit gives a quarter of each side, 1500 × 1000.
constexpr std::uint32_t kLimiteTier2 = 1800, kLimiteCompleto = 12000;
constexpr int kRepeticiones = 5;
// White is the largest 14-bit value, 2^14 - 1.
constexpr std::uint16_t kNegro = 512, kBlanco = 16383;

std::vector<std::uint8_t> leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The photo, cropped to 3:2 and scaled bilinearly to 6000 × 4000, as a camera would have
// recorded it: linear light through an RGGB mosaic with as-shot white balance, 14 bits.
prueba::DngSintetico dng_de_foto(const fs::path& jpeg) {
  auto bytes = leer(jpeg);
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, esp = 0;
  if (!tj || tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &esp) != 0) {
    std::fprintf(stderr, "no se pudo leer %s: %s\n", jpeg.c_str(), tjGetErrorStr2(tj));
    std::exit(1);
  }
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  if (tjDecompress2(tj, bytes.data(), bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0) {
    std::fprintf(stderr, "no se pudo decodificar %s: %s\n", jpeg.c_str(), tjGetErrorStr2(tj));
    std::exit(1);
  }
  tjDestroy(tj);
  // Table of the sRGB decoding curve, so that pow runs 256 times and not for every sample. Codes 0
  // to 10 take the straight segment: 10 / 255 = 0.0392 gives 0.0030.
  float lin[256];
  for (int i = 0; i < 256; ++i) {
    const float c = i / 255.0f;
    lin[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  }
  // Centre crop to 3:2.
  int cw = w, ch = h, cx = 0, cy = 0;
  // A 4000 × 3000 photo is too tall for 3:2: its width stays, ch = 2666 and cy = 167. Wider photos
  // lose columns instead.
  if (w * 2 > h * 3) cw = h * 3 / 2, cx = (w - cw) / 2;
  else ch = w * 2 / 3, cy = (h - ch) / 2;

  prueba::DngSintetico d;
  d.ancho = kAncho;
  d.alto = kAlto;
  d.cfa = "RGGB";
  d.negro = {kNegro};
  d.blanco = kBlanco;
  d.neutral = {0.48, 1.0, 0.66};
  d.marca = "Quillcam";
  d.modelo = "Banco 6000";
  d.datos.resize(std::size_t(kAncho) * kAlto);
  // Diffuse white stays below saturation: the scale is 0.85 × 15871 ≈ 13490, so a full green
  // sample lands near 14002 and a full red one near 6987, under 16383.
  const float escala = 0.85f * float(kBlanco - kNegro);
  for (std::uint32_t y = 0; y < kAlto; ++y) {
    // Maps pixel centres to pixel centres, hence the two halves. Without a vertical crop, an
    // enlarged first row falls slightly below 0; the clamps on y0 and ty then repeat the edge row.
    const float fy = cy + (y + 0.5f) * ch / float(kAlto) - 0.5f;
    const int y0 = std::clamp(int(std::floor(fy)), 0, h - 1), y1 = std::min(y0 + 1, h - 1);
    const float ty = std::clamp(fy - y0, 0.0f, 1.0f);
    for (std::uint32_t x = 0; x < kAncho; ++x) {
      // Even rows alternate red and green, odd rows green and blue. The index picks both the
      // channel of the photo and its factor in d.neutral.
      const int c = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
      const float fx = cx + (x + 0.5f) * cw / float(kAncho) - 0.5f;
      const int x0 = std::clamp(int(std::floor(fx)), 0, w - 1), x1 = std::min(x0 + 1, w - 1);
      const float tx = std::clamp(fx - x0, 0.0f, 1.0f);
      // Samples are made linear before they are mixed; interpolating the encoded values would give
      // the wrong light at edges.
      auto m = [&](int yy, int xx) { return lin[rgb[(std::size_t(yy) * w + xx) * 3 + c]]; };
      const float v = (1 - ty) * ((1 - tx) * m(y0, x0) + tx * m(y0, x1)) + ty * ((1 - tx) * m(y1, x0) + tx * m(y1, x1));
      // Grey is recorded in the ratio 0.48 : 1 : 0.66, the same one the DNG carries as its
      // neutral, on top of the black level.
      const float cam = v * float(d.neutral[c]) * escala + kNegro;
      d.datos[std::size_t(y) * kAncho + x] = std::uint16_t(std::clamp(cam + 0.5f, 0.0f, float(kBlanco)));
    }
  }
  return d;
}

double ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy, so the caller's order survives the sort. It needs at least one value; with the odd
// counts used here the result is the true middle one.
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Proceso {
  double ms = 0;
  long pico_kb = 0;
  // Stays -1 when the process ended by a signal, so a test against 0 covers crashes as well.
  int estado = -1;
};

// Runs argv to completion with stdout/stderr discarded; wall time and peak RSS.
Proceso correr(const std::vector<std::string>& argv, const fs::path& dir) {
  Proceso p;
  const auto t = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Files written under relative names land in the temporary folder, which main deletes at the
    // end.
    if (::chdir(dir.c_str()) != 0) _exit(127);
    std::FILE* nulo = std::fopen("/dev/null", "w");
    if (nulo) {
      ::dup2(fileno(nulo), 1);
      ::dup2(fileno(nulo), 2);
    }
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    // Reached only if execvp fails. _exit, unlike exit, does not flush the copy of the parent's
    // stdio buffers, which would print pending text twice.
    _exit(127);
  }
  int st = 0;
  // wait4 reports the usage of this one child; RUSAGE_CHILDREN would give the largest peak among
  // all children waited for so far.
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  p.ms = ms(std::chrono::steady_clock::now() - t);
  p.pico_kb = ru.ru_maxrss;
  p.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return p;
}

// Body of the child that main starts with --solo-decodificar: the frame is dropped and only the
// exit status goes back.
int solo_decodificar(const char* ruta, std::uint32_t limite) {
  auto r = decodificar_raw14_con(ruta, limite, OpcionesDecodificacion{});
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}

const char* cumple(bool b) { return b ? "cumple" : "NO CUMPLE"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--solo-decodificar")
    return solo_decodificar(argv[2], std::uint32_t(std::stoul(argv[3])));
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s FOTO.jpg\n", argv[0]);
    return 2;
  }
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char plantilla[] = "/tmp/quill-bench-raw14-XXXXXX";
  if (!::mkdtemp(plantilla)) return 1;
  const fs::path dir = plantilla;
  const fs::path dng = dir / "bosque_6000x4000.dng";
  // The synthetic DNG is a temporary that dies with this statement, so its 24 million samples are
  // not held during the timings.
  dng_de_foto(argv[1]).escribir(dng);

  double carga[3] = {0, 0, 0};
  (void)::getloadavg(carga, 3);
  std::printf("Núcleos: %u (hilos de los pases: %u), carga de la máquina: %.1f (1 min)\n",
              std::thread::hardware_concurrency(), hilos_raw14_por_defecto(), carga[0]);
  std::printf("DNG: %s, %.1f MB, 6000 × 4000, 14 bits, RGGB\n", dng.c_str(), fs::file_size(dng) / 1e6);

  // Warm the page cache and the pool.
  (void)decodificar_raw14_con(dng.string(), kLimiteTier2, {});

  std::vector<double> desempaquetar, pases_t2, total_t2, pases_full, total_full;
  for (int i = 0; i < kRepeticiones; ++i) {
    TiemposRaw14 t;
    OpcionesDecodificacion op;
    op.tiempos = &t;
    auto a = std::chrono::steady_clock::now();
    auto r = decodificar_raw14_con(dng.string(), kLimiteTier2, op);
    total_t2.push_back(ms(std::chrono::steady_clock::now() - a));
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    // Copied out now because the full-resolution decode below receives the same t through op.
    desempaquetar.push_back(t.desempaquetar);
    pases_t2.push_back(t.pases);
    a = std::chrono::steady_clock::now();
    auto f = decodificar_raw14_con(dng.string(), kLimiteCompleto, op);
    total_full.push_back(ms(std::chrono::steady_clock::now() - a));
    pases_full.push_back(t.pases);
    if (i == 0)
      std::printf("Frames: tier 2 %ux%u, completo %ux%u, pico %.3f, %llu px > 1.0\n", r->ancho, r->alto, f->ancho,
                  f->alto, f->max_energia_lineal, (unsigned long long)f->pixeles_headroom);
  }
  const double unpack = mediana(desempaquetar), p2 = mediana(pases_t2), t2 = mediana(total_t2),
               pf = mediana(pases_full), tf = mediana(total_full);

  // dcraw_emu must be on the PATH: a failed exec gives status 127 and ends the run. Its times
  // include process start and writing the output, and the peaks kept are those of the last run.
  std::vector<double> h, t4;
  long pico_h = 0, pico_4 = 0;
  for (int i = 0; i < 3; ++i) {
    auto a = correr({"dcraw_emu", "-h", dng.string()}, dir);
    auto b = correr({"dcraw_emu", "-4", "-T", dng.string()}, dir);
    if (a.estado != 0 || b.estado != 0) {
      std::fprintf(stderr, "dcraw_emu falló (%d, %d)\n", a.estado, b.estado);
      return 1;
    }
    h.push_back(a.ms);
    t4.push_back(b.ms);
    pico_h = a.pico_kb;
    pico_4 = b.pico_kb;
  }
  const double dh = mediana(h), d4 = mediana(t4);

  // An absolute path is needed because correr changes folder before exec; a relative argv[0] would
  // no longer resolve.
  const std::string yo = fs::read_symlink("/proc/self/exe");
  auto solo2 = correr({yo, "--solo-decodificar", dng.string(), std::to_string(kLimiteTier2)}, dir);
  auto solof = correr({yo, "--solo-decodificar", dng.string(), std::to_string(kLimiteCompleto)}, dir);

  const double mb = 1024.0 * 1024.0;
  // The budget is the larger of two stages: sensor buffer plus plane (45.9 + 91.6 MB), or plane
  // plus RGBA float frame. Tier 2 is bound by the first, about 161 MB with the margin; full
  // resolution by the second, 91.6 + 366.2 + 24 ≈ 482 MB.
  const double buffer = 6000.0 * (4000 + 8) * 2 / mb, plano = 6000.0 * 4000 * 4 / mb;
  const double frame2 = 1500.0 * 1000 * 16 / mb, framef = 6000.0 * 4000 * 16 / mb;
  const double holgura = 24;  // MB: program, libraries, LibRaw's object and tables
  const double tope2 = std::max(buffer + plano, plano + frame2) + holgura;
  const double topef = std::max(buffer + plano, plano + framef) + holgura;

  std::printf("\nMedianas de %d corridas (ms):\n", kRepeticiones);
  std::printf("  LibRaw unpack solo              %8.1f\n", unpack);
  std::printf("  nuestros pases, tier 2 (1500×1000) %5.1f   (%.2f del unpack; objetivo <= 0.33: %s)\n", p2,
              p2 / unpack, cumple(p2 <= unpack / 3));
  std::printf("  nuestros pases, completo        %8.1f\n", pf);
  std::printf("  decodificación tier 2 completa  %8.1f   (%.2f de dcraw_emu -h; objetivo <= 0.39: %s)\n", t2, t2 / dh,
              cumple(t2 <= 0.39 * dh));
  std::printf("  decodificación resolución total %8.1f   (%.2f de dcraw_emu -4 -T; objetivo <= 0.35: %s)\n", tf,
              tf / d4, cumple(tf <= 0.35 * d4));
  std::printf("  dcraw_emu -h                    %8.1f   (pico %.0f MB)\n", dh, pico_h / 1024.0);
  std::printf("  dcraw_emu -4 -T                 %8.1f   (pico %.0f MB)\n", d4, pico_4 / 1024.0);
  std::printf("\nMemoria pico de un proceso que solo decodifica:\n");
  // The exit status is part of the test, since a child that failed early would show a small peak
  // and seem to pass.
  std::printf("  tier 2:   %6.0f MB (tope %.0f MB = max(buffer+plano, plano+frame) + %.0f): %s\n",
              solo2.pico_kb / 1024.0, tope2, holgura, cumple(solo2.estado == 0 && solo2.pico_kb / 1024.0 <= tope2));
  std::printf("  completo: %6.0f MB (tope %.0f MB): %s\n", solof.pico_kb / 1024.0, topef,
              cumple(solof.estado == 0 && solof.pico_kb / 1024.0 <= topef));
  fs::remove_all(dir);
  // Missed targets appear only in the printed text; the exit status stays 0.
  return 0;
}
