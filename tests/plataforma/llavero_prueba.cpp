// The keyring on a real Secret Service (a session bus and keyring daemon of the test's own,
// started by tests/soporte/con_llavero.sh) and with no bus at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plataforma/llavero.hpp"

namespace fs = std::filesystem;
using namespace quill::plataforma;

namespace {

// Files below `raiz` whose bytes hold `texto`.
std::vector<std::string> archivos_con(const fs::path& raiz, const std::string& texto) {
  std::vector<std::string> hallados;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing. A failure to open or advance ends it
  // with what was found so far, so a missing folder gives an empty list.
  for (auto it = fs::recursive_directory_iterator(raiz, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream f(it->path(), std::ios::binary);
    // Reads the raw bytes, zeros included, so text inside a binary file is found too.
    const std::string datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (datos.find(texto) != std::string::npos) hallados.push_back(it->path().string());
  }
  return hallados;
}

// Same walk as archivos_con. Folders are not counted, so a tree of empty folders gives 0.
std::size_t cuenta_archivos(const fs::path& raiz) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(raiz, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    n += it->is_regular_file(ec) ? 1 : 0;
  return n;
}

}  // namespace

TEST(LlaveroReal, GuardaLeeReemplazaYBorraSinCopiaEnClaro) {
  const char* tmp = std::getenv("QUILL_LLAVERO_TMP");
  // Skips before any keyring call, so a run without the script's variable leaves the user's own
  // keyring alone.
  if (!tmp) GTEST_SKIP() << "solo dentro de con_llavero.sh";
  const std::string clave = "sk-prueba-7f3a9c51e2";
  const std::string otra = "AIzaOtraClave-000111";

  // An empty string means that the keyring answered and holds no key. nullopt is the other case,
  // no keyring to ask, as in LlaveroSinBus. The test therefore needs a keyring that starts without
  // a key.
  ASSERT_EQ(llavero_leer_clave_ia(), std::optional<std::string>(""));
  ASSERT_TRUE(llavero_guardar_clave_ia(clave));
  EXPECT_EQ(llavero_leer_clave_ia(), std::optional<std::string>(clave));
  ASSERT_TRUE(llavero_guardar_clave_ia(otra));
  EXPECT_EQ(llavero_leer_clave_ia(), std::optional<std::string>(otra));
  // Neither key may appear as plain bytes below tmp, and that includes the one already replaced.
  EXPECT_TRUE(archivos_con(tmp, clave).empty());
  EXPECT_TRUE(archivos_con(tmp, otra).empty());

  // Saving an empty key deletes the stored one: the next read answers as it did at the start.
  ASSERT_TRUE(llavero_guardar_clave_ia(""));
  EXPECT_EQ(llavero_leer_clave_ia(), std::optional<std::string>(""));
}

TEST(LlaveroSinBus, NadaSeGuardaNiSeEscribe) {
  const fs::path casa = fs::temp_directory_path() / ("quill-sin-bus-" + std::to_string(::getpid()));
  fs::create_directories(casa);
  ::setenv("HOME", casa.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (casa / "datos").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (casa / "run").c_str(), 1);
  // The first address names a socket that does not exist. The second gives no address, and
  // XDG_RUNTIME_DIR points to a folder that the test never creates, so no socket is found there
  // either.
  const std::pair<const char*, const char*> casos[] = {
      {"unix:path=/nonexistent/quill-sin-bus", "bus que no existe"},
      {"", "sin dirección ni socket propio"},
  };
  for (const auto& [direccion, que] : casos) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", direccion, 1);
    EXPECT_FALSE(llavero_guardar_clave_ia("sk-sin-bus")) << que;
    EXPECT_EQ(llavero_leer_clave_ia(), std::nullopt) << que;
  }
  // The home and data folders point into casa, so a key written to a fallback file there would be
  // counted.
  EXPECT_EQ(cuenta_archivos(casa), 0u);
  fs::remove_all(casa);
}
