// What an export request adds to the picture: the JPEG quality, the output size caps and the
// view's quarter turns and mirrors for the 16-bit path.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "codec/remuestreo.hpp"
#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::exportacion {

inline constexpr int kCalidadJpegDefecto = 75;
// The largest output either export writes: a side any encoder and viewer takes, and a pixel
// count whose buffers (16-bit RGB plus the resize's float rows) fit a desktop's memory.
inline constexpr std::uint64_t kLadoMaximoSalida = 32768;
inline constexpr std::uint64_t kPixelesMaximosSalida = 200'000'000;
// libwebp's own limit on a side.
inline constexpr std::uint64_t kLadoMaximoWebp = 16383;

struct AjustesSalida {
  int calidad = kCalidadJpegDefecto;  // JPEG only, 1..100
  codec::Giro giro;                   // 16-bit path: applied after the develop, before the resize
};

// A whole number 1..100 as it stands; anything else (absent, fraction, out of range) is 75.
int calidad_jpeg(const std::optional<Valor>& v);

// The `geometria` object {rot90, flip_h, flip_v} as the develop view applies it (rot90 read
// as the shader does: rounded, then modulo 4); absent or not an object: no turn.
codec::Giro giro_desde_valor(const std::optional<Valor>& v);

// Refuses a size over the caps (the WebP side limit for "webp") with the text the page shows.
Estado comprobar_tamano_salida(std::uint64_t ancho, std::uint64_t alto, const std::string& formato);

}  // namespace quill::exportacion
