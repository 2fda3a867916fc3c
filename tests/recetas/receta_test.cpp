/*
 * Pins the JSON form of a recipe in both directions. Writing is checked down to the byte for text
 * and key by key for Valor; reading is checked from text and from Valor, which share their rules
 * but word some errors differently. A round trip through either must give back an equal
 * RecetaRevelado. The failure tests start from a valid default recipe and spoil one thing at a
 * time, so each message can be tied to its cause.
 */
#include "recetas/receta.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quill::recetas {
namespace {

// The default recipe as a sidecar holds it.
constexpr std::string_view kDefectoLegible = R"({
  "schema": "quillmere.receta.v1",
  "process_version": "2026.2",
  "exposicion_ev": 0.0,
  "recuperacion_luces": 0.0,
  "sombras": 0.0,
  "temperatura_norm": 0.0,
  "matiz_norm": 0.0,
  "saturacion": {
    "saturacion_oklch": 1.0,
    "vibrance": 0.0,
    "luminancia_piel": 0.0,
    "proteccion_piel": 0.65,
    "bandas_hsl_sat": [
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0,
      0.0
    ],
    "tinte_sombras": [
      0.0,
      0.0,
      0.0
    ],
    "tinte_luces": [
      0.0,
      0.0,
      0.0
    ]
  },
  "aura_intensidad": 0.0,
  "aura_color_srgb": [
    0.96,
    0.82,
    0.54
  ],
  "reduccion_ruido_luma": 0.15,
  "reduccion_ruido_croma": 0.25
})";

TEST(RecetaEscritura, DefectoLegibleByteAByte) {
  auto t = receta_a_json_legible(receta_por_defecto());
  ASSERT_TRUE(t.ok());
  // Checked apart from the text so that a stray newline or a changed indent shows up as a plain
  // number.
  EXPECT_EQ(t->size(), 704u);
  EXPECT_EQ(*t, kDefectoLegible);
}

TEST(RecetaEscritura, ValorOrdenadoYEnsanchado) {
  const Valor v = receta_a_valor(receta_por_defecto());
  // Fields are 32-bit floats and Valor holds doubles. The nearest float to 0.65 widens to
  // 0.6499999761581421, whereas the text form prints the short 0.65.
  EXPECT_EQ(v["saturacion"]["proteccion_piel"].get<double>(), 0.6499999761581421);
  EXPECT_EQ(v["aura_color_srgb"][0].get<double>(), 0.9599999785423279);
  EXPECT_EQ(v.size(), 12u);
  EXPECT_EQ(v["saturacion"].size(), 7u);
  // Valor sorts its keys, so aura_color_srgb comes first here although the text form starts with
  // schema.
  EXPECT_EQ(v.begin().key(), "aura_color_srgb");
  EXPECT_EQ(v["process_version"], "2026.2");
}

TEST(RecetaEscritura, NoFinitoRechazadoAlEscribirYNullEnValor) {
  RecetaRevelado r;
  // A NaN has no JSON number. The text writer therefore fails as a whole, while receta_a_valor
  // succeeds and puts null in that one field.
  r.exposicion_ev = std::numeric_limits<float>::quiet_NaN();
  auto t = receta_a_json_legible(r);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "No se pudo serializar la receta .qmv");
  EXPECT_FALSE(receta_finita(r));
  EXPECT_TRUE(receta_a_valor(r)["exposicion_ev"].is_null());
  RecetaRevelado b;
  // Infinity in the last element of a nested array shows that the check reaches every level and
  // not just the top fields.
  b.saturacion.tinte_luces[2] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(receta_a_json_legible(b).ok());
  EXPECT_TRUE(receta_a_valor(b)["saturacion"]["tinte_luces"][2].is_null());
  // The record form still prints null: that is what the drop script carries.
  EXPECT_NE(registro::escribir(receta_a_registro(r), registro::Forma::Compacta).find("\"exposicion_ev\":null"),
            std::string::npos);
}

TEST(RecetaLectura, IdaYVueltaYFormaArreglo) {
  RecetaRevelado r;
  r.exposicion_ev = 1.25f;
  // The last band is set so that a reader dropping or shifting array elements would fail the
  // comparison.
  r.saturacion.bandas_hsl_sat[7] = -0.3f;
  r.aura_color_srgb = {0.1f, 0.2f, 0.3f};
  auto t = receta_a_json_legible(r);
  ASSERT_TRUE(t.ok());
  auto l = receta_desde_json(*t);
  ASSERT_TRUE(l.ok()) << l.error();
  EXPECT_EQ(*l, r);
  auto v = receta_desde_valor(receta_a_valor(r));
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(*v, r);

  // A recipe may also come as an array, matched by position in the order the text form lists its
  // fields. So "s" is schema, "p" is process_version, 1.25 is exposicion_ev, and the nested array
  // holds the seven saturation fields in their own order.
  const std::string arreglo =
      R"(["s","p",1.25,0,0,0,0,[1,0,0,0.65,[0,0,0,0,0,0,0,-0.3],[0,0,0],[0,0,0]],0,[0.1,0.2,0.3],0.15,0.25])";
  auto a = receta_desde_json(arreglo);
  ASSERT_TRUE(a.ok()) << a.error();
  RecetaRevelado esperado = r;
  esperado.schema = "s";
  esperado.process_version = "p";
  EXPECT_EQ(*a, esperado);
  auto av = receta_desde_valor(Valor::parse(arreglo));
  ASSERT_TRUE(av.ok()) << av.error();
  EXPECT_EQ(*av, esperado);
}

TEST(RecetaLectura, ClavesDesordenadasDesconocidasYSinProcessVersion) {
  Valor v = receta_a_valor(receta_por_defecto());
  // process_version is the one field removed here, and the reader fills it with its default.
  // Leaving out sombras is an error, as the failure table shows.
  v.erase("process_version");
  // An unknown member is skipped whole, with its nested arrays, objects and null.
  v["extra"] = {{"a", {1, 2, {{"b", nullptr}}}}};
  v["sombras"] = 1;  // an integer reads as 1.0
  auto r = receta_desde_json(v.dump());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->process_version, "2026.2");
  EXPECT_EQ(r->sombras, 1.0f);
  EXPECT_EQ(r->saturacion.proteccion_piel, 0.65f);
}

// One spoiled text, the label shown if its check fails, and a fragment its error must contain.
struct CasoFallo {
  const char* nombre;
  std::string texto;
  const char* contiene;
};

// Returns the default recipe as compact text with one member's value replaced by valor, taken as
// raw text. This lets a test insert things a Valor could not hold, such as 1e39 for a float field
// or a second member after a comma.
std::string con(const std::string& clave, const std::string& valor) {
  Valor v = receta_a_valor(receta_por_defecto());
  std::string s = v.dump();
  // Replace the member's value in the compact text.
  const std::string k = "\"" + clave + "\":";
  // The opening quote and the colon are part of the search, so looking for sombras does not stop
  // at tinte_sombras. The key must exist in the default recipe.
  auto p = s.find(k);
  auto fin = p + k.size();
  int prof = 0;
  auto q = fin;
  // Finds the end of the old value: the first comma or closing bracket at depth 0. For
  // [0.96,0.82,0.54] the bracket raises prof to 1, the inner commas are passed over, and the comma
  // after the closing bracket ends the scan. Brackets inside strings are not told apart, which is
  // fine because the default texts have none.
  for (; q < s.size(); ++q) {
    char c = s[q];
    if (c == '[' || c == '{') ++prof;
    // A closing bracket at depth 0 belongs to the enclosing object, so the value was that object's
    // last member.
    if (c == ']' || c == '}') { if (prof == 0) break; --prof; }
    if (c == ',' && prof == 0) break;
  }
  return s.substr(0, fin) + valor + s.substr(q);
}

TEST(RecetaLectura, FallosNombranElCampo) {
  const std::string defecto = receta_a_valor(receta_por_defecto()).dump();
  std::string sin_sombras = defecto;
  // The 9 characters are the name with its two quotes. Sombras with a capital is an unknown
  // member, so sombras itself counts as missing.
  sin_sombras.replace(sin_sombras.find("\"sombras\""), 9, "\"Sombras\"");
  // The repeated case puts an extra sombras first and drops the original opening brace with
  // substr(1). 1e39 is a valid double but exceeds the largest float, about 3.4e38. The deep case
  // closes sombras with 0 and then adds an unknown member x holding 200 nested arrays, more than
  // the reader accepts.
  const CasoFallo casos[] = {
      {"falta", sin_sombras, "missing field `sombras`"},
      {"repetido", "{\"sombras\":0," + defecto.substr(1), "duplicate field `sombras`"},
      {"tipo_numero", con("sombras", "\"0\""), "expected f32"},
      {"null", con("sombras", "null"), "expected f32"},
      {"fuera_de_f32", con("sombras", "1e39"), "invalid value: floating point `1e+39`, expected f32 at line 1"},
      {"tipo_texto", con("schema", "5"), "expected a string"},
      {"arreglo_corto", con("aura_color_srgb", "[1,2]"), "an array of length 3"},
      {"arreglo_largo", con("aura_color_srgb", "[1,2,3,4]"), "trailing characters"},
      {"bandas", con("bandas_hsl_sat", "[0,0,0]"), "an array of length 8"},
      {"coma_final", defecto + ",", "end of input"},
      {"segundo", defecto + " {}", "end of input"},
      {"no_objeto", "5", "expected struct RecetaRevelado"},
      {"solo_schema", "[\"s\"]", "invalid length 2, expected struct RecetaRevelado with 12 elements"},
      {"vacio", "[]", "invalid length 0"},
      {"bom", "\xEF\xBB\xBF" + defecto, ""},
      {"nul", defecto + std::string(1, '\0'), ""},
      {"profundo", con("sombras", "0,\"x\":" + std::string(200, '[') + std::string(200, ']')), ""},
  };
  for (const auto& c : casos) {
    auto r = receta_desde_json(c.texto);
    ASSERT_FALSE(r.ok()) << c.nombre;
    // An empty contiene is found in any message, so those rows only require that the text is
    // refused.
    EXPECT_NE(r.error().find(c.contiene), std::string::npos) << c.nombre << ": " << r.error();
  }
  // Positions are given for text.
  EXPECT_NE(receta_desde_json(con("sombras", "null")).error().find(" at line 1 column"), std::string::npos);
}

TEST(RecetaLectura, EspaciosFinalesAceptados) {
  auto t = receta_a_json_legible(receta_por_defecto());
  // Whitespace may follow the document. Anything else there is an error, like the trailing comma
  // in the failure table.
  EXPECT_TRUE(receta_desde_json(*t + " \t\r\n\n").ok());
  // 128 levels inside an unknown member are read; beyond that, refused.
  EXPECT_TRUE(receta_desde_json(con("sombras", "0,\"x\":" + std::string(100, '[') + std::string(100, ']'))).ok());
}

TEST(RecetaLectura, ValorRechazaTiposYLongitudes) {
  EXPECT_FALSE(receta_desde_valor(Valor(5)).ok());
  EXPECT_FALSE(receta_desde_valor(Valor::object()).ok());
  Valor v = receta_a_valor(receta_por_defecto());
  // Makes four colour values where three are expected. The Valor reader words this differently
  // from the text reader, which reports trailing characters.
  v["aura_color_srgb"].push_back(1.0);
  auto r = receta_desde_valor(v);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("fewer elements in array"), std::string::npos) << r.error();
  Valor g = receta_a_valor(receta_por_defecto());
  g["exposicion_ev"] = 1e300;  // beyond the 32-bit range: it would become infinite
  auto inf = receta_desde_valor(g);
  ASSERT_FALSE(inf.ok());
  EXPECT_NE(inf.error().find("invalid value: floating point `1e+300`, expected f32"), std::string::npos)
      << inf.error();
}

}  // namespace
}  // namespace quill::recetas
