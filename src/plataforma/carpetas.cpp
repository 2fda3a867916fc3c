// Per-user folders.
#include "plataforma/carpetas.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace quill::plataforma {

namespace fs = std::filesystem;

namespace {

// Owner-only: these folders hold the user's edit history, styles and web data.
constexpr mode_t kModoCarpeta = 0700;

const char* variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  // A variable set to the empty string counts as unset, so callers move on to their next fallback.
  return (v && *v) ? v : nullptr;
}

}  // namespace

fs::path carpeta_personal() {
  if (const char* h = variable("HOME")) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Walks `p` from its root: for /home/ana/.local it tries /, /home, /home/ana and then the whole
// path. EEXIST is the normal result for the upper levels; any other error ends the walk, since the
// deeper levels need this one.
void crear_carpeta_privada(const fs::path& p) {
  fs::path actual;
  for (const fs::path& parte : p) {
    actual /= parte;
    if (::mkdir(actual.c_str(), kModoCarpeta) != 0 && errno != EEXIST) return;
  }
}

fs::path carpeta_datos_locales() {
  fs::path r;
  if (const char* l = variable("LOCALAPPDATA")) {
    r = l;
  } else if (const char* x = variable("XDG_DATA_HOME"); x && fs::path(x).is_absolute()) {
    r = x;  // the XDG rules ignore a relative value
  } else {
    r = carpeta_personal() / ".local" / "share";
  }
  crear_carpeta_privada(r);
  // Returned even if creation failed, so the folder may not exist.
  return r;
}

fs::path carpeta_quillmere() {
  fs::path r = carpeta_datos_locales() / "Quillmere";
  crear_carpeta_privada(r);
  return r;
}

// Only carpeta_quillmere() is created here; `nombre` itself is left to the caller.
fs::path carpeta_junto_al_programa(const std::string& nombre) { return carpeta_quillmere() / nombre; }

}  // namespace quill::plataforma
