// Synthetic proxies for the face tests: a blue background with skin-coloured rectangles.
#pragma once
#include <cstdint>
#include <string>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/imagen.hpp"

namespace quill::vision::prueba {

struct Rgb {
  std::uint8_t r, g, b;
};
inline constexpr Rgb kPiel{200, 150, 120};
inline constexpr Rgb kFondo{40, 60, 200};

inline codec::Imagen lienzo(std::uint32_t w, std::uint32_t h, Rgb c = kFondo) {
  codec::Imagen img = std::move(codec::crear_imagen(w, h, 3, 8).valor());
  for (std::size_t i = 0; i < img.pixeles(); ++i) {
    img.datos[i * 3] = c.r;
    img.datos[i * 3 + 1] = c.g;
    img.datos[i * 3 + 2] = c.b;
  }
  return img;
}

inline void pintar(codec::Imagen& img, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                   Rgb c = kPiel) {
  for (std::uint32_t j = y; j < y + h; ++j)
    for (std::uint32_t i = x; i < x + w; ++i) {
      std::uint8_t* p = img.datos.data() + (std::size_t{j} * img.ancho + i) * 3;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}

// Lossless PNG as Base64 text (exact pixel values reach the analysis).
inline std::string base64_png(const codec::Imagen& img) {
  return codec::codificar_base64(codec::codificar_png(img).valor());
}

}  // namespace quill::vision::prueba
