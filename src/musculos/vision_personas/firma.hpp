// The 64-value face signature, its normalisation and the match of a face against the agenda.
// Signatures stored in agenda files are compared with new ones, so every step here is fixed,
// in 32-bit floats.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/imagen.hpp"
#include "musculos/vision_personas/agenda.hpp"

namespace quill::vision {

inline constexpr std::size_t kLargoFirma = 64;
inline constexpr float kSimilitudMinima = 0.72f;

// Divides every value by max(sqrt(sum of squares), 1e-6), the sum taken in index order.
void normalizar(std::vector<float>& v);

// Signature of a grey crop (1 channel, 8 bits): the crop resized to 8 x 8 with the triangle
// filter in 32-bit weights (an 8 x 8 crop is taken as it is), bytes read row by row as
// byte / 255 - 0.5, then normalised. An empty crop reads as black.
std::vector<float> firma_rostro(const codec::Imagen& recorte);

// (sum e c) / max(sqrt(sum e^2) sqrt(sum c^2), 1e-6), clamped to -1 .. 1. Same length assumed.
float coseno(const std::vector<float>& e, const std::vector<float>& c);

struct Coincidencia {
  std::optional<std::string> persona_id, persona_nombre;
  float similitud = 0;
};

// First person holding `ruta` in its photos (similarity 1, the scan stops there); otherwise the
// strictly best cosine of at least 0.72 among persons whose centroid has the signature's length.
Coincidencia emparejar(const std::vector<float>& firma, std::string_view ruta, const AgendaPersonas& agenda);

}  // namespace quill::vision
