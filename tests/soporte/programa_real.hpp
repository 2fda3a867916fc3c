// The real program for end-to-end tests: started under xvfb-run in its own process group
// with private folders, a fixed token and a fake system browser; requests to its loopback
// server; its end by its own pid.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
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

namespace quill::prueba {

using namespace std::chrono_literals;
namespace fs_ = std::filesystem;

inline constexpr auto kEsperaArranque = 60s;  // Xvfb, GTK and the GPU probe on a loaded machine
inline constexpr const char* kToken = "e2e0token0fijo";

inline std::string leer(const fs_::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool hay_en_path(const std::string& programa) {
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
inline std::optional<RespuestaHttp> pedir(const std::string& ip, std::uint16_t puerto, const std::string& peticion) {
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

inline std::string get(std::uint16_t puerto, const std::string& ruta) {
  return "GET " + ruta + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) + "\r\nConnection: close\r\n\r\n";
}

inline std::string post_api(std::uint16_t puerto, const std::string& cuerpo) {
  return "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(puerto) +
         "\r\nContent-Type: application/json\r\nCookie: quillmere_sesion=" + kToken +
         "\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n\r\n" + cuerpo;
}

// One run of the program with its own HOME, data folders, token and fake browser.
class Programa {
 public:
  explicit Programa(std::map<std::string, std::string> extra, bool con_xvfb = true) {
    raiz_ = fs_::temp_directory_path() / ("quill_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++n_));
    fs_::remove_all(raiz_);
    fs_::create_directories(raiz_ / "casa");
    navegador_ = raiz_ / "navegador_falso";
    {
      std::ofstream f(navegador_);
      f << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << (raiz_ / "abiertos").string() << "'\n";
    }
    fs_::permissions(navegador_, fs_::perms::owner_all);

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
    fs_::remove_all(raiz_, ec);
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
    const fs_::path archivo = lad_ / "Quillmere" / "puerto_ui";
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

  // SIGKILL to the program itself (found by its name in the group), as a crash would end
  // it; xvfb-run then ends on its own. False when the program was not found.
  bool matar_programa() {
    pid_t programa = -1;
    if (DIR* d = ::opendir("/proc")) {
      while (dirent* e = ::readdir(d)) {
        const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
        if (p <= 0 || ::getpgid(p) != pid_) continue;
        std::string nombre = leer(fs_::path("/proc") / e->d_name / "comm");
        if (nombre.rfind("quillmere-studi", 0) == 0) programa = p;
      }
      ::closedir(d);
    }
    if (programa <= 0) return false;
    ::kill(programa, SIGKILL);
    return true;
  }

  const fs_::path& raiz() const { return raiz_; }
  std::string salida() const { return leer(raiz_ / "salida"); }
  int estado() const { return estado_; }
  bool lanzado() const { return pid_ > 0; }

 private:
  static inline int n_ = 0;
  fs_::path raiz_, navegador_, lad_;
  pid_t pid_ = -1;
  bool terminado_ = false;
  int estado_ = 0;
};

}  // namespace quill::prueba
