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

TEST(Texto, RecortarEspaciosUnicode) {
  const std::pair<std::string, std::string> casos[] = {
      {"  \t a b \r\n", "a b"},
      {"\u00A0\u3000x\u2003", "x"},
      {"\u0085\u1680\u2028Ana\u2029\u202F\u205F", "Ana"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"   ", ""},
      {"", ""},
      {"a\u00A0b", "a\u00A0b"},          // only the ends
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is no White_Space
      {"\xA0x\xA0", "\xA0x\xA0"},        // a bare continuation byte is kept
      {"x \xE3\x80", "x \xE3\x80"},      // a cut ideographic space is kept
  };
  for (const auto& [in, out] : casos) EXPECT_EQ(recortar_espacios_unicode(in), out) << in;
}
