/*
 * Checks the record format in both directions. Writing turns an Ordenado into text with its fields
 * in insertion order and floats in their shortest form. Reading takes two steps: leer_documento
 * parses the text, then Campos::de matches it against a field list and its typed getters return a
 * value or an error naming field and line. A document can pass the first step and fail the second,
 * as one with a repeated field does.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include <cfloat>

#include "comun/json.hpp"
#include "comun/numeros.hpp"
#include "comun/registro_json.hpp"

using namespace quill;
using namespace quill::registro;

TEST(RegistroEscritura, DecimalMasCortoDeF32) {
  // The shortest digits are chosen for a float, not for the widened double, so 0.65f gives "0.65"
  // where the value tree prints 0.6499999761581421. Small fractions may still take an exponent, as
  // 1e-07 does. 16777217 is 2^24 + 1, which a float cannot hold, so the literal itself is already
  // 16777216.
  const std::pair<float, const char*> casos[] = {
      {0.65f, "0.65"}, {1.0f, "1.0"}, {0.0f, "0.0"}, {0.15f, "0.15"}, {-2.5f, "-2.5"},
      {1e-7f, "1e-07"}, {100.0f, "100.0"}, {NAN, "null"}, {INFINITY, "null"},
      // Whole numbers never take an exponent.
      {1e5f, "100000.0"}, {1e7f, "10000000.0"}, {1e16f, "10000000272564224.0"}, {-3e9f, "-3000000000.0"},
      {-0.0f, "-0.0"}, {16777217.0f, "16777216.0"}, {0.4048f, "0.4048"}, {123456.5f, "123456.5"},
      {3.4028235e38f, "340282346638528859811704183484516925440.0"}};
  for (auto [x, s] : casos) {
    EXPECT_EQ(decimal_f32(x), s);
    // NaN and infinity are written as null, which strtof cannot read back.
    if (std::isfinite(x)) {
      EXPECT_EQ(std::strtof(s, nullptr), x) << s;
    }
  }
}

TEST(RegistroEscritura, OrdenDeCamposYFormas) {
  Ordenado r;
  r["schema"] = "x";
  r["b"] = 0.65f;
  r["a"] = Ordenado::array({1.0f, 2.0f});
  r["vacio"] = Ordenado::array();
  r["o"] = {{"z", true}};
  // "schema", "b", "a" is the order of assignment; a sorted tree would put "a" first.
  EXPECT_EQ(escribir(r, Forma::Compacta), R"({"schema":"x","b":0.65,"a":[1.0,2.0],"vacio":[],"o":{"z":true}})");
  EXPECT_EQ(escribir(r, Forma::Bonita),
            "{\n  \"schema\": \"x\",\n  \"b\": 0.65,\n  \"a\": [\n    1.0,\n    2.0\n  ],\n"
            "  \"vacio\": [],\n  \"o\": {\n    \"z\": true\n  }\n}");
  // Once written, a NaN is just null, so it has to be looked for in the tree before the text is
  // made.
  r["n"] = NAN;
  EXPECT_TRUE(tiene_no_finito(r));
}

// Texts are escaped as the value tree escapes them, whether or not they need it: quotes,
// backslashes, control bytes, DEL, UTF-8 and bytes that are not UTF-8 (replaced), in keys too.
TEST(RegistroEscritura, TextosEscapadosComoElArbolDeValores) {
  // The explicit length, 5, keeps the NUL and the "x" after it, which a plain literal would drop.
  const std::string casos[] = {"", "plain ASCII ~ text", "a\"b", "c\\d", "tab\there", std::string("nul\0x", 5),
                               "\x1f\x7f", "Año · Cámara", "\xff\xfe roto", " !#[]{}", "\"", "\\"};
  for (const std::string& c : casos) {
    Ordenado r;
    r[c] = c;
    const std::string t = nlohmann::json(c).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The same text serves as key and value, so one expected string checks both escapes.
    EXPECT_EQ(escribir(r, Forma::Compacta), "{" + t + ":" + t + "}") << c;
  }
}

namespace {
// The order matters: a record in array form has no names, so its items are matched to these fields
// by position.
constexpr std::array<std::string_view, 3> kCampos{"nombre", "valor", "lista"};
}

TEST(RegistroLectura, FormaObjetoYArreglo) {
  // The object form has its fields out of order plus an unknown one, "otro", which is ignored.
  for (const char* texto : {R"({"valor": 2.5, "otro": [1], "nombre": "n", "lista": [1, 2, 3]})",
                            R"(["n", 2.5, [1, 2, 3]])"}) {
    auto doc = leer_documento(texto);
    ASSERT_TRUE(doc.ok()) << doc.error();
    auto c = Campos::de(*doc, kCampos, "Prueba");
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(*c->texto("nombre"), "n");
    EXPECT_EQ(*c->f32("valor"), 2.5f);
    // The second argument is the length the list must have; index 2 is its last item.
    EXPECT_EQ(c->f32s("lista", 3)->at(2), 3.0f);
  }
}

TEST(RegistroLectura, ErroresNombranCampoYPosicion) {
  struct Caso { const char* texto; const char* contiene; };
  const Caso casos[] = {
      {"{\"nombre\": \"a\",\n \"nombre\": \"b\", \"valor\": 1, \"lista\": [1,2,3]}", "`nombre` repetido"},
      {R"({"nombre": "a", "lista": [1,2,3]})", "falta el campo `valor`"},
      {R"({"nombre": 3, "valor": 1, "lista": [1,2,3]})", "`nombre`"},
      {R"({"nombre": "a", "valor": 1, "lista": [1,2]})", "longitud"},
      {R"(["a", 1, [1,2,3], 4])", "longitud"},
  };
  for (const auto& c : casos) {
    auto doc = leer_documento(c.texto);
    ASSERT_TRUE(doc.ok()) << c.texto;
    auto campos = Campos::de(*doc, kCampos, "Prueba");
    std::string e;
    // An error may come from Campos::de or only later from a getter, so the test takes the first
    // one that appears and does not fix which step finds it.
    if (!campos) {
      e = campos.error();
    } else {
      auto a = campos->texto("nombre");
      auto b = campos->f32("valor");
      auto l = campos->f32s("lista", 3);
      e = !a ? a.error() : !b ? b.error() : !l ? l.error() : "";
    }
    EXPECT_NE(e.find(c.contiene), std::string::npos) << c.texto << " -> " << e;
    // Each case must give a line number as well, even a missing field, which has no position of
    // its own.
    EXPECT_NE(e.find("línea"), std::string::npos) << e;
  }
  // The repeated field is found on line 2.
  auto doc = leer_documento("{\"nombre\": \"a\",\n \"nombre\": \"b\"}");
  auto campos = Campos::de(*doc, kCampos, "Prueba");
  ASSERT_FALSE(campos.ok());
  EXPECT_NE(campos.error().find("línea 2"), std::string::npos) << campos.error();
}

TEST(RegistroLectura, DocumentoEstricto) {
  EXPECT_FALSE(leer_documento("{} {}").ok());
  EXPECT_FALSE(leer_documento("\xEF\xBB\xBF{}").ok());
  // Nine bytes, counting the raw NUL inside the string, which has to be refused there too.
  EXPECT_FALSE(leer_documento(std::string("{\"a\":\"\0\"}", 9)).ok());
  std::string hondo(300, '['), cierre(300, ']');
  EXPECT_FALSE(leer_documento(hondo + cierre).ok());
  EXPECT_TRUE(leer_documento(" [1, -2, 3.5, true, null, \"x\", {}] ").ok());
}

TEST(RegistroLectura, ClaveRepetidaDifiereDelArbolDeValores) {
  const char* texto = R"({"a": 1, "a": 2})";
  // The value tree keeps the last value; the record reader refuses the repetition.
  EXPECT_EQ((*parsear_valor(texto))["a"], 2);
  constexpr std::array<std::string_view, 1> campos{"a"};
  EXPECT_FALSE(Campos::de(*leer_documento(texto), campos, "R").ok());
  // The repetition survives leer_documento, so it is Campos::de that refuses it. a_valor folds it
  // as the value tree does, keeping 2.
  EXPECT_EQ(a_valor(*leer_documento(texto))["a"], 2);
}

TEST(RegistroLectura, NumeroFueraDelRangoDeF32SeRechaza) {
  // 3.4028235e38 rounds to the largest float; 3.5e38 and 1e39 would become infinity.
  struct Caso { const char* valor; bool ok; float esperado; };
  // Only overflow is an error: 1e-50 lies below the smallest float above zero and is accepted as
  // 0.
  const Caso casos[] = {{"3.4028235e38", true, FLT_MAX}, {"-3.4028235e38", true, -FLT_MAX},
                        {"3.5e38", false, 0}, {"-1e39", false, 0}, {"1e39", false, 0},
                        {"1e-50", true, 0.0f}, {"0.45", true, 0.45f}};
  for (const auto& c : casos) {
    const std::string texto = std::string("[\"n\",\n ") + c.valor + ", [1, 2, 3]]";
    auto doc = leer_documento(texto);
    ASSERT_TRUE(doc.ok()) << texto;
    auto campos = Campos::de(*doc, kCampos, "Prueba");
    // Matching the fields does not look at the range; the f32 getter does.
    ASSERT_TRUE(campos.ok());
    auto v = campos->f32("valor");
    ASSERT_EQ(v.ok(), c.ok) << c.valor;
    if (c.ok) {
      EXPECT_EQ(*v, c.esperado) << c.valor;
    } else {
      EXPECT_NE(v.error().find("`valor`"), std::string::npos) << v.error();
      EXPECT_NE(v.error().find("línea 2"), std::string::npos) << v.error();
    }
  }
  // JSON has no literal for NaN or infinity, so these are passed straight to the conversion, which
  // returns no value for them.
  EXPECT_EQ(f32_comprobado(std::nan("")), std::nullopt);
  EXPECT_EQ(f32_comprobado(INFINITY), std::nullopt);
}
