/*
 * Checks how a parsed JSON value becomes the export parameters: which shapes are accepted, which
 * are refused and how numbers round to float. The texts are valid JSON and pass through
 * parsear_valor first, so a refusal comes from params_export_desde_valor. kCompleto is the
 * accepted object that the tests copy and then alter.
 */
#include <gtest/gtest.h>

#include <limits>

#include "exportacion/params_export.hpp"

using namespace quill;
using namespace quill::exportacion;

namespace {
bool iguales(const ParamsExportGpu& a, const ParamsExportGpu& b) {
  return a.ev == b.ev && a.luces == b.luces && a.sombras == b.sombras && a.blancos == b.blancos &&
         a.negros == b.negros && a.contraste == b.contraste && a.temp == b.temp && a.matiz == b.matiz &&
         a.sat_oklch == b.sat_oklch && a.vibrance == b.vibrance && a.bn_activo == b.bn_activo;
}
const char* kCompleto =
    R"({"ev":2,"luces":-0.5,"sombras":0.1,"blancos":0.2,"negros":-0.3,"contraste":0.4,
        "temp":0.5,"matiz":-0.6,"sat_oklch":1.2,"vibrance":0.7,"bn_activo":true})";
}  // namespace

TEST(ParamsExport, FormasValidas) {
  auto v = parsear_valor(kCompleto);
  auto p = params_export_desde_valor(*v);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->ev, 2.0f);
  EXPECT_EQ(p->contraste, 0.4f);
  EXPECT_EQ(p->matiz, -0.6f);
  EXPECT_TRUE(p->bn_activo);
  auto extra = *v;
  extra["otro"] = Valor::array({1, "x"});
  EXPECT_TRUE(params_export_desde_valor(extra).ok());
  // The array form is positional: index 1 lands in luces, index 8 in sat_oklch and index 10 in
  // bn_activo. These eleven values equal a default-built ParamsExportGpu.
  auto arreglo = parsear_valor("[0, 0.35, 0, 0, 0, 0, 0, 0, 1, 0, false]");
  ASSERT_TRUE(params_export_desde_valor(*arreglo).ok());
  EXPECT_TRUE(iguales(*params_export_desde_valor(*arreglo), ParamsExportGpu{}));
  // A repeated key reaches the reader with its last value.
  std::string repetido = kCompleto;
  // Goes in right after the opening brace, so the text holds ev as -1 and then as 2.
  repetido.insert(1, "\"ev\":-1,");
  auto r = parsear_valor(repetido);
  EXPECT_EQ(params_export_desde_valor(*r)->ev, 2.0f);
}

TEST(ParamsExport, Fallos) {
  // An object lacking ten fields, arrays one item too long and one too short, a number in the
  // boolean's place, a string in a number's place, then values that are neither object nor array.
  const char* casos[] = {
      R"({"ev": 1})",
      "[0, 0.35, 0, 0, 0, 0, 0, 0, 1, 0, false, 1]",
      "[0, 0.35, 0, 0, 0, 0, 0, 0, 1, 0]",
      R"([0, 0.35, 0, 0, 0, 0, 0, 0, 1, 0, 1])",
      R"(["0", 0.35, 0, 0, 0, 0, 0, 0, 1, 0, false])",
      "null", "true", "3", "\"x\"",
  };
  for (const char* c : casos) EXPECT_FALSE(params_export_desde_valor(*parsear_valor(c)).ok()) << c;
  auto v = *parsear_valor(kCompleto);
  v["bn_activo"] = 1;
  EXPECT_FALSE(params_export_desde_valor(v).ok());
  v = *parsear_valor(kCompleto);
  v["ev"] = "1";
  EXPECT_FALSE(params_export_desde_valor(v).ok());
}

TEST(ParamsExport, NumerosAlFloatMasCercano) {
  struct Caso { const char* ev; float esperado; };
  // 2^24 + 1 lies midway between two floats and goes to the even one. Out of range gives infinity
  // with a successful result, not an error.
  const Caso casos[] = {
      {"2", 2.0f},
      {"-3", -3.0f},
      {"16777217", 16777216.0f},                    // beyond the float's exact integers
      {"18446744073709551615", 18446744073709551616.0f},
      {"1e39", std::numeric_limits<float>::infinity()},
      {"-1e39", -std::numeric_limits<float>::infinity()},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"0.1", 0.1f},
  };
  for (const auto& c : casos) {
    auto v = *parsear_valor(kCompleto);
    v["ev"] = *parsear_valor(c.ev);
    auto p = params_export_desde_valor(v);
    ASSERT_TRUE(p.ok()) << c.ev;
    EXPECT_EQ(p->ev, c.esperado) << c.ev;
  }
}
