// Starts quillmere-studio under xvfb-run in its own process group with private folders and
// a fake system browser, talks to its loopback server, and kills the group at the end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui_embebido/documento_ui.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kEsperaArranque = 60s;  // Xvfb, GTK and the GPU probe on a loaded machine
constexpr const char* kToken = "e2e0token0fijo";

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool hay_en_path(const std::string& programa) {
  const char* path = std::getenv("PATH");
  std::string resto = path ? path : "";
  std::size_t i = 0;
  while (i <= resto.size()) {
    const std::size_t j = std::min(resto.find(':', i), resto.size());
    if (j > i && ::access((resto.substr(i, j - i) + "/" + programa).c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

struct RespuestaHttp {
  int estado = 0;
  std::string cabeza;
  std::string cuerpo;
};

// One request on its own connection; the server closes after the reply.
std::optional<RespuestaHttp> pedir(const std::string& ip, std::uint16_t puerto, const std::string& peticion) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(puerto);
  ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  ::send(fd, peticion.data(), peticion.size(), MSG_NOSIGNAL);
  std::string r;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  const auto fin = r.find("\r\n\r\n");
  if (fin == std::string::npos || r.size() < 12) return std::nullopt;
  RespuestaHttp h;
  h.estado = std::stoi(r.substr(9, 3));
  h.cabeza = r.substr(0, fin);
  h.cuerpo = r.substr(fin + 4);
  return h;
}

std::string get(std::uint16_t puerto, const std::string& ruta) {
  return "GET " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\nConnection: close\r\n\r\n";
}

std::string post_api(std::uint16_t puerto, const std::string& cuerpo) {
  return "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) +
         "\r\nContent-Type: application/json\r\nCookie: quillmere_sesion=" + kToken +
         "\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
}

// One run of the program with its own HOME, data folders, token and fake browser.
class Programa {
 public:
  explicit Programa(std::map<std::string, std::string> extra, bool con_xvfb = true) {
    raiz_ = fs::temp_directory_path() / ("quill_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    fs::remove_all(raiz_);
    fs::create_directories(raiz_ / "casa");
    navegador_ = raiz_ / "navegador_falso";
    {
      std::ofstream f(navegador_);
      f << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (raiz_ / "abiertos").string() << "'\n";
    }
    fs::permissions(navegador_, fs::perms::owner_all);

    std::map<std::string, std::string> env = {
        {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"HOME", (raiz_ / "casa").string()},
        {"XDG_DATA_HOME", (raiz_ / "xdg").string()},
        {"XDG_CONFIG_HOME", (raiz_ / "config").string()},
        {"XDG_CACHE_HOME", (raiz_ / "cache").string()},
        {"LOCALAPPDATA", (raiz_ / "lad").string()},
        {"QUILLMERE_SONDA_RED", "127.0.0.1:9"},
        {"QUILLMERE_TOKEN", kToken},
        {"QUILLMERE_NAVEGADOR", navegador_.string()},
        {"QUILLMERE_PRUEBA_CAJA", "no"},
        {"QUILLMERE_PAGINA_WEBKIT", "http://127.0.0.1:9/pagina-oficial"},
    };
    for (auto& [k, v] : extra) env[k] = v;
    lad_ = env["LOCALAPPDATA"];
    std::vector<std::string> env_txt;
    for (auto& [k, v] : env) env_txt.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_txt) envp.push_back(s.data());
    envp.push_back(nullptr);

    // Parallel tests each search for a free display from their own starting number, so two
    // xvfb-run -a do not race for the same one.
    const std::string primera = std::to_string(200 + (::getpid() % 20000) * 2);
    std::vector<std::string> argv = con_xvfb
                                        ? std::vector<std::string>{"xvfb-run", "-a", "-n", primera, QUILL_PROGRAMA}
                                        : std::vector<std::string>{QUILL_PROGRAMA};
    std::vector<char*> args;
    for (auto& s : argv) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&at, 0);  // its own group: xvfb-run, Xvfb, the program, helpers
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string salida = (raiz_ / "salida").string();
    posix_spawn_file_actions_addopen(&fa, 1, salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int r = posix_spawnp(&pid_, args[0], &fa, &at, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    if (r != 0) pid_ = -1;
  }

  ~Programa() {
    if (pid_ > 0 && !terminado_) {
      ::kill(-pid_, SIGTERM);
      for (int i = 0; i < 50 && !termino(); ++i) std::this_thread::sleep_for(100ms);
      if (!terminado_) {
        ::kill(-pid_, SIGKILL);
        int st;
        ::waitpid(pid_, &st, 0);
      }
      // Whatever of the group is left (the program, web helpers) goes too.
      ::kill(-pid_, SIGKILL);
    }
    std::error_code ec;
    fs::remove_all(raiz_, ec);
  }

  bool termino() {
    if (terminado_) return true;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      terminado_ = true;
      estado_ = st;
    }
    return terminado_;
  }

  // Waits for the remembered port and a first answer from the server.
  std::uint16_t esperar_puerto() {
    const auto fin = std::chrono::steady_clock::now() + kEsperaArranque;
    const fs::path archivo = lad_ / "Quillmere" / "puerto_ui";
    while (std::chrono::steady_clock::now() < fin && !termino()) {
      const std::string t = leer(archivo);
      if (!t.empty()) {
        const auto p = static_cast<std::uint16_t>(std::stoul(t));
        if (pedir("127.0.0.1", p, get(p, "/"))) return p;
      }
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  // Waits for the fake browser to have recorded `n` lines.
  std::vector<std::string> esperar_abiertos(std::size_t n) {
    std::vector<std::string> lineas;
    for (int i = 0; i < 300; ++i) {
      lineas.clear();
      std::istringstream s(leer(raiz_ / "abiertos"));
      for (std::string l; std::getline(s, l);) lineas.push_back(l);
      if (lineas.size() >= n) break;
      std::this_thread::sleep_for(100ms);
    }
    return lineas;
  }

  bool esperar_fin(std::chrono::seconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin)
      if (termino()) return true;
      else std::this_thread::sleep_for(50ms);
    return false;
  }

  const fs::path& raiz() const { return raiz_; }
  std::string salida() const { return leer(raiz_ / "salida"); }
  int estado() const { return estado_; }
  bool lanzado() const { return pid_ > 0; }

 private:
  static inline int n_ = 0;
  fs::path raiz_, navegador_, lad_;
  pid_t pid_ = -1;
  bool terminado_ = false;
  int estado_ = 0;
};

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
