/*
 * Runs comprobar_ruta over a table of paths and checks which ones pass and which error text the
 * others give.
 */
#include <gtest/gtest.h>

#include <string>

#include "comun/rutas.hpp"

using namespace quill;

TEST(ComprobarRuta, NulYNombresVaciosRechazados) {
  using namespace std::string_literals;
  // A null second field marks a path that must pass. The s suffix keeps the bytes after \0; a
  // plain literal would turn "\0/etc/passwd" into an empty string.
  const std::pair<std::string, const char*> casos[] = {
      {"/fotos/a.jpg", nullptr},      {"a.jpg", nullptr},       {"/fotos/carpeta/", nullptr},
      {"..a", nullptr},               {"/fotos/.oculta", nullptr}, {"...", nullptr},
      {"/fotos/a.jpg\0"s, "Ruta inválida"}, {"\0/etc/passwd"s, "Ruta inválida"},
      {"a\0b.jpg"s, "Ruta inválida"}, {"", "Ruta vacía"},       {".", "Ruta vacía"},
      {"..", "Ruta vacía"},           {"/fotos/..", "Ruta vacía"}, {"/fotos/./", "Ruta vacía"},
      {"/", "Ruta vacía"},            {"//", "Ruta vacía"},     {"a/../..", "Ruta vacía"},
  };
  for (const auto& [ruta, esperado] : casos) {
    const Estado e = comprobar_ruta(ruta);
    if (!esperado) {
      EXPECT_TRUE(e.ok()) << ruta;
    } else {
      ASSERT_FALSE(e.ok()) << ruta;
      EXPECT_EQ(e.error(), esperado) << ruta;
    }
  }
}
