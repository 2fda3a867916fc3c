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

// Resamples to exactly ancho x alto (aspect not kept). When downscaling the kernel is widened
// by the scale ratio. Same size: a copy. Error: zero or over-limit target, empty source.
Resultado<Imagen> redimensionar(const Imagen& img, std::uint32_t ancho, std::uint32_t alto,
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
