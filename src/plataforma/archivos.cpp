/*
 * Wraps the Linux file calls for reading metadata and for moving a file without ever replacing an
 * existing name. Moves report a taken name and a different volume as separate states, which lets a
 * caller try another name or another method. An installed failure function is asked before each
 * move and can stand in for the system's answer.
 */
#include "plataforma/archivos.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace fs = std::filesystem;

namespace quill::plataforma {

namespace {

std::mutex g_fallo_m;
FalloMoverInyectado g_fallo;

// The function runs with the mutex held, so it must not call fijar_fallo_mover, which would wait
// on the same mutex. Zero means no failure.
int fallo_inyectado(const fs::path& desde, const fs::path& hasta) {
  std::lock_guard l(g_fallo_m);
  return g_fallo ? g_fallo(desde, hasta) : 0;
}

ResultadoMover por_errno(int e) {
  ResultadoMover r;
  r.estado = e == EEXIST ? Mover::ocupado : e == EXDEV ? Mover::otro_volumen : Mover::fallo;
  r.error = std::strerror(e);
  return r;
}

}  // namespace

std::optional<Metadatos> metadatos(const fs::path& p, bool seguir_enlaces) {
  struct stat st {};
  // Links are reported as `enlace` only when they are not followed. Any failure gives nullopt, not
  // just a missing entry.
  if ((seguir_enlaces ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return std::nullopt;
  Metadatos m;
  m.tipo = S_ISREG(st.st_mode)   ? TipoEntrada::archivo
           : S_ISDIR(st.st_mode) ? TipoEntrada::carpeta
           : S_ISLNK(st.st_mode) ? TipoEntrada::enlace
                                 : TipoEntrada::otro;
  m.tamano = static_cast<std::uint64_t>(st.st_size);
  m.mtime_seg = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  m.dispositivo = static_cast<std::uint64_t>(st.st_dev);
  m.inodo = static_cast<std::uint64_t>(st.st_ino);
  return m;
}

bool existe_entrada(const fs::path& p) {
  struct stat st {};
  // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
  return ::lstat(p.c_str(), &st) == 0;
}

ResultadoMover mover_sin_reemplazar(const fs::path& desde, const fs::path& hasta) {
  if (const int e = fallo_inyectado(desde, hasta)) return por_errno(e);
  if (::renameat2(AT_FDCWD, desde.c_str(), AT_FDCWD, hasta.c_str(), RENAME_NOREPLACE) == 0)
    return {Mover::hecho, {}};
  // Only these two codes mean the flag or the call is unsupported; anything else, a taken name
  // included, is the real answer.
  if (errno != EINVAL && errno != ENOSYS) return por_errno(errno);
  // No RENAME_NOREPLACE on this file system: a hard link refuses an existing name too.
  if (::link(desde.c_str(), hasta.c_str()) != 0) return por_errno(errno);
  if (::unlink(desde.c_str()) != 0) {
    // Saved first, because removing the new link again may overwrite errno.
    const int e = errno;
    ::unlink(hasta.c_str());
    return por_errno(e);
  }
  return {Mover::hecho, {}};
}

Estado apartar_archivo(const fs::path& archivo, const std::string& base) {
  for (int n = 0; n < 1000; ++n) {
    const std::string destino = n == 0 ? base : base + "-" + std::to_string(n);
    const ResultadoMover r = mover_sin_reemplazar(archivo, destino);
    if (r.estado == Mover::hecho) return exito();
    // Only a taken name is worth another try: base, then base-1 up to base-999. Other errors would
    // repeat for every name.
    if (r.estado != Mover::ocupado) return error(r.error);
  }
  return error(std::strerror(EEXIST));
}

void fijar_fallo_mover(FalloMoverInyectado f) {
  std::lock_guard l(g_fallo_m);
  g_fallo = std::move(f);
}

}  // namespace quill::plataforma
