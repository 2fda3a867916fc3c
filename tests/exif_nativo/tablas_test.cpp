// Number and name rules of the EXIF summary, as tables.
#include <gtest/gtest.h>

#include "exif_nativo/exif_foto.hpp"
#include "exif_nativo/tiff.hpp"
#include "exif_nativo/valores.hpp"

namespace quill::exif {
namespace {

TEST(TextoVelocidad, Tabla) {
  struct Caso {
    std::uint32_t n, d;
    const char* texto;
  };
  const Caso casos[] = {
      {1, 250, "1/250s"},   {10, 1300, "1/130s"},     {10, 13, "1/1s"},   {2, 1, "2.0s"},
      {1, 1, "1.0s"},       {13, 10, "1.3s"},          {0, 1, ""},         {1, 0, ""},
      {2, 5, "1/3s"},       // 2.5 rounds away from zero
      {2, 3, "1/2s"},       // 1.5 rounds away from zero
      {10, 2134, "1/213s"}, {1, 4294967295u, "1/4294967295s"},
      {5, 4, "1.2s"},       // 1.25 is exact: ties to the even tenth
      {7, 4, "1.8s"},       // 1.75 is exact: ties to the even tenth
      {4294967295u, 1, "4294967295.0s"},
  };
  for (const Caso& c : casos) EXPECT_EQ(texto_velocidad(c.n, c.d), c.texto) << c.n << "/" << c.d;
}

TEST(UnaDecimal, Tabla) {
  struct Caso {
    std::uint32_t n, d;
    std::optional<float> v;
  };
  const Caso casos[] = {
      {71, 25, 2.8f}, {0, 10, 0.0f}, {5, 0, std::nullopt}, {71, 10, 7.1f}, {9, 5, 1.8f},
      {1, 4, 0.3f},  // 2.5 tenths round away from zero
      {399, 100, 4.0f}, {125, 10, 12.5f}, {1074135040u, 1677721600u, 0.6f},
  };
  for (const Caso& c : casos) EXPECT_EQ(una_decimal(c.n, c.d), c.v) << c.n << "/" << c.d;
}

TEST(Camara, NombreYVidaUtil) {
  struct Caso {
    const char *marca, *modelo, *camara;
    std::uint32_t vida;
  };
  const Caso casos[] = {
      {"NIKON", "NIKON D850", "NIKON D850", 200000},
      {"NIKON CORPORATION", "NIKON D850", "NIKON CORPORATION NIKON D850", 200000},
      {"Canon", "Canon EOS 90D", "Canon EOS 90D", 150000},
      {"SONY", "ILCE-7M3", "SONY ILCE-7M3", 200000},
      {"NIKON", "NIKON Z 9", "NIKON Z 9", 100000},
      {"NIKON", "D850 D5", "NIKON D850 D5", 400000},
      {"", "Z8", "Z8", 400000},
      {"", "", "", 100000},
      {"Sony", "a9", "Sony a9", 400000},                 // tokens are upper-cased
      {"canon", "CANON eos r5", "CANON eos r5", 200000},  // the prefix test ignores case
      {"NIKON", "D7500", "NIKON D7500", 150000},
      {"NIKON", "D7500X", "NIKON D7500X", 100000},  // whole tokens only
      {"Nikon", "D4S/D500", "Nikon D4S/D500", 400000},
      {"Leica", "", "Leica", 100000},                  // trimmed after composing
      {"straße", "STRASSE 1", "STRASSE 1", 100000},     // full Unicode upper-casing
      {"Cámara", "R6ñ", "Cámara R6ñ", 200000},          // non-ASCII letters split tokens
  };
  for (const Caso& c : casos) {
    const std::string camara = componer_camara(c.marca, c.modelo);
    EXPECT_EQ(camara, c.camara) << c.marca << " | " << c.modelo;
    EXPECT_EQ(vida_util_de_camara(camara), c.vida) << camara;
  }
}

}  // namespace
}  // namespace quill::exif
