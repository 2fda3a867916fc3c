/*
 * Checks which environment variable decides the local data folder, and that the folders created
 * there are private to their owner. The fixture gives each test an empty temporary root and puts
 * the environment back afterwards, because the variables belong to the whole process and later
 * tests would see the changes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "plataforma/carpetas.hpp"

namespace fs = std::filesystem;

namespace {

// Sets the three variables for one test and restores them after.
class Carpetas : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. Leftovers of an earlier process with the same id
    // are removed before the folder is made.
    raiz_ = fs::temp_directory_path() / ("quill_carpetas_" + std::to_string(::getpid()));
    fs::remove_all(raiz_);
    fs::create_directories(raiz_);
    for (const char* v : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"}) {
      const char* x = std::getenv(v);
      // nullopt marks a variable that was not set, so TearDown unsets it again instead of leaving
      // it empty. The value is copied because a later setenv can invalidate the pointer from
      // getenv.
      guardadas_.emplace_back(v, x ? std::optional<std::string>(x) : std::nullopt);
    }
  }
  void TearDown() override {
    for (auto& [n, v] : guardadas_) {
      if (v)
        ::setenv(n.c_str(), v->c_str(), 1);
      else
        ::unsetenv(n.c_str());
    }
    fs::remove_all(raiz_);
  }
  static mode_t modo(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Keeps the nine permission bits and drops the file type, so a private folder compares equal
    // to 0700.
    return st.st_mode & 0777;
  }
  fs::path raiz_;
  std::vector<std::pair<std::string, std::optional<std::string>>> guardadas_;
};

TEST_F(Carpetas, PrefiereLocalappdataLuegoXdgLuegoHome) {
  ::setenv("HOME", (raiz_ / "casa").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (raiz_ / "xdg").c_str(), 1);
  ::setenv("LOCALAPPDATA", (raiz_ / "lad").c_str(), 1);
  EXPECT_EQ(quill::plataforma::carpeta_datos_locales(), raiz_ / "lad");

  ::unsetenv("LOCALAPPDATA");
  EXPECT_EQ(quill::plataforma::carpeta_datos_locales(), raiz_ / "xdg");

  ::setenv("LOCALAPPDATA", "", 1);  // empty counts as unset
  ::setenv("XDG_DATA_HOME", "relativa/no", 1);  // a relative XDG value is ignored
  EXPECT_EQ(quill::plataforma::carpeta_datos_locales(), raiz_ / "casa" / ".local" / "share");
}

TEST_F(Carpetas, CreaCarpetasSoloParaElDueno) {
  ::setenv("LOCALAPPDATA", (raiz_ / "a" / "b").c_str(), 1);
  const fs::path q = quill::plataforma::carpeta_quillmere();
  EXPECT_EQ(q, raiz_ / "a" / "b" / "Quillmere");
  ASSERT_TRUE(fs::is_directory(q));
  EXPECT_EQ(modo(q), 0700u);
  // The parent was missing too, and must be as private as the last folder.
  EXPECT_EQ(modo(raiz_ / "a"), 0700u);
  EXPECT_EQ(quill::plataforma::carpeta_junto_al_programa("Quillmere_Estilos"), q / "Quillmere_Estilos");
}

}  // namespace
