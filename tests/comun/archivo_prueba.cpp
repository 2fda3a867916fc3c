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
