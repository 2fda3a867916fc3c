// Face analysis speed and memory: vision_analizar_foto through the dispatcher on the Base64 text
// of a 6000 x 4000 JPEG, and on a 640 x 427 proxy as the interface sends it.
//   bench_vision preparar FOTO CARPETA  writes foto.jpg (24 MP, quality 92, a painted face),
//                                       foto.b64 (its Base64 text) and proxy.b64 (640 x 427)
//   bench_vision medir ARCHIVO.b64 N     fresh process: resident peak of the first call above
//                                       the idle process, then the median of N further calls
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "main/despachador.hpp"
#include "soporte/archivos.hpp"

namespace fs = std::filesystem;
using namespace quill;
using Reloj = std::chrono::steady_clock;

namespace {

using bench::escribir;
using bench::fallar;
using bench::leer;

// kB of a /proc/self/status line ("VmRSS", "VmHWM").
long kb_de(const char* clave) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind(clave, 0) == 0) return std::atol(linea.c_str() + std::string(clave).size() + 1);
  return 0;
}

void elipse(codec::Imagen& img, double cx, double cy, double rx, double ry, std::uint8_t r, std::uint8_t g,
            std::uint8_t b) {
  for (long y = std::lround(cy - ry); y <= std::lround(cy + ry); ++y)
    for (long x = std::lround(cx - rx); x <= std::lround(cx + rx); ++x) {
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      if (dx * dx + dy * dy > 1 || x < 0 || y < 0 || x >= img.ancho || y >= img.alto) continue;
      std::uint8_t* p = img.datos.data() + (static_cast<std::size_t>(y) * img.ancho + x) * 3;
      p[0] = r, p[1] = g, p[2] = b;
    }
}

void preparar(const fs::path& foto, const fs::path& carpeta) {
  auto d = codec::decodificar(leer(foto));
  if (!d) fallar(d.error());
  auto g = codec::redimensionar_triangulo(codec::a_rgb8(d->imagen), 6000, 4000);
  if (!g) fallar(g.error());
  // A face: skin oval, dark eyes and brows, a mouth.
  elipse(*g, 3000, 1900, 430, 560, 214, 160, 128);
  for (double ex : {2830.0, 3170.0}) {
    elipse(*g, ex, 1780, 70, 34, 245, 240, 235);
    elipse(*g, ex, 1780, 30, 30, 40, 28, 24);
    elipse(*g, ex, 1700, 90, 16, 70, 48, 36);
  }
  elipse(*g, 3000, 2150, 140, 38, 150, 70, 70);
  auto j = codec::codificar_jpeg(*g, 92);
  if (!j) fallar(j.error());
  escribir(carpeta / "foto.jpg", *j);
  escribir(carpeta / "foto.b64", codec::codificar_base64(*j));
  auto p = codec::redimensionar_triangulo(*g, 640, 427);
  if (!p) fallar(p.error());
  auto pj = codec::codificar_jpeg(*p, 85);
  if (!pj) fallar(pj.error());
  escribir(carpeta / "proxy.b64", codec::codificar_base64(*pj));
}

double analizar(const Valor& peticion, ContextoComandos& ctx) {
  const auto t0 = Reloj::now();
  const Valor r = despachar_comando(peticion, ctx);
  const double ms = std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
  if (r.value("ok", false) != true) fallar(r.dump());
  return ms;
}

void medir(const fs::path& archivo, int n) {
  auto ctx = contexto_nuevo();
  const long base = kb_de("VmRSS");
  Valor peticion{{"cmd", "vision_analizar_foto"}};
  peticion["data_url"] = leer(archivo);  // the request holds the text, as the server's would
  analizar(peticion, ctx);
  const long pico = kb_de("VmHWM");
  std::vector<double> t;
  for (int i = 0; i < n; ++i) t.push_back(analizar(peticion, ctx));
  std::sort(t.begin(), t.end());
  std::printf("%.3f %.1f\n", t[t.size() / 2], (pico - base) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc > 1 ? argv[1] : "";
  if (modo == "preparar" && argc == 4)
    preparar(argv[2], argv[3]);
  else if (modo == "medir" && argc == 4)
    medir(argv[2], std::max(1, std::atoi(argv[3])));
  else
    fallar("uso: bench_vision preparar FOTO CARPETA | medir ARCHIVO.b64 N");
  return 0;
}
