/*
 * Checks the command table, the replies to unknown commands, the hardware data in the start-up
 * reply, and the helpers that read request fields. The shared rule is tolerance: a malformed
 * request gets an ordinary error reply, and a field of the wrong type is generally read as if it
 * were absent.
 */
#include <gtest/gtest.h>

#include <set>

#include "main/despachador.hpp"
#include "main/peticion.hpp"

using namespace quill;

TEST(Despachador, TablaDeLos35Comandos) {
  const auto nombres = nombres_comandos();
  EXPECT_EQ(nombres.size(), 35u);
  // The set drops repeats, so a name listed twice would pass the count above but fail this one.
  std::set<std::string_view> unicos(nombres.begin(), nombres.end());
  EXPECT_EQ(unicos.size(), 35u);
  for (const char* n : {"listo", "abrir_archivo", "cargar_ruta", "decodificar_raw14", "exportar_16bit_raw",
                        "historial_borrar", "archivista_deshacer_orden", "oxvel_buscar_semantica",
                        "agenda_listar_personas", "tamborela_transmitir", "ia_guardar_clave",
                        "ia_leer_ajustes"})
    EXPECT_TRUE(unicos.count(n)) << n;
}

// Names are case-sensitive. A cmd that is not text, a missing cmd and a request that is not an
// object all give the same message with an empty name.
TEST(Despachador, ComandosDesconocidos) {
  auto ctx = contexto_nuevo();
  const std::pair<Valor, std::string> casos[] = {
      {Valor{{"cmd", "LISTO"}}, "Comando desconocido: LISTO"},
      {Valor{{"cmd", 5}}, "Comando desconocido: "},
      {Valor::object(), "Comando desconocido: "},
      {Valor::array({1, 2}), "Comando desconocido: "},
      {Valor{{"cmd", "borrar_todo"}}, "Comando desconocido: borrar_todo"},
  };
  for (const auto& [peticion, msg] : casos) {
    const Valor r = despachar_comando(peticion, ctx);
    EXPECT_EQ(r, (Valor{{"ok", false}, {"msg", msg}})) << peticion.dump();
  }
}

TEST(Despachador, ListoConExtrasIgnorados) {
  PerfilHardware perfil;
  perfil.nombre_gpu = "llvmpipe";
  perfil.tier = 2;
  perfil.hilos_cpu = 8;
  auto ctx = contexto_nuevo(perfil);
  const Valor r = despachar_comando(Valor{{"cmd", "listo"}, {"extra", 1}}, ctx);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["hardware"]["gpu"], "llvmpipe");
  EXPECT_EQ(r["hardware"]["tier"], "TIER_INTEGRATED_SAFE (Proxy Adaptativo)");
  EXPECT_EQ(r["hardware"]["cpu"], 8);
  EXPECT_EQ(r["hardware"]["red"], "PROBANDO...");
  EXPECT_EQ(r["hardware"]["atp"], 1000000);
  EXPECT_TRUE(r["estilos"].is_array());
  // The context was built earlier, yet the next reply changes, so the connectivity value is shared
  // with it and not fixed at creation.
  perfil.conectividad->store(2);
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "listo"}}, ctx)["hardware"]["red"], "OFFLINE (100% Autónomo)");
}

TEST(CamposDePeticion, TiposEquivocadosCuentanComoAusentes) {
  auto v = parsear_valor(R"({"ancho": 1920.0, "alto": 4294968216, "neg": -3, "ruta": 5, "n": 2,
                             "b": "true", "l": [1, "x", null, 3.5, true], "t": ["a", 1, "b"]})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(peticion::pixeles(*v, "ancho"), 0u);
  // The value wraps to 32 bits: 4294968216 - 4294967296 = 920. A decimal such as 1920.0 or a
  // negative number gives 0 instead.
  EXPECT_EQ(peticion::pixeles(*v, "alto"), 920u);
  EXPECT_EQ(peticion::pixeles(*v, "neg"), 0u);
  EXPECT_EQ(peticion::texto(*v, "ruta"), std::nullopt);
  EXPECT_EQ(peticion::numero(*v, "n"), 2.0f);
  EXPECT_EQ(peticion::bandera(*v, "b"), std::nullopt);
  EXPECT_EQ(peticion::cuenta(*v, "neg"), std::nullopt);
  // Entries that are not numbers are skipped, including true, which is not read as 1.
  EXPECT_EQ(peticion::numeros_a_vector((*v)["l"]), (std::vector<float>{1.0f, 3.5f}));
  EXPECT_EQ(peticion::textos_de_arreglo((*v)["t"]), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(peticion::lista(*v, "ruta"), nullptr);
  EXPECT_EQ(peticion::numeros_a_vector_comprobado((*v)["l"]), (std::vector<float>{1.0f, 3.5f}));
  // 1e39 is above the float maximum of about 3.4e38, and one such entry rejects the whole list. A
  // value that is not a list gives an empty vector, not a rejection.
  EXPECT_EQ(peticion::numeros_a_vector_comprobado(*parsear_valor("[0.5, 1e39]")), std::nullopt);
  EXPECT_EQ(peticion::numeros_a_vector_comprobado(*parsear_valor("{}")), std::vector<float>{});
}
