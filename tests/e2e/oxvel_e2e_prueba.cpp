// The real program against the fake AI service: a folder indexed by the service's indexer,
// a search by description, then the service gone and the local fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "soporte/oxvel_proceso.hpp"
#include "soporte/programa_real.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quill::prueba;

namespace {

// Order matters here: the indexer has to finish before the search, or the count of newly indexed
// photos would not be 1, and the service is stopped last because the same query is then sent
// again.
TEST(E2eOxvel, IndexaBuscaYSinServicioRecurreALaBusquedaLocal) {
  if (!hay_en_path("xvfb-run")) GTEST_SKIP() << "xvfb-run no está instalado (paquete xvfb)";
  OxvelFalso oxvel;
  ASSERT_TRUE(oxvel.listo());
  const fs::path soporte = fs::path(QUILL_RAIZ) / "tests" / "soporte";
  Programa p({{"QUILLMERE_MODO_NAVEGADOR", "1"},
              {"QUILLMERE_OXVEL_PUERTO", std::to_string(oxvel.puerto())},
              {"QUILLMERE_OXVEL_HERRAMIENTAS", soporte.string()},
              {"QUILLMERE_PYTHON", interprete_python()}});
  ASSERT_TRUE(p.lanzado());
  const std::uint16_t puerto = p.esperar_puerto();
  ASSERT_NE(puerto, 0) << p.salida();
  // A missing reply is recorded as a failure and gives a null value, so the next at() on it throws
  // and ends the test.
  auto api = [&](const nlohmann::json& pet) {
    auto r = pedir("127.0.0.1", puerto, post_api(puerto, pet.dump()));
    EXPECT_TRUE(r && r->estado == 200);
    return r ? nlohmann::json::parse(r->cuerpo) : nlohmann::json();
  };

  const fs::path fotos = p.raiz() / "fotos";
  fs::create_directories(fotos);
  for (const char* n : {"playa.jpg", "montana.jpg", "retrato.NEF"}) std::ofstream(fotos / n) << "x";
  const auto idx = api({{"cmd", "oxvel_indexar_carpeta"}, {"raiz", fotos.string()}});
  ASSERT_EQ(idx.at("ok"), true) << idx.dump();
  const fs::path cache = fotos / ".qmv_oxvel_idx.json";
  // The command's reply does not mean the index is written, so this polls for the cache file, at
  // most 600 times 100 ms, about 60 seconds.
  for (int i = 0; i < 600 && !fs::exists(cache); ++i) std::this_thread::sleep_for(100ms);  // the indexer's own pace
  ASSERT_TRUE(fs::exists(cache));

  const auto estado = api({{"cmd", "oxvel_estado"}});
  EXPECT_EQ(estado.at("activo"), true) << estado.dump();
  EXPECT_EQ(estado.at("http_code"), 200);
  EXPECT_EQ(estado.at("health").at("ocupada_manual"), false);

  // playa.jpg goes last among the candidates, so finding it first in the results shows that they
  // were ranked and not just returned in input order. The query carries spaces around the word on
  // purpose.
  const nlohmann::json candidatos = {{{"ruta", (fotos / "montana.jpg").string()}, {"texto", ""}},
                                     {{"ruta", (fotos / "retrato.NEF").string()}, {"texto", "retrato"}},
                                     {{"ruta", (fotos / "playa.jpg").string()}, {"texto", ""}}};
  const nlohmann::json busqueda = {{"cmd", "oxvel_buscar_semantica"}, {"consulta", "  playa "},
                                   {"raiz", fotos.string()}, {"candidatos", candidatos}};
  const auto r = api(busqueda);
  ASSERT_EQ(r.at("ok"), true) << r.dump();
  EXPECT_EQ(r.at("nuevos_indexados"), 1);  // the RAW; the indexer had both JPEGs
  ASSERT_EQ(r.at("resultados").size(), 3u);
  EXPECT_EQ(r.at("resultados").at(0), (nlohmann::json{{"ruta", (fotos / "playa.jpg").string()}, {"score", 1.0}}));

  oxvel.detener();
  // The whole reply is compared as text. This works because nlohmann::json keeps object keys
  // sorted, so dump() gives fallback_local, msg, ok whatever order they were set in.
  EXPECT_EQ(api(busqueda).dump(),
            R"({"fallback_local":true,"msg":"Servidor Oxvel apagado. Búsqueda resuelta localmente en esta PC.","ok":false})");
  const auto apagado = api({{"cmd", "oxvel_estado"}});
  EXPECT_EQ(apagado.at("activo"), false);
  // rfind with position 0 tests only the start of the message; the reason after the prefix is left
  // open.
  EXPECT_EQ(apagado.at("msg").get<std::string>().rfind("Sin conexión Oxvel: ", 0), 0u) << apagado.dump();
  // Losing the service must not bring the program down with it.
  EXPECT_FALSE(p.termino()) << p.salida();
}

}  // namespace
