/*
 * Checks two naming helpers against tables of input and expected output. One turns free text into
 * a single folder name; the other adds a counter until a predicate says the name is free. The
 * taken names live in an in-memory set, so no file is created.
 */
#include <gtest/gtest.h>

#include <set>

#include "archivista/nombres.hpp"

namespace quill::archivista {
namespace {

namespace fs = std::filesystem;

// Spaces, separators, dots and the invalid byte FF each become an underscore and runs are kept, so
// " & " gives three. Underscores at the ends are then trimmed, which leaves ".." empty.
TEST(NombreCarpetaSeguro, UnComponenteSinSeparadores) {
  const std::pair<const char*, const char*> casos[] = {
      {"__x__", "x"},
      {"???", ""},
      {"Señora Núñez", "Señora_Núñez"},
      {"Boda Ana & Luis", "Boda_Ana___Luis"},
      {"a/b\\c.d", "a_b_c_d"},
      {"²", "²"},
      {"..", ""},
      {"-x-", "-x-"},
      {"", ""},
      {"a\xFF" "b", "a_b"},
  };
  for (auto [texto, esperado] : casos) EXPECT_EQ(nombre_carpeta_seguro(texto), esperado) << texto;
}

TEST(NombreLibre, ContadorAntesDeLaExtension) {
  const std::pair<const char*, const char*> casos[] = {
      {"/r/IMG_0001.jpg", "/r/IMG_0001_1.jpg"},
      {"/r/Notes", "/r/Notes_1"},
      {"/r/.oculto", "/r/.oculto_1"},
      {"/r/a.b.c", "/r/a.b_1.c"},
      {"/r/fin.", "/r/fin_1."},
  };
  for (auto [destino, esperado] : casos) EXPECT_EQ(nombre_con_contador(destino, 1), fs::path(esperado));
  // Taken names are passed over; the counter has no upper limit.
  const std::set<fs::path> ocupados = {"/r/IMG_0001.jpg", "/r/IMG_0001_1.jpg"};
  auto ocupado = [&](const fs::path& p) { return ocupados.count(p) > 0; };
  EXPECT_EQ(nombre_libre("/r/IMG_0001.jpg", ocupado), fs::path("/r/IMG_0001_2.jpg"));
  EXPECT_EQ(nombre_libre("/r/otro.jpg", ocupado), fs::path("/r/otro.jpg"));
  // With a start counter of 3 the plain name is not tried, though it is free.
  EXPECT_EQ(nombre_libre("/r/otro.jpg", ocupado, 3), fs::path("/r/otro_3.jpg"));
}

}  // namespace
}  // namespace quill::archivista
