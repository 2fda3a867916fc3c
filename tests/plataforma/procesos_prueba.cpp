/*
 * Starts real child processes and checks that arguments arrive untouched, that the parent's open
 * descriptors do not, that a missing program is an error and that the browser command follows its
 * setting. A child runs on after the launch returns, so the small shell scripts write what they
 * saw to a file and the test polls it with esperar_linea.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "plataforma/procesos.hpp"

namespace fs = std::filesystem;

namespace {

// A file that does not exist yet reads as an empty string, which esperar_linea takes as not ready.
std::string leer(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Waits (bounded) for `p` to hold a whole line.
std::string esperar_linea(const fs::path& p) {
  // At most 200 tries of 20 ms, about 4 seconds. The final newline marks a finished line, so
  // half-written output is not returned early.
  for (int i = 0; i < 200; ++i) {
    std::string s = leer(p);
    if (!s.empty() && s.back() == '\n') return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After the time limit the caller gets whatever is there, and its comparison shows it.
  return leer(p);
}

TEST(Procesos, ArgumentosLleganSinPasarPorUnaShell) {
  const fs::path dir = fs::temp_directory_path() / ("quill_proc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path salida = dir / "args";
  // Shell metacharacters must reach the program as one literal argument.
  const std::string raro = "http://127.0.0.1:1/?k=a&b=$(touch " + (dir / "inyectado").string() + ");x";
  // After the script, sh -c takes its words as $0, $1 and $2: here "sh", raro and the output path.
  // A quoted "$1" is not expanded again, so the touch inside raro could run only if the launcher
  // itself used a shell.
  auto r = quill::plataforma::lanzar_programa(
      {"/bin/sh", "-c", "printf '%s\\n' \"$1\" > \"$2\"", "sh", raro, salida.string()});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(esperar_linea(salida), raro + "\n");
  EXPECT_FALSE(fs::exists(dir / "inyectado"));

  // The child is reaped by its own waiter: soon no such child is left.
  bool recogido = false;
  for (int i = 0; i < 200 && !recogido; ++i) {
    // Signal 0 only tests whether the pid exists. A zombie still exists, so this fails only once
    // the child has been waited for.
    recogido = ::kill(*r, 0) != 0;
    if (!recogido) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(recogido);
  fs::remove_all(dir);
}

TEST(Procesos, ElHijoNoHeredaDescriptores) {
  const fs::path dir = fs::temp_directory_path() / ("quill_fd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const int fd = ::open((dir / "abierto").c_str(), O_CREAT | O_WRONLY, 0600);  // no O_CLOEXEC
  // Numbers 0 to 2 are the standard streams, which a child has anyway.
  ASSERT_GE(fd, 3);
  const fs::path salida = dir / "visto";
  auto r = quill::plataforma::lanzar_programa(
      {"/bin/sh", "-c", "if [ -e /proc/self/fd/$1 ]; then echo si; else echo no; fi > \"$2\"", "sh",
       std::to_string(fd), salida.string()});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(esperar_linea(salida), "no\n");
  ::close(fd);
  fs::remove_all(dir);
}

TEST(Procesos, ProgramaInexistenteEsUnError) {
  auto r = quill::plataforma::lanzar_programa({"quillmere-no-existe-este-programa"});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("quillmere-no-existe-este-programa"), std::string::npos);
  EXPECT_FALSE(quill::plataforma::lanzar_programa({}).ok());
}

TEST(Procesos, NavegadorUsaElAjuste) {
  const fs::path dir = fs::temp_directory_path() / ("quill_nav_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path guion = dir / "abrir";
  {
    std::ofstream f(guion);
    // The fake browser finds its own folder through $0 and writes its arguments there, so the test
    // need not pass it an output path.
    f << "#!/bin/sh\nprintf '%s\\n' \"$*\" > \"$(dirname \"$0\")/abierto\"\n";
  }
  // A newly written file has no execute permission, and the script is started as a program.
  fs::permissions(guion, fs::perms::owner_all);
  ::setenv("QUILLMERE_NAVEGADOR", guion.c_str(), 1);
  EXPECT_EQ(quill::plataforma::comando_navegador(), guion.string());
  ASSERT_TRUE(quill::plataforma::abrir_en_navegador("http://127.0.0.1:5/?k=t").ok());
  EXPECT_EQ(esperar_linea(dir / "abierto"), "http://127.0.0.1:5/?k=t\n");
  ::unsetenv("QUILLMERE_NAVEGADOR");
  EXPECT_EQ(quill::plataforma::comando_navegador(), "xdg-open");
  fs::remove_all(dir);
}

}  // namespace
