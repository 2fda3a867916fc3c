// Test helper: the fake AI service (oxvel_falso.py) started on a free loopback port and
// stopped by its pid.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Runs a Python script as a child process, reads its port from the first line of its stdout
// through a pipe, and ends it with SIGTERM. The constructor blocks on that line, so listo() is
// settled once it returns; the destructor calls detener().
extern char** environ;

namespace quill::prueba {

inline std::string interprete_python() {
  const char* p = std::getenv("QUILLMERE_PYTHON");
  return (p && *p) ? p : "python3";
}

class OxvelFalso {
 public:
  // Extra arguments after --puerto 0 (--clave K, --bandera DIR).
  explicit OxvelFalso(std::vector<std::string> extra = {}) {
    int tubo[2];
    if (::pipe(tubo) != 0) return;
    std::vector<std::string> argv = {interprete_python(), std::string(QUILL_RAIZ) + "/tests/soporte/oxvel_falso.py",
                                     "--puerto", "0"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn.
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t acc;
    ::posix_spawn_file_actions_init(&acc);
    ::posix_spawn_file_actions_adddup2(&acc, tubo[1], 1);
    ::posix_spawn_file_actions_addclose(&acc, tubo[0]);
    if (::posix_spawnp(&pid_, argv[0].c_str(), &acc, nullptr, a.data(), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&acc);
    ::close(tubo[1]);
    // Its first line says where it listens, once it does.
    std::string linea;
    char c = 0;
    while (pid_ > 0) {
      pollfd p{tubo[0], POLLIN, 0};
      // The 60 s limit applies to each byte; if the child exits early, read returns 0 and the loop
      // ends.
      if (::poll(&p, 1, 60'000) <= 0 || ::read(tubo[0], &c, 1) != 1 || c == '\n') break;
      linea += c;
    }
    ::close(tubo[0]);
    // "puerto 8123" yields 8123; with another prefix the port stays 0 and listo() is false.
    if (linea.rfind("puerto ", 0) == 0) puerto_ = static_cast<std::uint16_t>(std::stoi(linea.substr(7)));
  }
  ~OxvelFalso() { detener(); }
  OxvelFalso(const OxvelFalso&) = delete;
  OxvelFalso& operator=(const OxvelFalso&) = delete;

  std::uint16_t puerto() const { return puerto_; }
  bool listo() const { return puerto_ != 0; }
  void detener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    // The pid is reaped and may be reused, so a second call must not signal it.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t puerto_ = 0;
};

}  // namespace quill::prueba
