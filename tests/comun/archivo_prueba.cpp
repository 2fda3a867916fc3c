/*
 * Drives the atomic file writer and the bounded readers against real files, checking contents,
 * mode bits, error texts and what stays in the folder. Tests that touch the disk build their own
 * Carpeta, write through escribir_archivo_atomico, then read back with leer and count with
 * entradas, so a left-over temporary shows up as an extra entry. The umask and the write-failure
 * hook belong to the whole process, so a test that changes them puts them back before its checks.
 * Forked children leave through _exit, which skips the exit handlers and buffers inherited from
 * the parent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "soporte/carpeta_temporal.hpp"
#include "comun/archivo.hpp"

namespace fs = std::filesystem;
using namespace quill;

namespace {
using Carpeta = prueba::CarpetaTemporal;
// Dereferences the result unchecked, so use it only for files that must exist and fit in the 1 MiB
// cap.
std::string leer(const fs::path& p) { return *leer_archivo(p, 1 << 20); }
// Counts direct entries only: a subfolder adds one whatever it holds.
std::size_t entradas(const fs::path& d) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}
}  // namespace

TEST(EscrituraAtomica, ReemplazaConservandoPermisosYSinRestos) {
  Carpeta c;
  const fs::path f = c / "foto.jpg.qmv";
  ASSERT_TRUE(escribir_archivo_atomico(f, "uno").ok());
  ::chmod(f.c_str(), 0640);
  // The mode was moved to 0640 after the first write, so finding 0640 afterwards shows the
  // replacement took its bits from the old file and not from the defaults for new ones.
  ASSERT_TRUE(escribir_archivo_atomico(f, "dos").ok());
  EXPECT_EQ(leer(f), "dos");
  struct stat st {};
  ::stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entradas(*c), 1u);
}

TEST(EscrituraAtomica, EnlaceSeEscribeEnSuDestino) {
  Carpeta c;
  fs::create_directory(c / "real");
  const fs::path objetivo = c / "real" / "a.qmv";
  { std::ofstream(objetivo) << "viejo"; }
  fs::create_symlink(objetivo, c / "enlace.qmv");
  ASSERT_TRUE(escribir_archivo_atomico(c / "enlace.qmv", "nuevo").ok());
  // Renaming a temporary onto the link's own path would turn the link into a regular file, so the
  // writer has to resolve the link and replace its target.
  EXPECT_TRUE(fs::is_symlink(c / "enlace.qmv"));
  EXPECT_EQ(leer(objetivo), "nuevo");
}

TEST(EscrituraAtomica, FallosNoDestruyenLoQueHabia) {
  Carpeta c;
  const fs::path f = c / "a.qmv";
  { std::ofstream(f) << "original"; }
  // Makes the write to f fail with a chosen text, which comes back after the file name in the
  // error. It is removed right after the call, so the later failures are the system's own.
  fijar_fallo_escritura([&](const fs::path& p) { return p == f ? std::string("disco lleno") : ""; });
  auto r = escribir_archivo_atomico(f, "nuevo");
  fijar_fallo_escritura(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo escribir a.qmv: disco lleno");
  EXPECT_EQ(leer(f), "original");
  fs::create_directory(c / "dir.qmv");
  EXPECT_EQ(escribir_archivo_atomico(c / "dir.qmv", "x").error(), "No se pudo escribir dir.qmv: Is a directory");
  // The message names only the last path component, "existe", without its folder.
  EXPECT_EQ(escribir_archivo_atomico(c / "no" / "existe", "x").error(),
            "No se pudo escribir existe: No such file or directory");
  // Only a.qmv and dir.qmv remain: failed writes leave no temporary and do not create the missing
  // parent "no".
  EXPECT_EQ(entradas(*c), 2u);
}

TEST(EscrituraAtomica, ModoDeArchivoNuevo) {
  Carpeta c;
  // umask can only be read by setting it, so the old value is kept here and restored below.
  const mode_t umask_previa = ::umask(0);
  ASSERT_TRUE(escribir_archivo_atomico(c / "agenda.json", "{}", {.modo_nuevo = 0600}).ok());
  ::umask(077);
  ASSERT_TRUE(escribir_archivo_atomico(c / "abierto.json", "{}", {.modo_nuevo = 0644}).ok());
  ::umask(022);
  // With no mode asked the umask decides: 0666 without the bits of 022 is the 0644 expected below.
  ASSERT_TRUE(escribir_archivo_atomico(c / "sin_modo.json", "{}").ok());
  // An existing file keeps its own bits whatever the asked mode.
  ::chmod((c / "abierto.json").c_str(), 0640);
  ASSERT_TRUE(escribir_archivo_atomico(c / "abierto.json", "[]", {.modo_nuevo = 0600}).ok());
  ::umask(umask_previa);
  auto modo = [&](const char* n) {
    struct stat st {};
    ::stat((c / n).c_str(), &st);
    // The 07777 mask also keeps the setuid, setgid and sticky bits, so a stray one would fail the
    // comparison.
    return st.st_mode & 07777;
  };
  EXPECT_EQ(modo("agenda.json"), 0600u);
  EXPECT_EQ(modo("abierto.json"), 0640u);
  EXPECT_EQ(modo("sin_modo.json"), 0644u);
}

// A read-only sidecar refuses the write with the system's text, as an in-place write would.
// Root may write any file, so the write runs in a child that drops to the unprivileged user.
TEST(EscrituraAtomica, ArchivoDeSoloLecturaSeRechaza) {
  // The folder is opened to 0777 while the file stays 0444. Replacing by rename needs permission
  // on the folder only, so the refusal has to come from the writer looking at the file's own mode.
  Carpeta c;
  const fs::path f = c / "foto.jpg.qmv";
  { std::ofstream(f) << "protegido"; }
  ::chmod(f.c_str(), 0444);
  ::chmod((*c).c_str(), 0777);
  int tubo[2];
  // Check failures recorded in the child would be lost with it, so it sends its result text
  // through this pipe and the parent does the checking.
  ASSERT_EQ(::pipe(tubo), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    ::close(tubo[0]);
    // The group goes first: once the user id is no longer root, the process may not change its
    // group. Exit code 3 tells the parent to skip the test.
    if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) ::_exit(3);
    const Estado r = escribir_archivo_atomico(f, "nuevo");
    const std::string t = r ? std::string("ok") : r.error();
    if (::write(tubo[1], t.data(), t.size()) < 0) ::_exit(4);
    ::_exit(0);
  }
  ::close(tubo[1]);
  std::string texto;
  char b[256];
  // Reading ends only when every write end is closed, which is why the parent closed its own copy
  // first; otherwise this loop would wait forever.
  for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;) texto.append(b, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  if (WIFEXITED(estado) && WEXITSTATUS(estado) == 3) GTEST_SKIP() << "no se pudo pasar al usuario sin privilegios 65534";
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  EXPECT_EQ(texto, "No se pudo escribir foto.jpg.qmv: Permission denied");
  EXPECT_EQ(leer(f), "protegido");
  EXPECT_EQ(entradas(*c), 1u);
}

TEST(EscrituraAtomica, NombresTemporales) {
  struct Caso {
    const char* nombre;
    bool temporal;
  };
  // A temporary needs the leading dot, the ".parcial" ending and something in between, though that
  // middle part need not be numeric: "x" is enough.
  for (const Caso& k : {Caso{".quill-escritura-12-0-99.parcial", true}, Caso{".quill-escritura-x.parcial", true},
                        Caso{".quill-escritura-.parcial", false}, Caso{"quill-escritura-12-0-9.parcial", false},
                        Caso{".quill-escritura-12-0-9.parcial.qmv", false}, Caso{"foto.jpg.qmv", false}})
    EXPECT_EQ(es_temporal_escritura(k.nombre), k.temporal) << k.nombre;
}

// Left-over temporaries of dead writers go; those of live writers stay unless they are old;
// nothing else in the folder is touched. The first write into a folder sweeps it.
TEST(EscrituraAtomica, BarridoDeTemporalesAbandonados) {
  Carpeta c;
  // Once the child has exited and been reaped, its pid names no running process. Without the
  // waitpid it would linger as a zombie and its pid would still exist.
  const pid_t muerto = ::fork();
  ASSERT_GE(muerto, 0);
  if (muerto == 0) ::_exit(0);
  ::waitpid(muerto, nullptr, 0);
  const std::string vivo = std::to_string(::getppid());
  const std::string propio = std::to_string(::getpid());
  auto temporal = [](const std::string& pid) { return ".quill-escritura-" + pid + "-0-1.parcial"; };
  for (const std::string& n : {temporal(std::to_string(muerto)), temporal(vivo), temporal(propio),
                               temporal("viejo"), std::string("foto.jpg"), std::string(".quill-escritura-notas")})
    prueba::escribir_archivo(c / n, "x");
  // Same live pid as vivo, but dated 7200 seconds back, so age alone has to condemn it.
  const fs::path viejo = c / (".quill-escritura-" + vivo + "-7-1.parcial");
  prueba::escribir_archivo(viejo, "x");
  const struct timeval hace_dos_horas[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
  ::utimes(viejo.c_str(), hace_dos_horas);

  ASSERT_TRUE(escribir_archivo_atomico(c / "foto.jpg.qmv", "{}").ok());
  std::set<std::string> quedan;
  for (const auto& e : fs::directory_iterator(*c)) quedan.insert(e.path().filename());
  // Three are gone: the dead pid's file, the one with "viejo" in place of a pid, and the
  // two-hour-old one.
  EXPECT_EQ(quedan, (std::set<std::string>{temporal(vivo), temporal(propio), "foto.jpg", "foto.jpg.qmv",
                                           ".quill-escritura-notas"}));
}

TEST(LecturaAcotada, RechazaLoQueSuperaElTope) {
  Carpeta c;
  { std::ofstream(c / "g") << std::string(100, 'x'); }
  // The cap is inclusive: 100 bytes pass a limit of 100 and fail a limit of 99.
  EXPECT_TRUE(leer_archivo(c / "g", 100).ok());
  EXPECT_FALSE(leer_archivo(c / "g", 99).ok());
  EXPECT_FALSE(leer_archivo(c / "nada", 99).ok());
  EXPECT_FALSE(leer_archivo((*c), 99).ok());
}

TEST(LecturaRegular, TuberiasYCarpetasSonIlegiblesSinBloquear) {
  Carpeta c;
  const fs::path tuberia = c / "x.jpg";
  ASSERT_EQ(::mkfifo(tuberia.c_str(), 0644), 0);
  fs::create_directory(c / "carpeta.qmv");
  // A pipe with no writer would block an ordinary open forever; these return at once.
  auto a = abrir_archivo_regular(tuberia);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "no es un archivo regular");
  auto l = leer_archivo(tuberia, 1 << 20);
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.error(), "no es un archivo regular");
  EXPECT_EQ(leer_archivo(c / "carpeta.qmv", 1 << 20).error(), "Is a directory");
  EXPECT_EQ(leer_archivo(c / "falta", 1 << 20).error(), "No such file or directory");
  // A character device is refused too, so the rule covers more than pipes.
  EXPECT_EQ(abrir_archivo_regular("/dev/null").error(), "no es un archivo regular");
}

TEST(LecturaRegular, LecturaPorDesplazamientoYTope) {
  Carpeta c;
  const fs::path f = c / "a.bin";
  { std::ofstream(f) << "0123456789"; }
  fs::create_symlink(f, c / "enlace");
  auto a = abrir_archivo_regular(c / "enlace");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->tamano(), 10u);
  // Arguments are offset and count: bytes 3 to 6.
  EXPECT_EQ(*a->pread_todo(3, 4), "3456");
  EXPECT_EQ(*a->pread_todo(8, 100), "89");  // short only where the file ends
  // Starting past the end gives an empty text, not an error.
  EXPECT_EQ(*a->pread_todo(20, 5), "");
  EXPECT_EQ(leer(f), "0123456789");
  auto grande = leer_archivo(f, 9);
  ASSERT_FALSE(grande.ok());
  EXPECT_NE(grande.error().find("supera el tamaño máximo (9 bytes)"), std::string::npos);
  // The descriptor's own name reads the same file.
  EXPECT_EQ(leer(a->ruta_descriptor()), "0123456789");
}
