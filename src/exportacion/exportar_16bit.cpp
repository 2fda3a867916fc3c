/*
 * Decodes a RAW file, develops it in linear float RGBA, quantises it to RGB, applies the turn and
 * resize, encodes it and replaces the destination file. Tier 2 does the develop and quantising row
 * by row inside the decoder through two callbacks, which fill either an image or the TIFF's own
 * buffer, already turned when no resize follows. Other tiers take the whole frame, try the GPU and
 * fall back to the CPU. Both routes meet before the resize step, where the optional `tiff` and
 * `colocacion` tell which work is already done.
 */
#include "exportacion/exportar_16bit.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "codec/codificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "comun/paralelo.hpp"
#include "comun/texto.hpp"
#include "exportacion/revelado_cpu.hpp"
#include "exportacion/shader_revelado.hpp"
#include "exportacion/textos.hpp"
#include "musculos/raw14/decodificar_raw14.hpp"
#include "musculos/raw14/hilos_raw14.hpp"
#include "musculos/raw14/libraw_adaptador.hpp"
#include "plataforma/gpu_computo.hpp"

namespace quill::exportacion {

namespace {


enum class Salida { Png16, Tiff16, Webp8, Jxl8, Jpeg8 };

// Lower-cased `formato` to the file written; every other value gives JPEG. A "jxl" asked
// for gets JPEG XL, not JPEG bytes under that name.
constexpr std::pair<std::string_view, Salida> kSalidas[] = {
    {"png", Salida::Png16}, {"tif", Salida::Tiff16}, {"tiff", Salida::Tiff16},
    {"webp", Salida::Webp8}, {"jxl", Salida::Jxl8},
};

Salida salida_de(const std::string& formato_min) {
  for (const auto& [nombre, salida] : kSalidas)
    if (nombre == formato_min) return salida;
  return Salida::Jpeg8;
}

bool es16(Salida s) { return s == Salida::Png16 || s == Salida::Tiff16; }

constexpr std::size_t kPixelesPorBloque = 65536;

}  // namespace

std::string_view etiqueta(Camino c) {
  switch (c) {
    case Camino::Gpu: return textos::kGpuCompute;
    case Camino::CpuSeguro: return textos::kCpuSafe;
    case Camino::CpuRespaldo: return textos::kCpuFallback;
  }
  return textos::kCpuFallback;
}

// The order of the 16 floats is the layout the shader reads, so a change here needs the same
// change there. The switch travels as 1.0 or 0.0, and two zeros fill the block up to 64 bytes.
std::vector<std::byte> bloque_uniformes(const ParamsExportGpu& p, std::uint32_t ancho, std::uint32_t alto) {
  const std::uint64_t n = std::uint64_t{ancho} * alto;
  const float v[16] = {p.ev,        p.luces,    p.sombras,    p.contraste,
                       p.blancos,   p.negros,   p.temp,       p.matiz,
                       p.sat_oklch, p.vibrance, p.bn_activo ? 1.0f : 0.0f, static_cast<float>(n),
                       static_cast<float>(ancho), static_cast<float>(alto), 0.0f, 0.0f};
  std::vector<std::byte> b(sizeof v);
  std::memcpy(b.data(), v, sizeof v);
  return b;
}

// Tier 2 goes straight to the CPU. Any other tier tries the GPU and ends on the CPU when the frame
// is empty, its size doesn't match ancho × alto, or the job isn't reported as done. The returned
// value separates the chosen CPU path from the fallback, and the report text shows it.
Camino revelar(std::span<float> frame, std::uint32_t ancho, std::uint32_t alto, std::uint8_t tier,
               const ParamsExportGpu& p) {
  if (tier == 2) {
    revelar_cpu_f32_en_sitio(frame, p);
    return Camino::CpuSeguro;
  }
  const std::uint64_t n = frame.size() / 4;
  if (n > 0 && n == std::uint64_t{ancho} * alto) {
    plataforma::gpu::TrabajoComputo t;
    const auto u = bloque_uniformes(p, ancho, alto);
    t.spirv = spirv_revelado16();
    t.uniformes = u;
    t.entrada = std::as_bytes(std::span<const float>(frame));
    // Four floats of 4 bytes for each pixel.
    t.bytes_salida = n * 16;
    // Rounded up to whole groups of 8 pixels so the right and bottom edges are covered: a width of
    // 4001 needs 501 groups.
    t.grupos_x = (ancho + 7) / 8;
    t.grupos_y = (alto + 7) / 8;
    // The frame was copied to the device before the dispatch: the result may overwrite it.
    t.destino = std::as_writable_bytes(frame);
    if (plataforma::gpu::ejecutar_computo(t).desenlace == plataforma::gpu::Desenlace::Hecho) return Camino::Gpu;
  }
  // The fallback develops the same buffer that was offered as the job's destination, so it relies
  // on a failed job leaving the frame as it was.
  revelar_cpu_f32_en_sitio(frame, p);
  return Camino::CpuRespaldo;
}

// Both ends are settled before the scaling, so NaN and infinities don't reach lround. 0.5 scales
// to 32767.5 and gives 32768.
std::uint16_t cuantizar16(float v) {
  if (!(v > 0.0f)) return 0;  // negative and NaN
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(std::lround(v * 65535.0f));
}

std::uint8_t cuantizar8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

// Reads four floats a pixel and writes three samples, dropping alpha. `destino` needs room for 6
// bytes a pixel with `de16`, otherwise 3.
void cuantizar_fila(const float* v, std::size_t pixeles, bool de16, std::uint8_t* destino) {
  if (de16) {
    auto* s = reinterpret_cast<std::uint16_t*>(destino);
    for (std::size_t i = 0; i < pixeles; ++i)
      for (int c = 0; c < 3; ++c) s[i * 3 + c] = cuantizar16(v[i * 4 + c]);
  } else {
    for (std::size_t i = 0; i < pixeles; ++i)
      for (int c = 0; c < 3; ++c) destino[i * 3 + c] = cuantizar8(v[i * 4 + c]);
  }
}

Resultado<codec::Imagen> a_imagen(std::span<const float> v, std::uint32_t ancho, std::uint32_t alto, bool de16) {
  auto img = codec::crear_imagen(ancho, alto, 3, de16 ? 16 : 8);
  if (!img) return error(std::string(de16 ? textos::kErrorImagen16 : textos::kErrorImagen8));
  // The smaller of the two pixel counts keeps the loop inside both buffers when the span and the
  // stated size disagree.
  const std::size_t p = std::min<std::size_t>(std::size_t{ancho} * alto, v.size() / 4);
  codec::Imagen& im = *img;
  // Workers get separate pixel ranges [d, h), so they write without a lock. With 16 bits, a range
  // starting at pixel 65536 reads from float 262144 and writes from byte 393216.
  en_paralelo(p, kPixelesPorBloque, [&](std::size_t d, std::size_t h) {
    cuantizar_fila(v.data() + d * 4, h - d, de16, im.datos.data() + d * 3 * im.bytes_por_muestra());
  });
  return img;
}

Estado escribir_exportacion(const std::string& destino, std::string_view bytes) {
  // A temporary file beside the destination, renamed over it: an interrupted export never
  // destroys a file that was there. The callers put their own lead before the system's text.
  return escribir_archivo_atomico(destino, bytes, {.encabezado = false});
}

Resultado<std::string> exportar_16bit_raw(const std::string& ruta_raw, const std::string& destino,
                                          std::uint8_t tier, const ParamsExportGpu& p, std::uint32_t ancho,
                                          std::uint32_t alto, const std::string& formato,
                                          TiemposExportacion* tiempos, const AjustesSalida& ajustes) {
  if (auto e = comprobar_tamano_salida(ancho, alto, formato); !e) return Error{e.error()};
  using Reloj = std::chrono::steady_clock;
  const auto t0 = Reloj::now();
  auto ms_desde = [](Reloj::time_point t) { return std::chrono::duration<double, std::milli>(Reloj::now() - t).count(); };
  try {
    const std::string fmin = ascii_minusculas(formato);
    const Salida salida = salida_de(fmin);
    const bool de16 = es16(salida);
    const std::string_view prefijo = de16 ? textos::kErrorGuardar16 : textos::kErrorGuardar8;
    const std::string_view error_imagen = de16 ? textos::kErrorImagen16 : textos::kErrorImagen8;
    // Starts as a valid empty picture, so a false `img` later means that a step recorded a
    // failure.
    Resultado<codec::Imagen> img = codec::Imagen{};
    // A 16-bit TIFF at the frame's own size is written row by row into the file's own bytes.
    std::optional<codec::TiffEnSitio> tiff;
    // Set when the rows go straight into the turned picture (no resize asked beyond the turn).
    std::optional<codec::ColocacionGiro> colocacion;
    Camino camino = Camino::CpuSeguro;
    TiemposRaw14 t_raw;
    OpcionesDecodificacion op;
    // The decoder reports its stage times through this pointer on both routes; they are copied to
    // the caller's struct after the decode.
    op.tiempos = &t_raw;
    if (tier == 2) {
      // The CPU path develops and quantises each row as the decoder finishes it: the float
      // frame is never held whole.
      std::atomic<std::int64_t> revelado_ns{0};
      const codec::Giro& giro = ajustes.giro;
      DestinoFilas filas;
      // Chooses the row target from the decoded size, and must run before the first row: `fila`
      // reads `tiff`, `img` and `colocacion` as this callback leaves them.
      filas.preparar = [&](std::uint32_t w, std::uint32_t h) {
        const std::uint32_t wt = giro.ancho_de(w, h), ht = giro.alto_de(w, h);
        // A resized output is made from the whole quantised frame afterwards.
        const bool redimensiona = ancho != 0 && alto != 0 && (ancho != wt || alto != ht);
        if (!redimensiona && !giro.identidad()) colocacion = codec::colocacion_girada(giro, w, h);
        // With a resize to come, the buffer keeps the untouched w × h orientation, because
        // redimensionar_girado applies the turn itself. Otherwise it has the turned size from the
        // start.
        const std::uint32_t dw = redimensiona ? w : wt, dh = redimensiona ? h : ht;
        if (salida == Salida::Tiff16 && !redimensiona) {
          if (auto t = codec::TiffEnSitio::crear(dw, dh, 3, 16)) tiff.emplace(std::move(*t));
        } else {
          img = codec::crear_imagen(dw, dh, 3, de16 ? 16 : 8, true);
        }
        if (!img || (salida == Salida::Tiff16 && !redimensiona && !tiff)) {
          img = error(std::string(error_imagen));
          throw std::runtime_error(img.error());  // stops the decode; the text above is returned
        }
      };
      // Depends only on y and the row's own pixels, so rows may finish in any order. Each row
      // writes its own set of pixels in the shared buffer, which is why no lock is taken.
      filas.fila = [&](std::uint32_t y, std::span<float> rgba) {
        const auto t = Reloj::now();
        revelar_cpu_f32_en_sitio(rgba, p);
        const std::size_t w = rgba.size() / 4;
        // Both pictures are packed rows of 3 samples: pixel k starts at byte k * px.
        std::uint8_t* base = tiff ? tiff->fila(0) : img->datos.data();
        const std::size_t px = de16 ? 6 : 3;
        if (!colocacion) {
          // The offset is computed in size_t, since y * w * px passes 32 bits on large frames.
          cuantizar_fila(rgba.data(), w, de16, base + std::size_t{y} * w * px);
        } else {
          // Each pixel to its place in the turned picture: no turned copy of the frame.
          std::uint8_t tramo[6 * 64];
          // Pixel x of the row goes to index inicio + x * paso. For a horizontal mirror of a frame
          // 4 pixels wide, row 1 starts at 7 and steps by -1, filling 7, 6, 5, 4. The step can be
          // negative, hence the signed 64-bit arithmetic.
          const std::int64_t inicio = colocacion->inicio(y), paso = colocacion->paso;
          // Batches of 64 pixels keep the scratch buffer at 384 bytes on the stack, whatever the
          // row's width.
          for (std::size_t x0 = 0; x0 < w; x0 += 64) {
            const std::size_t n = std::min<std::size_t>(64, w - x0);
            cuantizar_fila(rgba.data() + x0 * 4, n, de16, tramo);
            for (std::size_t i = 0; i < n; ++i) {
              const auto k = static_cast<std::size_t>(inicio + static_cast<std::int64_t>(x0 + i) * paso);
              std::memcpy(base + k * px, tramo + i * px, px);
            }
          }
        }
        // Added up across all workers, so the total can exceed the elapsed time; it is divided by
        // the thread count below.
        revelado_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Reloj::now() - t).count();
      };
      op.destino = &filas;
      op.hilos = hilos_raw14_por_defecto();
      auto frame = decodificar_raw14_con(ruta_raw, 12000, op);
      // Tested before `frame`: when `preparar` stops the decode, its own text is the one to
      // return, not the decoder's account of the interruption.
      if (!img) return Error{img.error()};
      if (!frame) return Error{frame.error()};
      if (tiempos) {
        // The develop ran inside the passes, on every worker: its share of their time.
        tiempos->revelado = double(revelado_ns.load()) / 1e6 / std::max(1u, op.hilos);
        // 8000 ms added up over 8 threads count as 1000 ms, so passes of 3000 ms are reported as
        // 2000. The share is an estimate, and the floor of 0 keeps it from turning the result
        // negative.
        tiempos->pases = std::max(0.0, t_raw.pases - tiempos->revelado);
      }
    } else {
      // No row destination is set here, so the decoder returns the whole float frame. It is freed
      // at the end of this branch, before the resize and the encoding need memory.
      auto frame = decodificar_raw14_con(ruta_raw, 12000, op);
      if (!frame) return Error{frame.error()};
      if (tiempos) tiempos->pases = t_raw.pases;
      const auto t = Reloj::now();
      const std::uint32_t fw = frame->ancho, fh = frame->alto;
      camino = revelar(frame->pixeles_rgba, fw, fh, tier, p);
      img = a_imagen(frame->pixeles_rgba, fw, fh, de16);
      if (tiempos) tiempos->revelado = ms_desde(t);
    }
    if (tiempos) {
      tiempos->lectura = t_raw.abrir;
      tiempos->desempaquetado = t_raw.desempaquetar;
    }
    if (!img) return Error{img.error()};
    const codec::Giro& giro = ajustes.giro;
    // If either side is 0, both are replaced by the turned frame's own size.
    const std::uint32_t ancho_pedido = ancho != 0 && alto != 0 ? ancho : giro.ancho_de(img->ancho, img->alto);
    const std::uint32_t alto_pedido = ancho != 0 && alto != 0 ? alto : giro.alto_de(img->ancho, img->alto);
    // `tiff` and `colocacion` both mean that the rows are already in final position. Without these
    // tests a turned picture would be turned twice, and with `tiff` set the resize would be given
    // the empty `img`.
    if (!tiff && !colocacion && (!giro.identidad() || ancho_pedido != img->ancho || alto_pedido != img->alto)) {
      // The resize reads the frame through the turn: no turned full-size copy.
      auto r = codec::redimensionar_girado(*img, giro, ancho_pedido, alto_pedido, codec::Filtro::lanczos3);
      if (!r) return error(std::string(prefijo) + r.error());
      img = std::move(r);
    }
    // Read now because finishing the TIFF and clearing `img` come before the report that needs
    // these numbers.
    const std::uint32_t ancho_final = tiff ? tiff->ancho() : img->ancho;
    const std::uint32_t alto_final = tiff ? tiff->alto() : img->alto;
    auto t = Reloj::now();
    Resultado<std::string> bytes = std::string();
    Resultado<codec::Bytes> bytes_tiff = codec::Bytes();
    if (tiff) {
      bytes_tiff = tiff->terminar();
      if (!bytes_tiff) return error(std::string(prefijo) + bytes_tiff.error());
    } else {
      switch (salida) {
        case Salida::Png16: bytes = codec::codificar_png(*img); break;
        // Reached by a TIFF that was resized or came from the whole-frame route; the others were
        // finished above.
        case Salida::Tiff16: bytes = codec::codificar_tiff(*img); break;
        case Salida::Webp8: bytes = codec::codificar_webp_sin_perdida(*img); break;
        case Salida::Jxl8: bytes = codec::codificar_jxl_sin_perdida(*img); break;
        case Salida::Jpeg8: bytes = codec::codificar_jpeg(*img, ajustes.calidad); break;
      }
      if (!bytes) return error(std::string(prefijo) + bytes.error());
    }
    img = codec::Imagen{};  // the samples are in the encoded bytes now
    if (tiempos) tiempos->codificado = ms_desde(t);
    t = Reloj::now();
    // A view, not a copy: `bytes_tiff` and `bytes` have to stay alive and unchanged until the
    // write returns.
    const std::string_view archivo =
        tiff ? std::string_view(reinterpret_cast<const char*>(bytes_tiff->data()), bytes_tiff->size())
             : std::string_view(*bytes);
    if (auto e = escribir_exportacion(destino, archivo); !e) return error(std::string(prefijo) + e.error());
    if (tiempos) tiempos->escritura = ms_desde(t);

    // The reported time runs from just after the size check to the end of the write, so it
    // includes decoding and disk.
    const auto dt = Reloj::now() - t0;
    const float ms = static_cast<float>(std::chrono::duration<double, std::milli>(dt).count());
    char tiempo[32];
    std::snprintf(tiempo, sizeof tiempo, "%.0f", ms < 0 ? 0.0f : ms);
    const std::string dims = std::to_string(ancho_final) + "×" + std::to_string(alto_final) + " px · ";
    if (de16)
      return "Exportado 16-bit real (" + ascii_mayusculas(fmin) + ") · " + dims + std::string(etiqueta(camino)) +
             " · " + tiempo + " ms";
    return "Exportado (" + ascii_mayusculas(fmin) + ") · " + dims + std::string(etiqueta(camino)) + " · " + tiempo +
           " ms";
  } catch (const std::exception& e) {
    // No memory for the frame or the buffers: the failure text of the format asked for.
    const bool de16 = es16(salida_de(ascii_minusculas(formato)));
    return error(std::string(de16 ? textos::kErrorGuardar16 : textos::kErrorGuardar8) + e.what());
  }
}

}  // namespace quill::exportacion
