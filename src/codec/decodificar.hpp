// Decoders from memory. Every decoder checks the announced size with comprobar_tamano before
// allocating, captures the library's error text per call (thread-safe) and never throws.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/imagen.hpp"
#include "comun/resultado.hpp"

namespace quill::codec {

// A decoded picture and the recoverable damage the decoder reported.
// `advertencia` is empty for a clean decode. Only JPEG sets it: TurboJPEG's warning text when
// the stream was damaged but decodable (cut short, corrupt entropy segments, extraneous bytes);
// the picture then has its full size, the lost part filled in by libjpeg. A warning never
// fails a decode here; each caller decides what it counts as:
//  - showing a photo or making a thumbnail: "decodes" (browsers show such files too);
//  - a size check whose outcome is "decodes" vs "damaged" (an embedded RAW preview): "damaged".
// PNG, TIFF and WebP report damage to pixel data as an error, never as a warning.
struct Decodificada {
  Imagen imagen;
  Formato formato = Formato::desconocido;
  std::string advertencia;
};

// Every decoder takes `maximo_pixeles` down to comprobar_tamano, so a caller's smaller limit
// holds before any pixel buffer exists.

// Sniffs the format from the content and decodes. Unknown content: error.
Resultado<Decodificada> decodificar(std::string_view bytes, std::uint64_t maximo_pixeles = kMaxPixeles);
// Decodes with the given decoder regardless of content (e.g. chosen by file extension).
Resultado<Decodificada> decodificar_como(Formato formato, std::string_view bytes,
                                         std::uint64_t maximo_pixeles = kMaxPixeles);

// JPEG through TurboJPEG: 8-bit grey (1 channel) or RGB (3 channels; CMYK/YCCK converted).
// `denominador_escala` 1, 2, 4 or 8 decodes at 1/denominator size in the DCT (every coefficient
// is still entropy-decoded, so damage is still found); result ceil(size / denominator).
Resultado<Decodificada> decodificar_jpeg(std::string_view bytes, int denominador_escala = 1,
                                         std::uint64_t maximo_pixeles = kMaxPixeles);

struct Dimensiones {
  std::uint32_t ancho = 0;
  std::uint32_t alto = 0;
};
// Reads only the JPEG header (no pixel decoding, no pixel-limit check).
Resultado<Dimensiones> leer_dimensiones_jpeg(std::string_view bytes);

// Largest DCT scale denominator d in {8, 4, 2, 1} whose decoded size ceil(ancho / d) x
// ceil(alto / d) still covers minimo_ancho x minimo_alto.
int escala_jpeg_que_cubre(std::uint32_t ancho, std::uint32_t alto, std::uint32_t minimo_ancho,
                          std::uint32_t minimo_alto);

// PNG through libpng: every colour type; palette and tRNS expanded, grey below 8 bits widened;
// 8- or 16-bit result with 1-4 channels.
Resultado<Decodificada> decodificar_png(std::string_view bytes, std::uint64_t maximo_pixeles = kMaxPixeles);

// TIFF from memory through libtiff: 8/16-bit grey, grey+alpha, RGB, RGBA (strips or tiles,
// contiguous or separate planes) keep their depth; other layouts (palette, YCbCr, CMYK,
// 1-bit...) come as 8-bit RGB(A) through libtiff's RGBA reader. First page only.
Resultado<Decodificada> decodificar_tiff(std::string_view bytes, std::uint64_t maximo_pixeles = kMaxPixeles);

// WebP (lossy or lossless, still pictures): 8-bit RGB, or RGBA when the file has alpha.
Resultado<Decodificada> decodificar_webp(std::string_view bytes, std::uint64_t maximo_pixeles = kMaxPixeles);

}  // namespace quill::codec
