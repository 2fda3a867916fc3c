#include <gtest/gtest.h>

#include <cmath>

#include "comun/json.hpp"

using namespace quill;

TEST(ValorJson, SerializaConClavesOrdenadasYFlotantesEnsanchados) {
  Valor v = {{"ok", true}, {"cancelado", true}};
  EXPECT_EQ(serializar_compacto(v), R"({"cancelado":true,"ok":true})");
  Valor n = {{"a", 0.1f}, {"b", 0.65f}, {"c", std::nanf("")}, {"d", 3}, {"e", INFINITY}};
  EXPECT_EQ(serializar_compacto(n), R"({"a":0.10000000149011612,"b":0.6499999761581421,"c":null,"d":3,"e":null})");
}

TEST(ValorJson, EscapaComoElProtocolo) {
  Valor v = std::string("a\"b\\c\b\t\n\f\r\x01/é");
  EXPECT_EQ(serializar_compacto(v), "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001/é\"");
  // Invalid UTF-8 never makes serialisation throw.
  EXPECT_NO_THROW(serializar_compacto(Valor(std::string("\xff\xfe"))));
}

TEST(ValorJson, ParseoEstricto) {
  struct Caso { std::string texto; bool ok; };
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
  std::string hondo(kProfundidadJsonPeticion + 1, '['), cierre(kProfundidadJsonPeticion + 1, ']');
  EXPECT_FALSE(parsear_valor(hondo + cierre).ok());
  std::string justo(kProfundidadJsonPeticion - 1, '['), cj(kProfundidadJsonPeticion - 1, ']');
  EXPECT_TRUE(parsear_valor(justo + cj).ok());
  auto e = parsear_valor("{\"a\":");
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.error().find("line 1"), std::string::npos) << e.error();
}

TEST(ValorJson, RutaRapidaIgualAlEscritorDeLaBiblioteca) {
  Valor v = {{"data_url", "data:image/jpeg;base64," + std::string(100000, 'A')},
             {"clave \"rara\"\n", {1, -2, 3.25, 0.1f, nullptr, true, "é\t/"}},
             {"anidado", {{"z", Valor::object()}, {"a", Valor::array()}, {"ñ", "\x7f"}}},
             {"grande", 18446744073709551615ull}};
  EXPECT_EQ(serializar_compacto(v), v.dump(-1, ' ', false, Valor::error_handler_t::replace));
}
