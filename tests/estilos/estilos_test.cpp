/*
 * Checks how a style becomes JSON text and how a folder of .qmvstyle files serves as the style
 * library. The first tests fix the file name derived from a style's name and the exact text
 * written for it, including its reading back. The later ones fill temporary folders, partly with
 * damaged variants of a valid text, and check what listing, searching and saving make of them.
 * Each test that touches the disk has its own CarpetaTemporal, so they share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "estilos/biblioteca.hpp"
#include "estilos/estilo.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace fs = std::filesystem;

namespace quill::estilos {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

// Letters and digits of any script and the hyphen stay; each other character becomes one
// underscore. So "../x" gives "___x", which cannot leave the folder, the three-byte sun sign gives
// a single underscore, and so does the invalid byte \xFF. That literal is split because the hex
// escape would otherwise take in the b.
TEST(NombreArchivoEstilo, Reglas) {
  const std::pair<const char*, const char*> casos[] = {
      {"Retrato cálido", "Retrato_cálido.qmvstyle"},
      {"B/N 2026", "B_N_2026.qmvstyle"},
      {"Mi estilo/B", "Mi_estilo_B.qmvstyle"},
      {"v1.2", "v1_2.qmvstyle"},
      {"Mi-Estilo", "Mi-Estilo.qmvstyle"},
      {"", ".qmvstyle"},
      {"../x", "___x.qmvstyle"},
      {"  a  ", "__a__.qmvstyle"},
      {"Ñandú 東京 Ω٣", "Ñandú_東京_Ω٣.qmvstyle"},
      {"sol☀x", "sol_x.qmvstyle"},
      {"a\xFF" "b", "a_b.qmvstyle"},
  };
  for (const auto& [nombre, archivo] : casos) EXPECT_EQ(nombre_archivo_estilo(nombre), archivo) << nombre;
}

// The recipe's pretty text, one level deeper.
std::string sangrar(const std::string& s) {
  std::string r;
  for (char c : s) {
    r += c;
    // The indent goes after each newline, so the first line gets none: it follows "receta": on the
    // same line. A recipe line indented by two spaces ends up with four.
    if (c == '\n') r += "  ";
  }
  return r;
}

TEST(EstiloArchivo, TextoByteAByte) {
  const EstiloRevelado e = estilo_desde_receta("Estilo", "Usuario", recetas::receta_por_defecto());
  auto t = escribir_estilo_legible(e);
  ASSERT_TRUE(t.ok());
  // Key order, indentation and the lack of a final newline are all part of the comparison, so any
  // change in the writer's layout fails here even if the JSON means the same.
  const std::string esperado = std::string(R"({
  "schema": "quillmere.style.v1",
  "nombre": "Estilo",
  "categoria": "Usuario",
  "modo_exposicion": "Relativo",
  "adaptacion_iso_parametrica": true,
  "modulos": {
    "balance_blancos": false,
    "exposicion_luz": true,
    "saturacion_oklch": true,
    "atmosfera_aura": true
  },
  "receta": )") + sangrar(*recetas::receta_a_json_legible({})) + "\n}";
  EXPECT_EQ(*t, esperado);
  EXPECT_NE(t->find("\n    \"schema\": \"quillmere.receta.v1\",\n"), std::string::npos);
  EXPECT_TRUE(t->ends_with("\n  }\n}"));
  auto leido = estilo_desde_json(*t);
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(*leido, e);
}

TEST(EstiloArchivo, TextosEscapados) {
  EstiloRevelado e = estilo_desde_receta("comillas \" y \\ y \n", "Usuario", {});
  auto t = escribir_estilo_legible(e);
  ASSERT_TRUE(t.ok());
  // In the raw string \n is a backslash and an n, which is how the real newline in the name must
  // appear in the file.
  EXPECT_NE(t->find(R"("nombre": "comillas \" y \\ y \n")"), std::string::npos);
  EXPECT_EQ(estilo_desde_json(*t)->nombre, e.nombre);
}

TEST(EstiloArchivo, NoFinitoRechazado) {
  recetas::RecetaRevelado r;
  // JSON has no form for infinity, so the writer must return an error instead of text. The error
  // is the recipe's, passed on through the style.
  r.aura_intensidad = std::numeric_limits<float>::infinity();
  auto t = escribir_estilo_legible(estilo_desde_receta("x", "Usuario", r));
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), "No se pudo serializar la receta .qmv");
}

std::string texto_estilo(const std::string& nombre, const std::string& categoria = "Usuario") {
  return *escribir_estilo_legible(estilo_desde_receta(nombre, categoria, {}));
}

// Replaces the first occurrence of `de` in the text of a saved style.
std::string cambiar(const std::string& nombre, const std::string& de, const std::string& a) {
  std::string s = texto_estilo(nombre);
  // The text in `de` must occur in the style: otherwise find returns npos and replace throws, so a
  // changed format cannot leave a case silently unmodified.
  s.replace(s.find(de), de.size(), a);
  return s;
}

TEST(ListarEstilos, OrdenFiltroYArchivosRotos) {
  CarpetaTemporal d;
  escribir_archivo(d / "b.qmvstyle", texto_estilo("beta"));
  escribir_archivo(d / "A.qmvstyle", texto_estilo("Azul"));
  escribir_archivo(d / "z.qmvstyle", texto_estilo("Zeta"));
  escribir_archivo(d / "y.qmvstyle", texto_estilo("ábaco"));
  // From here to sinmod, tres and minus, the entries must be left out without spoiling the rest:
  // another extension or its upper-case form, a name that is only the extension, a folder, cut
  // JSON, a leading BOM, a missing modulos, three modules instead of four, and a mode in lower
  // case.
  escribir_archivo(d / "notas.txt", texto_estilo("gamma"));
  escribir_archivo(d / "m.QMVSTYLE", texto_estilo("mayus"));
  escribir_archivo(d / "m.qmvstyle.bak", texto_estilo("copia"));
  escribir_archivo(d / ".qmvstyle", texto_estilo("oculto"));
  fs::create_directory(d / "carpeta.qmvstyle");
  escribir_archivo(d / "roto.qmvstyle", "{\"schema\":");
  escribir_archivo(d / "bom.qmvstyle", "\xEF\xBB\xBF" + texto_estilo("bom"));
  escribir_archivo(d / "sinmod.qmvstyle", cambiar("sinmod", "\"modulos\"", "\"otros\""));
  escribir_archivo(d / "tres.qmvstyle", cambiar("tres", ",\n    \"atmosfera_aura\": true", ""));
  escribir_archivo(d / "minus.qmvstyle", cambiar("minus", "\"Relativo\"", "\"relativo\""));
  // These last three must be read: an unknown field is ignored, the mode may be an object with a
  // null value, and a style or its modules may be an array with the values in field order.
  escribir_archivo(d / "extra.qmvstyle", cambiar("Extra", "\"categoria\"", "\"x\": [1, {\"y\": 2}],\n  \"categoria\""));
  escribir_archivo(d / "objeto.qmvstyle", cambiar("Objeto", "\"Relativo\"", "{\"Absoluto\": null}"));
  escribir_archivo(d / "arreglo.qmvstyle",
                   R"(["s","Arreglo","c","Absoluto",false,[true,true,false,false],)" +
                       std::string(*recetas::receta_a_json_legible({})) + "]");

  std::vector<std::string> nombres;
  for (const auto& e : listar_estilos(*d)) nombres.push_back(e.nombre);
  // The order follows the style's name, not its file's, and ignores ASCII case, so Azul comes
  // before beta and Extra after it. ábaco is last because its first UTF-8 byte, 0xC3, is greater
  // than that of z.
  const std::vector<std::string> esperado = {"Arreglo", "Azul", "beta", "Extra", "Objeto", "Zeta", "ábaco"};
  EXPECT_EQ(nombres, esperado);

  auto objeto = buscar_estilo(*d, "Objeto");
  ASSERT_TRUE(objeto);
  EXPECT_EQ(objeto->modo_exposicion, ModoExposicion::Absoluto);
  auto arreglo = buscar_estilo(*d, "Arreglo");
  ASSERT_TRUE(arreglo);
  EXPECT_EQ(arreglo->modulos, (ModulosEstilo{true, true, false, false}));
  EXPECT_FALSE(arreglo->adaptacion_iso_parametrica);
}

TEST(ListarEstilos, CarpetaAusenteDaListaVacia) {
  CarpetaTemporal d;
  EXPECT_TRUE(listar_estilos(d / "no_existe").empty());
  // No styles must give an empty array and not null, so that the receiver can go through it as
  // usual.
  EXPECT_EQ(estilos_a_valor({}), Valor::array());
}

TEST(BuscarEstilo, MismoNombreEnDosArchivosEsDeterminista) {
  // Whatever order the folder lists them in, the file whose name sorts first wins.
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    CarpetaTemporal d;
    const std::string primero = vuelta ? "m2.qmvstyle" : "m1.qmvstyle";
    const std::string segundo = vuelta ? "m1.qmvstyle" : "m2.qmvstyle";
    // Each file stores its own name as its category, which is how the check below tells which of
    // the two was found. The second round creates them in the opposite order.
    escribir_archivo(d / primero, texto_estilo("Mate", primero));
    escribir_archivo(d / segundo, texto_estilo("Mate", segundo));
    auto e = buscar_estilo(*d, "Mate");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->categoria, "m1.qmvstyle");
    // The search is exact about case, unlike the order of the list.
    EXPECT_FALSE(buscar_estilo(*d, "mate"));
    EXPECT_EQ(listar_estilos(*d).size(), 2u);
  }
}

TEST(GuardarEstilo, EscribeListaYReemplaza) {
  CarpetaTemporal base;
  const fs::path d = base / "Quillmere_Estilos";
  Valor receta = recetas::receta_a_valor({});
  // The folder does not exist yet, so saving has to create it. The two false flags come back as
  // Absoluto and no ISO adaptation; the second save passes true and gets Relativo.
  auto g = guardar_estilo(d, "Retrato", false, false, &receta);
  ASSERT_TRUE(g.ok()) << g.error();
  EXPECT_EQ(g->msg, "Estilo 'Retrato' guardado (.qmvstyle)");
  ASSERT_EQ(g->estilos.size(), 1u);
  EXPECT_EQ(g->estilos[0].modo_exposicion, ModoExposicion::Absoluto);
  EXPECT_FALSE(g->estilos[0].adaptacion_iso_parametrica);
  EXPECT_EQ(g->estilos[0].categoria, "Usuario");
  // This is 0.65 held as a float and widened to double, so the exact comparison shows that the
  // value is neither rounded nor shortened on the way out.
  EXPECT_EQ(estilos_a_valor(g->estilos)[0]["receta"]["saturacion"]["proteccion_piel"].get<double>(),
            0.6499999761581421);

  receta["sombras"] = 0.5;
  auto otra = guardar_estilo(d, "Retrato", true, true, &receta);
  ASSERT_TRUE(otra.ok());
  // The same name leads to the same file, so the second save replaces the first and the list still
  // has one style.
  ASSERT_EQ(otra->estilos.size(), 1u);
  EXPECT_EQ(otra->estilos[0].receta.sombras, 0.5f);
  EXPECT_EQ(otra->estilos[0].modo_exposicion, ModoExposicion::Relativo);

  ASSERT_TRUE(guardar_estilo(d, "../x", true, true, &receta).ok());
  EXPECT_TRUE(fs::exists(d / "___x.qmvstyle"));
  EXPECT_EQ(fs::directory_iterator(d)->path().parent_path(), d);
}

TEST(GuardarEstilo, Rechazos) {
  CarpetaTemporal d;
  const Valor bien = recetas::receta_a_valor({});
  const Valor mala = Valor{{"schema", 1}};
  EXPECT_EQ(guardar_estilo(*d, "a", true, true, nullptr).error(), "Datos de estilo inválidos");
  EXPECT_EQ(guardar_estilo(*d, "a", true, true, &mala).error(), "Datos de estilo inválidos");
  EXPECT_EQ(guardar_estilo(*d, "", true, true, &bien).error(), "El nombre del estilo no puede estar vacío");
  Valor enorme = bien;
  enorme["exposicion_ev"] = 1e200;  // beyond the float range: refused as it is read
  EXPECT_EQ(guardar_estilo(*d, "a", true, true, &enorme).error(), "Datos de estilo inválidos");
  // None of the refused saves may leave anything behind, not even a temporary file. The count has
  // to come before the next step, which puts a file in the folder.
  EXPECT_EQ(prueba::contar_entradas(*d), 0u);
  // A file standing where the folder should be: the system's text.
  escribir_archivo(d / "archivo", "x");
  // A regular file in the middle of the path makes the folder impossible to create, and the
  // expected text is the one Linux gives for ENOTDIR.
  auto r = guardar_estilo(d / "archivo" / "estilos", "a", true, true, &bien);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not a directory");
}

}  // namespace
}  // namespace quill::estilos
