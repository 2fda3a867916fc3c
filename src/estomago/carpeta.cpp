/*
 * Walks a folder once with opendir and readdir, builds an entry for each supported photo and turns
 * the list into the reply array. The type, extension and sidecar checks work on the joined path,
 * while the shown name comes from the raw directory entry. Nothing is kept between calls.
 */
#include "estomago/carpeta.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "comun/texto.hpp"
#include "estomago/textos.hpp"
#include "estomago/tipos_foto.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::estomago {

namespace {

// stat rather than lstat, so a link counts as what it points to, and a dangling one fails and is
// left out.
bool es_archivo(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool existe(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

std::string formato_listado(const fs::path& p) {
  return ascii_mayusculas(extension_de(p).value_or(""));
}

}  // namespace

Resultado<std::vector<EntradaCarpeta>> listar_carpeta(const fs::path& carpeta) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(carpeta.c_str()), ::closedir);
  if (!dir) return error(std::string(textos::kErrorLeyendoCarpeta) + std::strerror(errno));
  std::vector<EntradaCarpeta> r;
  while (const dirent* e = ::readdir(dir.get())) {
    // This view points into the dirent, which the next readdir may overwrite, so whatever is kept
    // is copied.
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    const fs::path ruta = carpeta / fs::path(std::string(n));
    if (!es_archivo(ruta) || !es_foto_soportada(ruta)) continue;
    EntradaCarpeta en;
    en.ruta = ruta_a_texto(ruta);
    en.nombre = es_utf8_valido(n) ? std::string(n) : std::string();
    en.formato = formato_listado(ruta);
    en.es_raw = es_archivo_raw(ruta);
    en.tiene_qmv = existe(recetas::ruta_sidecar(ruta));
    r.push_back(std::move(en));
  }
  // Entries without a valid UTF-8 name all compare equal on "", so the stable sort keeps them in
  // readdir order.
  std::stable_sort(r.begin(), r.end(), [](const EntradaCarpeta& a, const EntradaCarpeta& b) {
    return menor_sin_mayusculas(a.nombre, b.nombre);
  });
  return r;
}

Valor carpeta_a_valor(const std::vector<EntradaCarpeta>& entradas) {
  Valor v = Valor::array();
  for (const EntradaCarpeta& e : entradas)
    v.push_back(Valor{{"ruta", e.ruta},
                      {"nombre", e.nombre},
                      {"formato", e.formato},
                      {"es_raw", e.es_raw},
                      {"tiene_qmv", e.tiene_qmv}});
  return v;
}

}  // namespace quill::estomago
