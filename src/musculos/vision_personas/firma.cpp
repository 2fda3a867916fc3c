/*
 * Turns a grey face crop into a unit-length vector and compares such vectors by cosine to name a
 * person. Matching walks the agenda once, letting a known photo path settle the answer and
 * otherwise keeping the best cosine so far.
 */
#include "musculos/vision_personas/firma.hpp"

#include <algorithm>
#include <cmath>

#include "codec/remuestreo.hpp"

namespace quill::vision {

namespace {
constexpr float kNormaMinima = 1e-6f;
constexpr std::uint32_t kLadoFirma = 8;
}  // namespace

void normalizar(std::vector<float>& v) {
  float suma = 0.0f;
  for (float x : v) suma += x * x;
  // The floor avoids a division by zero: an all-zero vector stays zero, while (3, 4) has norm 5
  // and becomes (0.6, 0.8).
  const float norma = std::max(std::sqrt(suma), kNormaMinima);
  for (float& x : v) x /= norma;
}

std::vector<float> firma_rostro(const codec::Imagen& recorte) {
  // Starts as black, 0 / 255 - 0.5, which stays if the crop is empty or the resize fails.
  // Normalised, each value is then -0.5 / 4 = -0.125.
  std::vector<float> r(kLargoFirma, -0.5f);
  if (recorte.ancho > 0 && recorte.alto > 0) {
    const codec::Imagen* ocho = &recorte;
    Resultado<codec::Imagen> reducida = error(std::string());
    if (recorte.ancho != kLadoFirma || recorte.alto != kLadoFirma) {
      reducida = codec::redimensionar(recorte, kLadoFirma, kLadoFirma, codec::Filtro::triangulo,
                                      codec::PesosFiltro::f32);
      ocho = reducida ? &*reducida : nullptr;
    }
    if (ocho)
      for (std::size_t i = 0; i < kLargoFirma; ++i) r[i] = static_cast<float>(ocho->datos[i]) / 255.0f - 0.5f;
  }
  normalizar(r);
  return r;
}

float coseno(const std::vector<float>& e, const std::vector<float>& c) {
  float punto = 0.0f, ee = 0.0f, cc = 0.0f;
  for (std::size_t i = 0; i < e.size() && i < c.size(); ++i) {
    punto += e[i] * c[i];
    ee += e[i] * e[i];
    cc += c[i] * c[i];
  }
  const float r = punto / std::max(std::sqrt(ee) * std::sqrt(cc), kNormaMinima);
  // Rounding can push the quotient of parallel vectors slightly past 1.
  return std::clamp(r, -1.0f, 1.0f);
}

Coincidencia emparejar(const std::vector<float>& firma, std::string_view ruta, const AgendaPersonas& agenda) {
  Coincidencia m;
  for (const PersonaAgendada& p : agenda.personas) {
    // Tested before the length check, so a person without a usable centroid is still found by
    // photo, and a later photo match replaces an earlier cosine candidate.
    if (std::find(p.fotos.begin(), p.fotos.end(), ruta) != p.fotos.end()) {
      m = {p.id, p.nombre, 1.0f};
      return m;
    }
    if (p.centroide.size() != kLargoFirma || firma.size() != kLargoFirma) continue;
    const float c = coseno(firma, p.centroide);
    if (c > m.similitud && c >= kSimilitudMinima) m = {p.id, p.nombre, c};
  }
  return m;
}

}  // namespace quill::vision
