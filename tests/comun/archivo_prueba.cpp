#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "soporte/carpeta_temporal.hpp"
#include "comun/archivo.hpp"

namespace fs = std::filesystem;
using namespace quill;

namespace {
using Carpeta = prueba::CarpetaTemporal;
std::string leer(const fs::path& p) { return *leer_archivo(p, 1 << 20); }
std::size_t entradas(const fs::path& d) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}
}  // namespace

TEST(EscrituraAtomica, ReemplazaConservandoPermisosYSinRestos) {
  Carpeta c;
  const fs::path f = c / "foto.jpg.qmv";
  ASSERT_TRUE(escribir_archivo_atomico(f, "uno").ok());
  ::chmod(f.c_str(), 0640);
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
  EXPECT_TRUE(fs::is_symlink(c / "enlace.qmv"));
  EXPECT_EQ(leer(objetivo), "nuevo");
}

TEST(EscrituraAtomica, FallosNoDestruyenLoQueHabia) {
  Carpeta c;
  const fs::path f = c / "a.qmv";
  { std::ofstream(f) << "original"; }
  fijar_fallo_escritura([&](const fs::path& p) { return p == f ? std::string("disco lleno") : ""; });
  auto r = escribir_archivo_atomico(f, "nuevo");
  fijar_fallo_escritura(nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "disco lleno");
  EXPECT_EQ(leer(f), "original");
  fs::create_directory(c / "dir.qmv");
  EXPECT_FALSE(escribir_archivo_atomico(c / "dir.qmv", "x").ok());
  EXPECT_FALSE(escribir_archivo_atomico(c / "no" / "existe", "x").ok());
  EXPECT_EQ(entradas(*c), 2u);
}

TEST(LecturaAcotada, RechazaLoQueSuperaElTope) {
  Carpeta c;
  { std::ofstream(c / "g") << std::string(100, 'x'); }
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
  EXPECT_EQ(*a->pread_todo(3, 4), "3456");
  EXPECT_EQ(*a->pread_todo(8, 100), "89");  // short only where the file ends
  EXPECT_EQ(*a->pread_todo(20, 5), "");
  EXPECT_EQ(leer(f), "0123456789");
  auto grande = leer_archivo(f, 9);
  ASSERT_FALSE(grande.ok());
  EXPECT_NE(grande.error().find("supera el tamaño máximo (9 bytes)"), std::string::npos);
  // The descriptor's own name reads the same file.
  EXPECT_EQ(leer(a->ruta_descriptor()), "0123456789");
}
