/*
 * Decodes a camera RAW file with LibRaw and hands its samples to revelar_sensor. The main path
 * opens the file, estimates the peak memory from the header, unpacks, copies the metadata into a
 * DatosSensor and points that record at LibRaw's own buffers. Because the samples are borrowed,
 * the LibRaw object must outlive the development passes. Failures and exceptions come back as
 * error results. An atomic function pointer, apart from this path, selects which decoder
 * decodificar_raw14_vigente calls.
 */
#include "musculos/raw14/libraw_adaptador.hpp"

#include <libraw.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "comun/archivo.hpp"
#include "musculos/raw14/datos_sensor.hpp"
#include "musculos/raw14/decodificar_raw14.hpp"
#include "musculos/raw14/hilos_raw14.hpp"
#include "musculos/raw14/revelado.hpp"
#include "musculos/raw14/textos.hpp"

namespace quill {
namespace {

using namespace textos_raw14;

constexpr std::uint64_t kMb = 1024 * 1024;
// Default cap: a 100-megapixel sensor developed at full size fits; a hostile header does not.
constexpr std::uint64_t kMaxMbPorDefecto = 4096;
constexpr std::uint64_t kMaxMbMinimo = 64;
// In MB, so the largest accepted setting is 2^40 bytes and the multiplication by kMb cannot
// overflow 64 bits.
constexpr std::uint64_t kMaxMbTope = 1048576;
// EXIF LightSource value of the D65 illuminant (DNG CalibrationIlluminant).
constexpr unsigned kIluminanteD65 = 21;

// Adds the common decoding prefix. Errors from revelar_sensor are returned as they are, without
// passing through here.
Error fallo(const std::string& detalle) { return error(std::string(kErrorDecodificar) + detalle); }

// LibRaw's constructor touches process-wide tables: one at a time.
std::unique_ptr<LibRaw> crear_libraw() {
  // Held only while the object is constructed; the decodes themselves run side by side.
  static std::mutex m;
  std::lock_guard l(m);
  auto lr = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK |
                                     LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  return lr;
}

// The bound keeps the read inside the array even when the text fills it with no terminator.
std::string texto_c(const char* s, std::size_t tope) { return std::string(s, strnlen(s, tope)); }

// An all-zero matrix marks an entry the file did not fill in; matriz_de passes over it.
bool es_cero(const float (*m)[3], int filas) {
  for (int i = 0; i < filas; ++i)
    for (int j = 0; j < 3; ++j)
      if (m[i][j] != 0.0f) return false;
  return true;
}

// The XYZ-to-camera matrix: a DNG's lives in dng_color (D65 entry first), other files'
// in cam_xyz.
Matriz3 matriz_de(const libraw_colordata_t& c) {
  // Order of choice: a filled D65 matrix, then the first filled matrix of any illuminant, then
  // cam_xyz. If both DNG entries are D65, the later one wins, since the first loop does not stop.
  const float(*elegida)[3] = nullptr;
  for (const auto& dc : c.dng_color)
    if (dc.illuminant == kIluminanteD65 && !es_cero(dc.colormatrix, 3)) elegida = dc.colormatrix;
  if (!elegida)
    for (const auto& dc : c.dng_color)
      if (!es_cero(dc.colormatrix, 3)) {
        elegida = dc.colormatrix;
        break;
      }
  if (!elegida) elegida = c.cam_xyz;
  // Only the first three camera channels are kept; the source's fourth row is dropped.
  Matriz3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = elegida[i][j];
  return m;
}

// An index outside 0..3 or an empty letter becomes '?', so the name keeps one character per
// pattern cell.
char letra(const libraw_iparams_t& ip, int indice) {
  return indice >= 0 && indice < 4 && ip.cdesc[indice] ? ip.cdesc[indice] : '?';
}

std::string nombre_patron(LibRaw& lr) {
  const auto& ip = lr.imgdata.idata;
  // A zero filter word means there is no mosaic, so the name depends only on the number of
  // colours.
  if (ip.filters == 0)
    return std::string(ip.colors == 1 ? kPatronMonocromo : kPatronLineal);
  int filas = 2, columnas = 2;
  if (ip.filters == 9) filas = columnas = 6;         // X-Trans
  else if (ip.filters == 1) filas = columnas = 16;   // Leaf
  else if (ip.filters < 1000) filas = columnas = 8;  // other small-grid layouts
  else {
    // dcraw's filter word spans 8 rows × 2 columns; most cameras repeat every 2 rows.
    for (int y = 2; y < 8 && filas == 2; ++y)
      for (int x = 0; x < 2; ++x)
        if (lr.COLOR(y, x) != lr.COLOR(y % 2, x)) filas = 8;
  }
  // Row by row: a 2 × 2 pattern gives four letters such as RGGB, X-Trans gives 36.
  std::string s;
  for (int y = 0; y < filas; ++y)
    for (int x = 0; x < columnas; ++x) s += letra(ip, lr.COLOR(y, x));
  return s;
}

// Black level per colour index: black + cblack[i] + the mean of the repeat-pattern cells
// (after cblack[6]) whose colour is i; a cell without colour filter counts for every index.
std::vector<Racional> negros_de(LibRaw& lr) {
  const auto& c = lr.imgdata.color;
  std::array<std::uint64_t, 4> suma{}, cuenta{};
  const unsigned filas = c.cblack[4], columnas = c.cblack[5];
  // The product is taken in 64 bits so large dimensions cannot wrap, and the bound keeps every
  // index 6 + y * columnas + x inside cblack.
  if (filas && columnas && std::uint64_t(filas) * columnas <= LIBRAW_CBLACK_SIZE - 6) {
    for (unsigned y = 0; y < filas; ++y)
      for (unsigned x = 0; x < columnas; ++x) {
        const int i = lr.COLOR(int(y), int(x));
        const unsigned v = c.cblack[6 + y * columnas + x];
        for (int k = 0; k < 4; ++k)
          if (i == k || i > 3) {
            suma[k] += v;
            ++cuenta[k];
          }
      }
  }
  std::vector<Racional> r(4);
  for (int k = 0; k < 4; ++k) {
    // With no matching cell the divisor is 1 and the sum 0, leaving black + cblack[k].
    const std::uint64_t n = cuenta[k] ? cuenta[k] : 1;
    // Kept as a fraction so the mean is not rounded: black 512, cblack[k] 0 and four cells adding
    // up to 6 give 2054/4, that is 513.5.
    const std::uint64_t total = (std::uint64_t(c.black) + c.cblack[k]) * n + suma[k];
    // A numerator beyond 32 bits falls back to the whole-number mean over 1, losing the fraction.
    if (total <= 0xFFFFFFFFu) r[k] = Racional{std::uint32_t(total), std::uint32_t(n)};
    else r[k] = Racional{std::uint32_t(std::min<std::uint64_t>(total / n, 0xFFFFFFFFu)), 1};
  }
  return r;
}

// Points `d` at LibRaw's unpacked samples (no copy). False when there are none.
bool apuntar_muestras(const LibRaw& lr, DatosSensor& d) {
  const auto& S = lr.imgdata.sizes;
  const auto& R = lr.imgdata.rawdata;
  struct Vista {
    const void* p;
    bool flotantes;
    std::uint32_t vps;
  };
  // The first buffer that is not null is used, so integer samples come before float ones.
  const Vista vistas[] = {{R.raw_image, false, 1},   {R.color4_image, false, 4},
                          {R.color3_image, false, 3}, {R.float_image, true, 1},
                          {R.float4_image, true, 4},  {R.float3_image, true, 3}};
  for (const auto& v : vistas) {
    if (!v.p) continue;
    const std::size_t tam = v.flotantes ? sizeof(float) : sizeof(std::uint16_t);
    // raw_pitch is in bytes and includes row padding; the record counts in values, so 12000 bytes
    // of 16-bit samples make a step of 6000.
    const std::size_t paso = S.raw_pitch / tam;
    const std::size_t n = paso * S.raw_height;
    d.flotantes = v.flotantes;
    d.valores_por_sitio = v.vps;
    d.paso = paso;
    // Skips the masked border: top margin 10, left margin 4, step 6000 and one value per site
    // start at 60004.
    d.inicio = std::size_t(S.top_margin) * paso + std::size_t(S.left_margin) * v.vps;
    if (v.flotantes) d.reales = {static_cast<const float*>(v.p), n};
    else d.enteros = {static_cast<const std::uint16_t*>(v.p), n};
    // A visible area reaching past the row leaves the buffer short: reported as incomplete.
    if (std::size_t(S.left_margin + S.width) * v.vps > paso) d.paso = 0, d.inicio = n;
    return true;
  }
  return false;
}

// Fills everything except the samples, which apuntar_muestras adds. The caller must have unpacked
// the file first.
DatosSensor datos_de(LibRaw& lr) {
  const auto& I = lr.imgdata;
  DatosSensor d;
  d.ancho = I.sizes.width;
  d.alto = I.sizes.height;
  for (std::uint32_t y = 0; y < kLadoPatron; ++y)
    for (std::uint32_t x = 0; x < kLadoPatron; ++x)
      d.colores[y * kLadoPatron + x] = std::uint8_t(std::clamp(lr.COLOR(int(y), int(x)), 0, 255));
  d.patron = nombre_patron(lr);
  d.negros = negros_de(lr);
  // A single entry, which calibrar applies to all four channels.
  d.blancos = {I.color.maximum};
  for (int i = 0; i < 4; ++i) d.balance[i] = I.color.cam_mul[i];
  d.xyz_a_camara = matriz_de(I.color);
  d.marca = texto_c(I.idata.make, sizeof(I.idata.make));
  d.modelo = texto_c(I.idata.model, sizeof(I.idata.model));
  return d;
}

}  // namespace

std::uint64_t max_bytes_raw14_por_defecto() {
  if (const char* v = std::getenv("QUILLMERE_RAW14_MAX_MB")) {
    char* fin = nullptr;
    unsigned long long n = std::strtoull(v, &fin, 10);
    // Requires at least one digit and nothing after the number; "512MB" or a value out of range
    // leaves the default in force.
    if (fin != v && *fin == '\0' && n >= kMaxMbMinimo && n <= kMaxMbTope) return n * kMb;
  }
  return kMaxMbPorDefecto * kMb;
}

Resultado<FrameRaw14> decodificar_raw14_con(const std::string& ruta, std::uint32_t limite_lado,
                                            const OpcionesDecodificacion& op) {
  const auto inicio = std::chrono::steady_clock::now();
  try {
    const std::uint64_t max_bytes = op.max_bytes ? op.max_bytes : max_bytes_raw14_por_defecto();
    auto lr = crear_libraw();
    // LibRaw takes its own limit in whole MB, so a cap below 1 MB is raised to 1 here; the byte
    // cap is still checked below.
    lr->imgdata.params.max_raw_memory_mb =
        unsigned(std::clamp<std::uint64_t>(max_bytes / kMb, 1, 0xFFFFFFFFu));
    using reloj = std::chrono::steady_clock;
    auto ms_desde = [](reloj::time_point t) {
      return std::chrono::duration<double, std::milli>(reloj::now() - t).count();
    };
    auto t = reloj::now();
    // Stays in scope past unpack, which still has to read the samples.
    auto archivo = abrir_archivo_regular(ruta);
    if (!archivo) return fallo(archivo.error());
    int r = lr->open_file(archivo->ruta_descriptor().c_str());
    // Stored before the result is checked, so a failed open reports its time too.
    if (op.tiempos) op.tiempos->abrir = ms_desde(t);
    if (r != LIBRAW_SUCCESS) return fallo(libraw_strerror(r));

    // What this call will hold at its peak, from the header alone, before anything is unpacked.
    const auto& S = lr->imgdata.sizes;
    const auto& ip = lr->imgdata.idata;
    // The buffer layout is not known before unpacking: data that is neither mosaic nor monochrome
    // is counted at four values per site.
    const std::uint32_t vps = (ip.filters || ip.colors == 1) ? 1 : 4;
    // Two bytes per value and eight spare rows: a 6000 × 4000 mosaic counts 6000 × 4008 × 2 =
    // 48096000 bytes.
    const std::uint64_t buffer = std::uint64_t(S.raw_width) * (std::uint64_t(S.raw_height) + 8) * 2 * vps;
    const std::uint64_t total = buffer + bytes_de_trabajo(S.width, S.height, vps, limite_lado);
    // The needed size is rounded up to whole MB for the message.
    if (total > max_bytes)
      return fallo("la imagen necesita " + std::to_string((total + kMb - 1) / kMb) +
                   " MB y el límite es " + std::to_string(max_bytes / kMb) + " MB");

    t = reloj::now();
    r = lr->unpack();
    if (op.tiempos) op.tiempos->desempaquetar = ms_desde(t);
    if (r != LIBRAW_SUCCESS) return fallo(libraw_strerror(r));
    // Started before datos_de, so the time of the passes includes reading the metadata.
    t = reloj::now();
    // From here on d refers to memory owned by lr; it must not be used after lr is gone.
    DatosSensor d = datos_de(*lr);
    if (!apuntar_muestras(*lr, d)) return fallo(std::string(kSinMuestras));

    OpcionesRevelado rev;
    rev.hilos = op.hilos ? op.hilos : hilos_raw14_por_defecto();
    // The start of the whole call, so the frame's tiempo_ms covers opening and unpacking as well
    // as the passes.
    rev.inicio = inicio;
    rev.destino = op.destino;
    auto frame = revelar_sensor(d, limite_lado, rev);
    if (op.tiempos) op.tiempos->pases = ms_desde(t);
    return frame;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first to give its own
    // text.
    return fallo(std::string(kMemoriaInsuficiente));
  } catch (const std::exception& e) {
    return fallo(e.what());
  } catch (...) {
    return fallo("error desconocido");
  }
}

Resultado<FrameRaw14> decodificar_raw14(const std::string& ruta, std::uint32_t limite_lado) {
  return decodificar_raw14_con(ruta, limite_lado, OpcionesDecodificacion{});
}

std::vector<std::uint8_t> copiar_frame_raw14(const FrameRaw14& frame) {
  const auto& p = frame.pixeles_rgba;
  std::vector<std::uint8_t> b(p.size() * 4);
  if constexpr (std::endian::native == std::endian::little) {
    // An empty vector may give a null pointer, which memcpy does not accept even for zero bytes.
    if (!p.empty()) std::memcpy(b.data(), p.data(), b.size());
  } else {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const auto u = std::bit_cast<std::uint32_t>(p[i]);
      // Low byte first, which gives the same little-endian output as the copy above.
      for (int k = 0; k < 4; ++k) b[i * 4 + k] = std::uint8_t(u >> (8 * k));
    }
  }
  return b;
}

}  // namespace quill

namespace quill {
namespace {
// Null selects the real decoder. Atomic, so it can be replaced while other threads are decoding.
std::atomic<FuncionDecodificarRaw14> g_decodificador{nullptr};
}  // namespace

void fijar_decodificador_raw14(FuncionDecodificarRaw14 f) { g_decodificador.store(f); }

Resultado<FrameRaw14> decodificar_raw14_vigente(const std::string& ruta, std::uint32_t limite_lado) {
  // Loaded once, so the null test and the call see the same pointer even if another thread changes
  // it in between.
  const FuncionDecodificarRaw14 f = g_decodificador.load();
  return f ? f(ruta, limite_lado) : decodificar_raw14(ruta, limite_lado);
}

}  // namespace quill
