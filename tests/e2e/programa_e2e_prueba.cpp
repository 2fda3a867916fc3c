// Starts quillmere-studio under xvfb-run in its own process group with private folders and
// a fake system browser, talks to its loopback server, and kills the group at the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "soporte/programa_real.hpp"
#include "ui_embebido/documento_ui.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace quill::prueba;

namespace {

class E2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hay_en_path("xvfb-run")) GTEST_SKIP() << "xvfb-run no está instalado (paquete xvfb)";
  }
};

// The checks every running instance must pass, whichever mode it is in.
void comprobar_servidor(std::uint16_t puerto) {
  // Bound to 127.0.0.1 only: another loopback address of the machine gets nothing.
  EXPECT_FALSE(pedir("127.0.0.2", puerto, get(puerto, "/")).has_value());

  auto doc = pedir("127.0.0.1", puerto, get(puerto, std::string("/?k=") + kToken));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->estado, 200);
  EXPECT_EQ(doc->cuerpo, quill::documento_ui());
  EXPECT_NE(doc->cabeza.find(std::string("quillmere_sesion=") + kToken), std::string::npos) << doc->cabeza;

  auto sin = pedir("127.0.0.1", puerto, get(puerto, "/"));
  ASSERT_TRUE(sin);
  EXPECT_EQ(sin->estado, 403);
  auto otro = pedir("127.0.0.1", puerto, get(puerto, "/?k=otro"));
  ASSERT_TRUE(otro);
  EXPECT_EQ(otro->estado, 403);

  auto listo = pedir("127.0.0.1", puerto, post_api(puerto, R"({"cmd":"listo"})"));
  ASSERT_TRUE(listo);
  EXPECT_EQ(listo->estado, 200);
  const auto j = nlohmann::json::parse(listo->cuerpo);
  EXPECT_EQ(j.at("ok"), true);
  EXPECT_EQ(j.at("estilos"), nlohmann::json::array());
  const auto& h = j.at("hardware");
  EXPECT_TRUE(h.at("gpu").is_string() && !h.at("gpu").get<std::string>().empty());
  EXPECT_GE(h.at("cpu").get<int>(), 1);
  EXPECT_EQ(h.at("atp").get<std::uint64_t>() <= 1'000'000u, true);
  EXPECT_TRUE(h.at("tier").is_string());
  // The probe goes to a closed loopback port: offline, or still probing.
  const std::string red = h.at("red");
  EXPECT_TRUE(red.rfind("OFFLINE", 0) == 0 || red.rfind("PROBANDO", 0) == 0) << red;
}

TEST_F(E2e, VentanaConVistaWebSirveLaInterfaz) {
  Programa p({});
  ASSERT_TRUE(p.lanzado());
  const std::uint16_t puerto = p.esperar_puerto();
  ASSERT_NE(puerto, 0) << p.salida();
  comprobar_servidor(puerto);
  EXPECT_TRUE(fs::is_directory(p.raiz() / "lad" / "QuillmereStudio" / "WebView2"));
  EXPECT_TRUE(fs::is_directory(p.raiz() / "lad" / "Quillmere"));
  EXPECT_FALSE(fs::exists(p.raiz() / "xdg")) << "LOCALAPPDATA wins over XDG_DATA_HOME";
  EXPECT_FALSE(p.termino()) << p.salida();
}

TEST_F(E2e, ArchivoIndexaReorganizaYDeshace) {
  Programa p({{"QUILLMERE_MODO_NAVEGADOR", "1"}, {"QUILLMERE_PRUEBA_CAJA", "no"}});
  ASSERT_TRUE(p.lanzado());
  const std::uint16_t puerto = p.esperar_puerto();
  ASSERT_NE(puerto, 0) << p.salida();
  const fs::path fotos = p.raiz() / "fotos";
  fs::create_directories(fotos);
  const std::string bytes = "no es una foto, pero se indexa por su extensión";
  {
    std::ofstream(fotos / "a.jpg", std::ios::binary) << bytes;
  }
  auto api = [&](const nlohmann::json& pet) {
    auto r = pedir("127.0.0.1", puerto, post_api(puerto, pet.dump()));
    EXPECT_TRUE(r && r->estado == 200);
    return r ? nlohmann::json::parse(r->cuerpo) : nlohmann::json();
  };
  const std::string raiz = fotos.string();
  const auto indice = api({{"cmd", "archivista_indexar"}, {"ruta", raiz}});
  ASSERT_EQ(indice.at("ok"), true) << indice.dump();
  EXPECT_EQ(indice.at("resumen").at("total_archivos"), 1);
  const std::string ruta = indice.at("resumen").at("registros").at(0).at("ruta");
  EXPECT_EQ(api({{"cmd", "archivista_actualizar"}, {"raiz", raiz}, {"rutas", {ruta}}, {"pedido", "P-1"}}).at("ok"), true);
  const auto hecho = api({{"cmd", "archivista_ejecutar_orden"}, {"raiz", raiz}, {"estrategia", "cronologica"}});
  ASSERT_EQ(hecho.at("ok"), true) << hecho.dump();
  EXPECT_EQ(hecho.at("movidos"), 1);
  EXPECT_EQ(hecho.at("resumen").at("registros").at(0).at("pedido"), "P-1");
  EXPECT_FALSE(fs::exists(fotos / "a.jpg"));
  const auto vuelta = api({{"cmd", "archivista_deshacer_orden"}, {"raiz", raiz}});
  ASSERT_EQ(vuelta.at("ok"), true) << vuelta.dump();
  EXPECT_EQ(vuelta.at("restaurados"), 1);
  EXPECT_EQ(vuelta.at("resumen").at("registros").at(0).at("pedido"), "P-1");
  std::ifstream f(fotos / "a.jpg", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), bytes);
  EXPECT_FALSE(p.termino()) << p.salida();
}

TEST_F(E2e, ModoNavegadorAbreLaDireccionConTokenYSigueSirviendo) {
  Programa p({{"QUILLMERE_MODO_NAVEGADOR", "1"}, {"QUILLMERE_PRUEBA_CAJA", "si"}});
  ASSERT_TRUE(p.lanzado());
  const std::uint16_t puerto = p.esperar_puerto();
  ASSERT_NE(puerto, 0) << p.salida();
  // The address with the token, then (the box answered yes) the runtime's page; the two
  // children run concurrently, so their lines may come in either order.
  auto abiertos = p.esperar_abiertos(2);
  std::sort(abiertos.begin(), abiertos.end());
  const std::string url = "http://127.0.0.1:" + std::to_string(puerto) + "/?k=" + kToken;
  EXPECT_EQ(abiertos, (std::vector<std::string>{url, "http://127.0.0.1:9/pagina-oficial"}));
  comprobar_servidor(puerto);
  EXPECT_FALSE(p.termino()) << p.salida();
}

TEST_F(E2e, ModoNavegadorRespuestaNoSoloAbreLaInterfaz) {
  Programa p({{"QUILLMERE_MODO_NAVEGADOR", "1"}, {"QUILLMERE_PRUEBA_CAJA", "no"}});
  ASSERT_TRUE(p.lanzado());
  const std::uint16_t puerto = p.esperar_puerto();
  ASSERT_NE(puerto, 0) << p.salida();
  const auto abiertos = p.esperar_abiertos(1);
  ASSERT_EQ(abiertos.size(), 1u);
  EXPECT_EQ(abiertos[0], "http://127.0.0.1:" + std::to_string(puerto) + "/?k=" + kToken);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(p.esperar_abiertos(1).size(), 1u);
  EXPECT_FALSE(p.termino());
}

TEST_F(E2e, ModoNavegadorSirveMientrasLaCajaEspera) {
  // No test answer: the real box stays up on the main thread, unanswered, until the kill.
  Programa p({{"QUILLMERE_MODO_NAVEGADOR", "1"}, {"QUILLMERE_PRUEBA_CAJA", ""}});
  ASSERT_TRUE(p.lanzado());
  const std::uint16_t puerto = p.esperar_puerto();
  ASSERT_NE(puerto, 0) << p.salida();
  ASSERT_EQ(p.esperar_abiertos(1).size(), 1u);
  std::this_thread::sleep_for(500ms);  // the box is up by now
  comprobar_servidor(puerto);
  EXPECT_FALSE(p.termino());
}

TEST_F(E2e, ElSiguienteArranqueUsaElMismoPuerto) {
  // The page's local storage belongs to its origin: a restart keeps the port.
  const fs::path lad = fs::temp_directory_path() / ("quill_e2e_puerto_" + std::to_string(::getpid()));
  fs::remove_all(lad);
  std::uint16_t primero = 0;
  {
    Programa p({{"LOCALAPPDATA", lad.string()}, {"QUILLMERE_MODO_NAVEGADOR", "1"}});
    primero = p.esperar_puerto();
    ASSERT_NE(primero, 0) << p.salida();
  }
  Programa p({{"LOCALAPPDATA", lad.string()}, {"QUILLMERE_MODO_NAVEGADOR", "1"}});
  EXPECT_EQ(p.esperar_puerto(), primero) << p.salida();
  fs::remove_all(lad);
}

TEST(E2eSinPantalla, SinDisplayTerminaConError) {
  // The environment is built from scratch: no DISPLAY, no WAYLAND_DISPLAY.
  Programa p({{"GDK_BACKEND", "x11"}}, /*con_xvfb=*/false);
  ASSERT_TRUE(p.lanzado());
  ASSERT_TRUE(p.esperar_fin(30s));
  EXPECT_TRUE(WIFEXITED(p.estado()));
  EXPECT_NE(WEXITSTATUS(p.estado()), 0);
  EXPECT_EQ(p.salida().rfind("No se pudo iniciar EventLoop: ", 0), 0u) << p.salida();
  EXPECT_FALSE(fs::exists(p.raiz() / "lad" / "Quillmere" / "puerto_ui"));
}

}  // namespace
