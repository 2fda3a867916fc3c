#include <gtest/gtest.h>

#include "comun/texto.hpp"

using namespace quill;

TEST(Texto, Utf8ConPerdidaReemplazaSubpartesMaximas) {
  const std::pair<std::string, std::string> casos[] = {
      {"abc", "abc"},
      {"é", "é"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                 // truncated 3-byte sequence: one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : casos) {
    EXPECT_EQ(utf8_con_perdida(in), out);
    EXPECT_EQ(es_utf8_valido(in), in == out);
  }
}

TEST(Texto, OrdenSinMayusculas) {
  EXPECT_TRUE(menor_sin_mayusculas("bosque", "Casa"));
  EXPECT_FALSE(menor_sin_mayusculas("Casa", "bosque"));
  EXPECT_TRUE(menor_sin_mayusculas("foto10", "foto2"));  // bytes, not numbers
  EXPECT_TRUE(menor_sin_mayusculas("zorro", "Árbol"));   // UTF-8 byte order
  EXPECT_TRUE(menor_sin_mayusculas("ab", "abc"));
  EXPECT_FALSE(menor_sin_mayusculas("ABC", "abc"));
  EXPECT_FALSE(menor_sin_mayusculas("abc", "ABC"));
  EXPECT_EQ(a_mayusculas("nvidia rtx é"), "NVIDIA RTX É");
  EXPECT_EQ(a_minusculas("ΟΔΟΣ"), "οδος");  // final sigma
}
