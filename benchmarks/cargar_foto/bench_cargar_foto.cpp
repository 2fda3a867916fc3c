// Photo loading speed: cargar_ruta on a 24-megapixel JPEG and on a RAW-like file holding a
// 6000 x 4000 preview, split into its steps; EXIF summaries over 1,000 camera files beside
// one exiftool run over the same files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "comun/json.hpp"
#include "estomago/cargar_foto.hpp"
#include "exif_nativo/exif_foto.hpp"
#include "main/despachador.hpp"
#include "soporte/archivos.hpp"

namespace fs = std::filesystem;
using namespace quill;
using Reloj = std::chrono::steady_clock;

namespace {

constexpr int kRepeticiones = 15;
constexpr int kCopiasExif = 1000;
constexpr std::uint32_t kAncho = 6000, kAlto = 4000;
// 25 << 20 is 26,214,400 bytes. A longer preview would be kept whole, with no noise after it.
constexpr std::size_t kBytesCrudo = 25u << 20;

using bench::escribir;
using bench::fallar;
using bench::leer;

// A fixture photo scaled to 6000 x 4000 and encoded at `calidad`.
std::string jpeg_24mp(const fs::path& origen, int calidad) {
  // Both steps that follow depend on the one before, so each result is checked before it is used.
  auto d = codec::decodificar(leer(origen));
  if (!d) fallar(d.error());
  auto g = codec::redimensionar_triangulo(d->imagen, kAncho, kAlto);
  if (!g) fallar(g.error());
  auto j = codec::codificar_jpeg(*g, calidad);
  if (!j) fallar(j.error());
  return std::move(*j);
}

// A TIFF-like header, the preview, then sensor-like noise up to 25 MB.
std::string crudo_con_preview(const std::string& preview) {
  // The explicit length keeps the zero bytes, where a plain C string would end after three
  // characters. The header marks a little-endian TIFF whose first directory is at offset 8.
  std::string s("II*\0\x08\0\0\0", 8);
  // These zeros give that directory an entry count of 0. The preview then starts at byte 8 + 4096
  // = 4104.
  s += std::string(4096, '\0');
  s += preview;
  // A fixed seed makes the noise, and so the file, the same on each run.
  std::mt19937 gen(11);
  while (s.size() < kBytesCrudo) s += static_cast<char>(gen() & 0x3F);  // 14-bit-like samples: no 0xFF runs
  return s;
}

// Sorts its own copy, leaving the caller's samples in order. The list must not be empty. With 15
// samples it returns the one at index 7, with seven on either side.
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms(Reloj::time_point a, Reloj::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Each round loads the photo twice: once directly, to split the time into steps, and once through
// the dispatcher, to time the whole command. The total is thus measured on its own and is not the
// sum of the steps.
void medir_foto(const char* etiqueta, const fs::path& ruta) {
  std::vector<double> lectura, tamano, base64, resto, serial, total;
  // One context serves all rounds, so the cost of creating it stays out of the timings.
  ContextoComandos ctx = contexto_nuevo();
  for (int i = 0; i < kRepeticiones; ++i) {
    estomago::TiemposCarga t;
    auto f = estomago::cargar_foto(ruta, &t);
    if (!f) fallar(f.error());
    Valor respuesta = {{"ok", true}};
    // The photo is moved into the reply before the clock starts, so the serialization figure
    // covers turning the finished value into text and not building it.
    respuesta["foto"] = estomago::foto_a_valor(std::move(*f));
    const auto a = Reloj::now();
    const std::string s = serializar_compacto(respuesta);
    const auto b = Reloj::now();
    lectura.push_back(t.lectura);
    tamano.push_back(t.tamano);
    base64.push_back(t.base64);
    resto.push_back(t.resto);
    serial.push_back(ms(a, b));
    // The whole command as the server runs it: dispatch and reply text.
    const auto c = Reloj::now();
    const std::string r = serializar_compacto(despachar_comando({{"cmd", "cargar_ruta"}, {"ruta", ruta.string()}}, ctx));
    total.push_back(ms(c, Reloj::now()));
    // An error reply is far shorter than one carrying a photo. If the direct text has 4 MB, a
    // dispatched one below 2 MB stops the benchmark instead of passing as a fast load.
    if (r.size() < s.size() / 2) fallar("respuesta inesperada");
  }
  // Each column is a median of its own, so the figures in a row may come from different rounds,
  // and steps that overlap in time can add up to more than the total.
  std::printf("%-28s %7.1f MB  total %6.1f ms  (lectura %5.1f, tamaño %5.1f, base64 %5.1f, serialización %5.1f, resto %4.1f)  objetivo < 40 ms: %s\n",
              etiqueta, static_cast<double>(fs::file_size(ruta)) / 1e6, mediana(total), mediana(lectura),
              mediana(tamano), mediana(base64), mediana(serial), mediana(resto),
              mediana(total) < 40 ? "sí" : "NO");
}

// Spreads the few camera files over 1,000 copies, so that the peer's start-up cost is shared among
// many files, then times both programs on that folder.
void medir_exif(const fs::path& camaras, const fs::path& destino) {
  std::vector<fs::path> fuentes;
  for (const auto& e : fs::directory_iterator(camaras))
    if (e.is_regular_file()) fuentes.push_back(e.path());
  // Directory order is unspecified; sorting fixes which source each copy number gets.
  std::sort(fuentes.begin(), fuentes.end());
  if (fuentes.empty()) fallar("sin archivos de cámaras");
  fs::create_directories(destino);
  std::vector<fs::path> copias;
  for (int i = 0; i < kCopiasExif; ++i) {
    // Sources repeat in turn: with 30 of them, copy 31 comes from index 1. The number in front of
    // the name keeps repeated sources apart.
    const fs::path& f = fuentes[static_cast<std::size_t>(i) % fuentes.size()];
    const fs::path c = destino / (std::to_string(i) + "_" + f.filename().string());
    // Overwriting lets the benchmark run again in the same folder.
    fs::copy_file(f, c, fs::copy_options::overwrite_existing);
    copias.push_back(c);
  }
  std::size_t con_camara = 0;
  const auto a = Reloj::now();
  // Reading the file is inside the timed loop because the peer has to read its files as well.
  for (const fs::path& c : copias) {
    auto b = leer_archivo(c, 1ull << 26);
    if (!b) fallar(b.error());
    // Counting the summaries with a camera uses the result and shows in the output whether the
    // parsing found anything.
    if (!exif::leer_exif(std::string_view(*b)).camara.empty()) ++con_camara;
  }
  const double nuestro = ms(a, Reloj::now());
  // The quotes keep a folder name with spaces in one argument. The time taken includes starting
  // the shell and the peer.
  const std::string orden = "exiftool -fast -s '" + destino.string() + "' > /dev/null 2>&1";
  const auto b = Reloj::now();
  const int rc = std::system(orden.c_str());
  const double exiftool = ms(b, Reloj::now());
  std::printf("EXIF: %d archivos (%zu con cámara) en %.1f ms = %.1f µs por resumen\n", kCopiasExif,
              con_camara, nuestro, nuestro * 1000 / kCopiasExif);
  // A nonzero code covers a missing program and one that ended with an error; in both cases its
  // time means nothing, so no ratio is printed.
  if (rc != 0) {
    std::printf("exiftool no disponible (código %d)\n", rc);
    return;
  }
  std::printf("exiftool -fast -s una vez sobre los mismos: %.0f ms; %.0f veces más rápido (objetivo ≥ 50): %s\n",
              exiftool, exiftool / nuestro, exiftool / nuestro >= 50 ? "sí" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fallar("uso: bench_cargar_foto FIXTURES CARPETA_TEMPORAL");
  const fs::path fixtures = argv[1], tmp = argv[2];
  std::printf("núcleos: %u\n", std::thread::hardware_concurrency());

  const std::string jpeg = jpeg_24mp(fixtures / "fotos" / "bosque.jpg", 85);
  escribir(tmp / "bosque_24mp.jpg", jpeg);
  const std::string preview = jpeg_24mp(fixtures / "fotos" / "hoja.jpg", 92);
  // The whole preview is embedded unchanged, so both photo cases decode an image of the same
  // dimensions.
  escribir(tmp / "hoja_crudo.nef", crudo_con_preview(preview));
  std::printf("JPEG 6000×4000 de %.2f MB; preview 6000×4000 de %.2f MB dentro del RAW\n",
              static_cast<double>(jpeg.size()) / 1e6, static_cast<double>(preview.size()) / 1e6);

  std::printf("(medianas de %d cargas; el base64, el EXIF y la receta corren a la par de la comprobación de tamaño;\n"
              " la comprobación decodifica a 1/8 en la DCT pero decodifica la entropía entera en un hilo)\n",
              kRepeticiones);
  medir_foto("cargar_ruta JPEG 24 MP", tmp / "bosque_24mp.jpg");
  medir_foto("cargar_ruta RAW con preview", tmp / "hoja_crudo.nef");
  medir_exif(fixtures / "camaras", tmp / "exif");
  return 0;
}
