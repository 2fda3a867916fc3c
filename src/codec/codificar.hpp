// Encoders into memory. Each returns the encoded file's bytes or a Spanish error text holding
// the library's own message. Inputs of any layout are converted as each format requires.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/imagen.hpp"
#include "comun/resultado.hpp"

namespace quill::codec {

// Baseline JPEG, 8-bit RGB (grey replicated, alpha dropped, 16-bit reduced), 4:2:0 chroma,
// standard tables scaled for `calidad` (1..100, clamped).
Resultado<std::string> codificar_jpeg(const Imagen& img, int calidad);

// Lossless PNG through libpng's full write API, keeping channels (1-4) and depth (8 or 16;
// 16-bit written big-endian as PNG requires). No gAMA/sRGB chunks: plain sRGB-encoded data.
struct OpcionesPng {
  int compresion = 3;  // zlib level 0-9; 3 is several times faster than 6 on photos, ~5 % larger
};
Resultado<std::string> codificar_png(const Imagen& img, OpcionesPng opciones = {});

// TIFF, uncompressed, keeping channels (1-4, alpha as unassociated extra sample) and depth.
Resultado<std::string> codificar_tiff(const Imagen& img);

// The same file for rows that do not exist yet: its bytes are laid out first and the caller
// writes each row where it belongs in the file (from several threads if it likes), so that
// no full-size copy of the picture is made. terminar() has libtiff write the header and
// directory around the rows; the bytes equal codificar_tiff's of the same picture.
class TiffEnSitio {
 public:
  // Error: Spanish text (layout, size, memory).
  static Resultado<TiffEnSitio> crear(std::uint32_t ancho, std::uint32_t alto, std::uint8_t canales,
                                      std::uint8_t bits);
  std::uint32_t ancho() const { return ancho_; }
  std::uint32_t alto() const { return alto_; }
  // Row y's samples, interleaved, native-endian like Imagen's.
  std::uint8_t* fila(std::uint32_t y) { return archivo_.data() + inicio_ + std::size_t{y} * bytes_fila_; }
  // The whole file; the object holds nothing afterwards.
  Resultado<Bytes> terminar();

 private:
  TiffEnSitio() = default;
  Bytes archivo_;
  std::uint32_t ancho_ = 0, alto_ = 0;
  std::uint8_t canales_ = 3, bits_ = 8;
  std::size_t inicio_ = 8, bytes_fila_ = 0;
};

// Lossless WebP (exact: colours under transparent pixels kept), 8-bit RGB or RGBA (other
// layouts converted; alpha kept when present). At most 16383 pixels a side.
struct OpcionesWebp {
  int nivel = 0;  // libwebp's lossless preset, 0 (fastest; ~7 % larger than 1, 2.5x faster) to 9
};
Resultado<std::string> codificar_webp_sin_perdida(const Imagen& img, OpcionesWebp opciones = {});

// Lossless JPEG XL (distance 0, modular, original profile), 8-bit RGB or RGBA (other layouts
// converted; alpha kept when present), sRGB, encoded on libjxl's thread runner.
struct OpcionesJxl {
  int esfuerzo = 2;  // libjxl effort, 1 (fastest) to 9; lossless at every effort
};
Resultado<std::string> codificar_jxl_sin_perdida(const Imagen& img, OpcionesJxl opciones = {});

}  // namespace quill::codec
