/*
 * Checks the JSON value tree from both sides: the text serializar_compacto writes, and what
 * parsear_valor accepts, refuses and reports. Expected results are either spelled out or taken
 * from the JSON library's own writer and parser, which both functions have to match even for very
 * long strings. Number texts also go back through strtod, so a shorter form that changes the value
 * would fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "comun/json.hpp"

using namespace quill;

TEST(ValorJson, SerializaConClavesOrdenadasYFlotantesEnsanchados) {
  Valor v = {{"ok", true}, {"cancelado", true}};
  EXPECT_EQ(serializar_compacto(v), R"({"cancelado":true,"ok":true})");
  // A float is widened to double before printing, so 0.1f shows its full error as
  // 0.10000000149011612. NaN and infinity become null, and the integer 3 gets no ".0".
  Valor n = {{"a", 0.1f}, {"b", 0.65f}, {"c", std::nanf("")}, {"d", 3}, {"e", INFINITY}};
  EXPECT_EQ(serializar_compacto(n), R"({"a":0.10000000149011612,"b":0.6499999761581421,"c":null,"d":3,"e":null})");
}

TEST(ValorJson, NumerosEnLaFormaMasCortaQueVuelveIgual) {
  // Plain notation holds from 0.0001 up to 1e14, with ".0" on whole numbers; 1e-5 and 1e15 already
  // take an exponent of at least two digits.
  const std::pair<double, const char*> casos[] = {
      {0.4047999978065491, "0.4047999978065491"}, {double(0.4048f), "0.4047999978065491"},
      {1.0, "1.0"}, {-0.0, "-0.0"}, {100000.0, "100000.0"}, {1e16, "1e+16"}, {0.1, "0.1"}, {0.0001, "0.0001"}, {1.5e-5, "1.5e-05"}, {123.25, "123.25"},
      {-1e300, "-1e+300"}, {1e15, "1e+15"}, {1e14, "100000000000000.0"}, {1e-5, "1e-05"},
      {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}};
  for (auto [x, s] : casos) {
    EXPECT_EQ(serializar_compacto(Valor(x)), s);
    // Zero and minus zero compare equal here, so only the text check above guards the sign.
    EXPECT_EQ(std::strtod(s, nullptr), x) << s;
  }
  // Every float widened to a double reads back exactly.
  std::uint32_t semilla = 12345;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned wrap-around is defined, so the fixed seed gives the same bit patterns on each run.
    // Patterns that are NaN or infinity are skipped below, as they would print as null.
    semilla = semilla * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &semilla, sizeof f);
    if (!std::isfinite(f)) continue;
    const std::string s = serializar_compacto(Valor(double(f)));
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), double(f)) << s;
  }
}

TEST(ValorJson, EscapaComoElProtocolo) {
  // The slash ends the \x01 escape, since it is not a hex digit. It and the é must come out
  // unescaped.
  Valor v = std::string("a\"b\\c\b\t\n\f\r\x01/é");
  EXPECT_EQ(serializar_compacto(v), "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001/é\"");
  // Invalid UTF-8 never makes serialisation throw.
  EXPECT_NO_THROW(serializar_compacto(Valor(std::string("\xff\xfe"))));
}

TEST(ValorJson, ParseoEstricto) {
  struct Caso { std::string texto; bool ok; };
  // The NUL case passes its length, 3, because a plain literal would stop at the NUL and leave a
  // valid "{}".
  const Caso casos[] = {
      {R"({"cmd":"listo"})", true},
      {" {\"a\":1} \n\t", true},
      {"\xEF\xBB\xBF{}", false},           // byte-order mark
      {std::string("{}\0", 3), false},     // NUL
      {"{} x", false},                      // trailing content
      {"", false},
      {"{\"a\":}", false},
  };
  for (const auto& c : casos) EXPECT_EQ(parsear_valor(c.texto).ok(), c.ok) << c.texto;
}

TEST(ValorJson, ClaveRepetidaGanaLaUltimaYProfundidadLimitada) {
  auto v = parsear_valor(R"({"a":1,"a":2})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ((*v)["a"], 2);
  // One level over the limit is refused, one level under it is accepted.
  std::string hondo(kProfundidadJsonPeticion + 1, '['), cierre(kProfundidadJsonPeticion + 1, ']');
  EXPECT_FALSE(parsear_valor(hondo + cierre).ok());
  std::string justo(kProfundidadJsonPeticion - 1, '['), cj(kProfundidadJsonPeticion - 1, ']');
  EXPECT_TRUE(parsear_valor(justo + cj).ok());
  auto e = parsear_valor("{\"a\":");
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.error().find("line 1"), std::string::npos) << e.error();
}

TEST(ValorJson, RutaRapidaIgualAlEscritorDeLaBiblioteca) {
  // Mixes a long plain string with keys that need escapes, a non-ASCII key, empty containers, DEL
  // and the largest unsigned 64-bit integer, which does not fit a signed one.
  Valor v = {{"data_url", "data:image/jpeg;base64," + std::string(100000, 'A')},
             {"clave \"rara\"\n", {1, -2, 3.25, 0.1f, nullptr, true, "é\t/"}},
             {"anidado", {{"z", Valor::object()}, {"a", Valor::array()}, {"ñ", "\x7f"}}},
             {"grande", 18446744073709551615ull}};
  // The library is asked for no indentation, raw non-ASCII text and replacement of invalid UTF-8.
  EXPECT_EQ(serializar_compacto(v), v.dump(-1, ' ', false, Valor::error_handler_t::replace));
}

// Long plain values are read apart from the rest of the document: the tree, the keys and the
// errors are what reading the whole text gives.
TEST(ValorJson, CadenasLargasComoLaLectura) {
  const std::string largo(70000, 'A'), otro = "data:image/png;base64," + std::string(80000, 'z');
  // The first adds a backslash and an "n", an escape in the JSON text and not a real newline, so a
  // long value may need decoding at its very end.
  const std::string con_escape = std::string(70000, 'b') + "\\n", con_utf8 = std::string(70000, 'c') + "é";
  const std::string casos[] = {
      "{\"cmd\":\"exportar_imagen\",\"data_url\":\"" + otro + "\",\"ancho\":6000}",
      "[\"" + largo + "\", {\"x\": [\"" + otro + "\" , 1]}, \"" + largo + "\"]",
      "\"" + largo + "\"",
      "{\"" + largo + "\" :\"" + otro + "\"}",             // a long key stays a key
      "{\"a\":\"" + con_escape + "\",\"b\":\"" + con_utf8 + "\"}",
      "{\"a\":\"" + largo + "\",\"b\":\"\\u00010:0\",\"c\":\"\\u0001\"}",  // stand-in look-alikes stay
  };
  for (const std::string& doc : casos) {
    auto v = parsear_valor(doc);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(*v, Valor::parse(doc)) << doc.substr(0, 60);
  }
  // An error after a long value points where it is in the text as sent.
  const std::string malo = "{\"a\":\"" + largo + "\",}";
  auto e = parsear_valor(malo);
  ASSERT_FALSE(e.ok());
  // The brace after the trailing comma is the error and also the last character, so its column
  // equals the text's size: 6 + 70000 + 3 = 70009. A position that left out the long value would
  // fall far short.
  EXPECT_NE(e.error().find("column " + std::to_string(malo.size())), std::string::npos) << e.error();
  // NUL and depth still refused with a long value inside.
  EXPECT_FALSE(parsear_valor("[\"" + largo + "\"]" + std::string(1, '\0')).ok());
  EXPECT_FALSE(parsear_valor(std::string(kProfundidadJsonPeticion + 1, '[') + "\"" + largo + "\"" +
                             std::string(kProfundidadJsonPeticion + 1, ']')).ok());
}
