// In-memory picture shared by every decoder, encoder and resampler, and the one pixel limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comun/resultado.hpp"
#include "comun/sin_inicializar.hpp"

namespace quill::codec {

class ReservaMemoria;

// Pixels a decoder or resampler admits at most: above the largest multi-shot camera files
// (about 400 MP) and far below what a tiny hostile header can announce (65535 x 65535 =
// 4.3 G pixels). Linux overcommits, so this check, not a failed allocation, protects the process.
// A WebP header states at most 16384 x 16384 (268 MP), which passes; decoders allocate without
// zero-filling, so a header with no data behind it fails before the buffer's pages are touched.
inline constexpr std::uint64_t kMaxPixeles = 512ull * 1024 * 1024;

// Bytes whose resize leaves new bytes uninitialised (decoders write every byte).
using Bytes = std::vector<std::uint8_t, SinInicializar<std::uint8_t>>;

// Interleaved samples, top row first. `canales`: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA.
// `bits`: 8 (one byte per sample) or 16 (native-endian std::uint16_t per sample).
struct Imagen {
  std::uint32_t ancho = 0;
  std::uint32_t alto = 0;
  std::uint8_t canales = 3;
  std::uint8_t bits = 8;
  Bytes datos;
  // A decoded picture's share of the decoders' memory budget, given back with the last copy.
  std::shared_ptr<ReservaMemoria> reserva;

  std::size_t bytes_por_muestra() const { return bits == 16 ? 2 : 1; }
  std::size_t muestras_por_fila() const { return std::size_t{ancho} * canales; }
  std::size_t bytes_por_fila() const { return muestras_por_fila() * bytes_por_muestra(); }
  std::size_t pixeles() const { return std::size_t{ancho} * alto; }
  bool tiene_alfa() const { return canales == 2 || canales == 4; }
  // Typed views; valid only for the matching `bits`.
  std::uint16_t* muestras16() { return reinterpret_cast<std::uint16_t*>(datos.data()); }
  const std::uint16_t* muestras16() const {
    return reinterpret_cast<const std::uint16_t*>(datos.data());
  }
};

// Checks size, layout and pixel limit, then allocates a zero-filled image (or, with
// `sin_rellenar`, one whose bytes the caller must write in full). Error: Spanish text.
Resultado<Imagen> crear_imagen(std::uint64_t ancho, std::uint64_t alto, int canales, int bits,
                               bool sin_rellenar = false);

// What decoders allocate their picture with: as crear_imagen with `sin_rellenar`, but the
// picture's bytes and `bytes_de_mas` (the decoder's temporary buffers) are first reserved from
// the decoders' budget (presupuesto_decodificacion), waiting while they do not fit; the picture
// holds the reservation. Error: the size check's or the budget's Spanish text.
Resultado<Imagen> crear_imagen_decodificada(std::uint64_t ancho, std::uint64_t alto, int canales, int bits,
                                            std::uint64_t bytes_de_mas = 0);

// Checks the announced size against `maximo` pixels (and that neither side is 0) before a
// decoder allocates; a caller may ask for less than kMaxPixeles, never more. Error: Spanish text
// naming the size.
Estado comprobar_tamano(std::uint64_t ancho, std::uint64_t alto, std::uint64_t maximo = kMaxPixeles);

// Layout conversion: grey is replicated into RGB, alpha is dropped without compositing or added
// opaque, 16 -> 8 bits rounds v * 255 / 65535 to nearest, 8 -> 16 bits is v * 257.
Imagen convertir(const Imagen& img, std::uint8_t canales, std::uint8_t bits);
inline Imagen a_rgb8(const Imagen& img) { return convertir(img, 3, 8); }
// Grey of pixel p exactly as convertir(img, 1, 8) gives it: Rec. 709 luma of the 16-bit
// samples, rounded to nearest, then 16 -> 8 bits (for callers that read a few pixels only).
std::uint8_t luma8(const Imagen& img, std::size_t p);
inline Imagen a_rgba8(const Imagen& img) { return convertir(img, 4, 8); }

// Premultiplied (associated) alpha to straight alpha, in place: each colour sample becomes
// round(c * max / a), at most max; a fully transparent pixel's colour becomes 0. Images
// without alpha are left as they are.
void desmultiplicar_alfa(Imagen& img);

// Formats recognised from content.
enum class Formato { desconocido, jpeg, png, tiff, webp };

// Sniffs the first bytes: JPEG FF D8 FF, PNG signature, TIFF II*\0 / MM\0* (and BigTIFF),
// RIFF....WEBP.
Formato detectar_formato(std::string_view bytes);

// "JPEG", "PNG", "TIFF", "WebP", "desconocido".
std::string_view nombre_formato(Formato f);
// "image/jpeg", "image/png", "image/tiff", "image/webp"; "application/octet-stream" otherwise.
std::string_view tipo_mime(Formato f);
// By file extension (ASCII case-insensitive, without the dot): jpg jpeg png tif tiff webp.
Formato formato_por_extension(std::string_view extension);

}  // namespace quill::codec
