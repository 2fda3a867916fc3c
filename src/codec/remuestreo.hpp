// Separable resampling to an exact size: vertical pass first into floats, then horizontal;
// weights normalised per output sample; results clamped and rounded half away from zero.
// Any layout (1-4 channels, 8 or 16 bits) is kept; channels are filtered independently.
#pragma once
#include <cstdint>

#include "codec/imagen.hpp"
#include "comun/resultado.hpp"

namespace quill::codec {

enum class Filtro {
  triangulo,  // linear, support 1
  lanczos3,   // sinc(x) sinc(x/3), support 3
};

// How the filter weights are worked out. Both modes then filter in 32-bit floats.
enum class PesosFiltro {
  f64,  // in 64 bits, each rounded once to float: thumbnails, previews, exports
  f32,  // wholly in 32-bit floats (centre, support, kernel, sum, division): face signatures,
        // whose stored values were made this way; the two differ in some bytes of many sizes
};

// The source seen turned by `cuartos` clockwise quarter turns and then mirrored in the turned
// frame (left-right, top-bottom): the develop view's own order. The resampler reads the source
// through this index arithmetic; no turned copy is made.
struct Giro {
  std::uint8_t cuartos = 0;  // 0..3
  bool espejo_h = false, espejo_v = false;
  bool identidad() const { return (cuartos & 3) == 0 && !espejo_h && !espejo_v; }
  // Width and height of a w x h source seen through the view.
  std::uint32_t ancho_de(std::uint32_t w, std::uint32_t h) const { return (cuartos & 1) ? h : w; }
  std::uint32_t alto_de(std::uint32_t w, std::uint32_t h) const { return (cuartos & 1) ? w : h; }
};

// Where a w x h source's pixels land in the picture `giro` shows: source pixel (x, y) is
// pixel number inicio(y) + x * paso of the turned picture, counted row by row. Lets a writer
// put each finished source row straight into the turned picture.
struct ColocacionGiro {
  std::int64_t origen = 0, salto_fila = 0, paso = 1;
  std::int64_t inicio(std::uint32_t y) const { return origen + static_cast<std::int64_t>(y) * salto_fila; }
};
ColocacionGiro colocacion_girada(Giro giro, std::uint32_t w, std::uint32_t h);

// Resamples to exactly ancho x alto (aspect not kept). When downscaling the kernel is widened
// by the scale ratio. Same size: a copy. Error: zero or over-limit target, empty source.
Resultado<Imagen> redimensionar(const Imagen& img, std::uint32_t ancho, std::uint32_t alto,
                                Filtro filtro, PesosFiltro pesos = PesosFiltro::f64);

// The same, of the source seen through `giro` (ancho x alto in the turned orientation). When
// that is the turned size the pixels are moved exactly, unfiltered.
Resultado<Imagen> redimensionar_girado(const Imagen& img, Giro giro, std::uint32_t ancho, std::uint32_t alto,
                                       Filtro filtro, PesosFiltro pesos = PesosFiltro::f64);

inline Resultado<Imagen> redimensionar_lanczos3(const Imagen& img, std::uint32_t ancho,
                                                std::uint32_t alto) {
  return redimensionar(img, ancho, alto, Filtro::lanczos3);
}
inline Resultado<Imagen> redimensionar_triangulo(const Imagen& img, std::uint32_t ancho,
                                                 std::uint32_t alto) {
  return redimensionar(img, ancho, alto, Filtro::triangulo);
}

// Nearest-neighbour sampling to exactly ancho x alto: each output pixel is the source pixel
// under its centre (source column floor((x + 0.5) * W / ancho), row likewise). Any layout is
// kept. Error: zero or over-limit target, empty source.
Resultado<Imagen> muestrear_vecino(const Imagen& img, std::uint32_t ancho, std::uint32_t alto);

}  // namespace quill::codec
