// Pictures made by the codec tests.
#pragma once
#include <cstdint>
#include <string>

#include "codec/imagen.hpp"

namespace quill::codec::prueba {

// Deterministic noise over the whole sample range (every bit of a 16-bit sample varies).
inline Imagen patron(std::uint32_t ancho, std::uint32_t alto, int canales, int bits,
                     std::uint32_t semilla = 1) {
  auto r = crear_imagen(ancho, alto, canales, bits);
  Imagen img = std::move(r.valor());
  std::uint32_t x = semilla * 2654435761u + 12345u;
  const std::size_t n = img.pixeles() * img.canales;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (bits == 16)
      img.muestras16()[i] = static_cast<std::uint16_t>(x);
    else
      img.datos[i] = static_cast<std::uint8_t>(x >> 8);
  }
  return img;
}

// A smooth picture (gradients), which JPEG keeps close.
inline Imagen degradado(std::uint32_t ancho, std::uint32_t alto) {
  Imagen img = std::move(crear_imagen(ancho, alto, 3, 8).valor());
  for (std::uint32_t y = 0; y < alto; ++y)
    for (std::uint32_t x = 0; x < ancho; ++x) {
      std::uint8_t* p = img.datos.data() + (std::size_t{y} * ancho + x) * 3;
      p[0] = static_cast<std::uint8_t>(x * 255 / (ancho - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (alto - 1));
      p[2] = 128;
    }
  return img;
}

inline bool iguales(const Imagen& a, const Imagen& b) {
  return a.ancho == b.ancho && a.alto == b.alto && a.canales == b.canales && a.bits == b.bits &&
         a.datos == b.datos;
}

}  // namespace quill::codec::prueba
