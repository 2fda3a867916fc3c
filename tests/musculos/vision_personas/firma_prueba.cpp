/*
 * Checks how a face signature is matched against an agenda of known people, and the cosine
 * arithmetic under that match. The vectors are built by hand with a known cosine to the unit
 * vector from eje(), so a table row can state the exact similarity that emparejar must return. The
 * second test calls coseno and normalizar directly on opposite, longer and zero vectors.
 */
#include "musculos/vision_personas/firma.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quill::vision {
namespace {

std::vector<float> eje() {
  std::vector<float> v(kLargoFirma, 0.0f);
  v[0] = 1.0f;
  return v;
}

// A 64-value centroid at cosine `c` from eje().
std::vector<float> a_coseno(float c) {
  std::vector<float> v(kLargoFirma, 0.0f);
  v[0] = c;
  // Brings the length to 1, so the dot product with eje() is c itself: c = 0.8 gives (0.8, 0.6),
  // and 0.64 + 0.36 = 1. Needs c between -1 and 1, or the root is NaN.
  v[1] = std::sqrt(1.0f - c * c);
  return v;
}

PersonaAgendada persona(std::string id, std::vector<float> centroide, std::vector<std::string> fotos = {}) {
  PersonaAgendada p;
  p.id = id;
  p.nombre = "Nombre " + id;
  p.centroide = std::move(centroide);
  p.fotos = std::move(fotos);
  return p;
}

TEST(VisionEmparejar, TablaDeCoincidencias) {
  struct Caso {
    const char* que;
    std::vector<PersonaAgendada> personas;
    std::string ruta;
    std::optional<std::string> id;
    // 0 when nobody matches, 1 for a match by path, otherwise the winning cosine.
    float similitud;
  };
  const Caso casos[] = {
      {"empty agenda", {}, "/f/a.jpg", std::nullopt, 0.0f},
      {"a stored path beats an earlier 0.9 cosine",
       {persona("per_1", a_coseno(0.9f)), persona("per_2", {}, {"/f/b.jpg", "/f/a.jpg"})},
       "/f/a.jpg",
       "per_2",
       1.0f},
      {"the path stops the scan",
       {persona("per_1", {}, {"/f/a.jpg"}), persona("per_2", eje())},
       "/f/a.jpg",
       "per_1",
       1.0f},
      {"equal cosines: the earlier person",
       {persona("per_1", a_coseno(0.8f)), persona("per_2", a_coseno(0.8f))},
       "",
       "per_1",
       0.8f},
      {"a strictly better cosine wins",
       {persona("per_1", a_coseno(0.75f)), persona("per_2", a_coseno(0.9f))},
       "",
       "per_2",
       0.9f},
      {"0.71 never matches", {persona("per_1", a_coseno(0.71f))}, "", std::nullopt, 0.0f},
      {"a centroid of another length only by its photos",
       {persona("per_1", std::vector<float>(63, 0.1f)),
        persona("per_2", std::vector<float>(65, 0.1f), {"/x"})},
       "/x",
       "per_2",
       1.0f},
      {"a path compares byte for byte", {persona("per_1", {}, {"/F/A.jpg"})}, "/f/a.jpg", std::nullopt, 0.0f},
  };
  for (const Caso& c : casos) {
    AgendaPersonas a;
    a.personas = c.personas;
    const Coincidencia m = emparejar(eje(), c.ruta, a);
    EXPECT_EQ(m.persona_id, c.id) << c.que;
    // The name must be present exactly when the id is.
    EXPECT_EQ(m.persona_nombre.has_value(), c.id.has_value()) << c.que;
    EXPECT_NEAR(m.similitud, c.similitud, 1e-6f) << c.que;
  }
}

TEST(VisionEmparejar, CosenoAcotadoYNormaMinima) {
  EXPECT_FLOAT_EQ(coseno(eje(), eje()), 1.0f);
  std::vector<float> opuesto = eje();
  // The raw dot product is now -3, so a result of -1 shows that the length of the input does not
  // leak into the cosine.
  opuesto[0] = -3.0f;
  EXPECT_FLOAT_EQ(coseno(eje(), opuesto), -1.0f);
  const std::vector<float> cero(kLargoFirma, 0.0f);
  EXPECT_FLOAT_EQ(coseno(eje(), cero), 0.0f);
  std::vector<float> v = cero;
  normalizar(v);
  EXPECT_EQ(v, cero);  // the 1e-6 floor keeps the division defined
}

}  // namespace
}  // namespace quill::vision
