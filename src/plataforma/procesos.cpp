// Child programs: posix_spawn with an argument vector; each child is waited for by its own pid
// on a small thread (the web engine's helpers are our children too and GLib reaps those, so
// nothing here waits for "any child" or changes SIGCHLD).
#include "plataforma/procesos.hpp"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comun/hilos.hpp"

extern char** environ;

namespace quill::plataforma {

namespace {
constexpr const char* kHiloRecoger = "druvo-recoger-hijo";
constexpr const char* kAjusteNavegador = "QUILLMERE_NAVEGADOR";
constexpr const char* kNavegadorDefecto = "xdg-open";

void esperar_hijo(pid_t pid) {
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
}
}  // namespace

Resultado<pid_t> lanzar_programa(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return error("No se indicó qué programa iniciar");
  auto r = lanzar_proceso(argv);
  if (!r) return error("No se pudo iniciar " + argv[0] + ": " + r.error());
  return r;
}

Resultado<pid_t> lanzar_proceso(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return error(std::strerror(ENOENT));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Only the standard streams are handed down: a browser started here may outlive us and must
  // not keep our sockets (the listener's port) or files open.
  posix_spawn_file_actions_t acciones;
  ::posix_spawn_file_actions_init(&acciones);
  ::posix_spawn_file_actions_addclosefrom_np(&acciones, 3);
  pid_t pid = 0;
  const int r = ::posix_spawnp(&pid, argv[0].c_str(), &acciones, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&acciones);
  if (r != 0) return error(std::strerror(r));
  if (!lanzar_hilo(kHiloRecoger, [pid] { esperar_hijo(pid); })) {
    // Without a thread the child would stay a zombie until exit; harmless, but say nothing.
  }
  return pid;
}

std::string comando_navegador() {
  const char* v = std::getenv(kAjusteNavegador);
  return (v && *v) ? v : kNavegadorDefecto;
}

Estado abrir_en_navegador(const std::string& url) {
  auto r = lanzar_programa({comando_navegador(), url});
  if (!r) return error(r.error());
  return exito();
}

void ampliar_archivos_abiertos(unsigned cuantos) {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return;
  const rlim_t pedido = l.rlim_max == RLIM_INFINITY ? cuantos : std::min<rlim_t>(cuantos, l.rlim_max);
  if (l.rlim_cur == RLIM_INFINITY || l.rlim_cur >= pedido) return;
  l.rlim_cur = pedido;
  (void)::setrlimit(RLIMIT_NOFILE, &l);
}

}  // namespace quill::plataforma
