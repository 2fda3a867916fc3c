// File-system facts and moves the archive needs beyond std::filesystem: one metadata query
// with device and inode, and a rename that never replaces what is at its destination.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comun/resultado.hpp"

namespace quill::plataforma {

enum class TipoEntrada { archivo, carpeta, enlace, otro };

struct Metadatos {
  TipoEntrada tipo = TipoEntrada::otro;  // `enlace` only when links are not followed
  std::uint64_t tamano = 0;
  std::int64_t mtime_seg = 0;  // whole seconds since 1970 (negative before it)
  std::uint64_t dispositivo = 0;
  std::uint64_t inodo = 0;
};

// stat (links followed) or lstat; nullopt when the metadata cannot be read.
std::optional<Metadatos> metadatos(const std::filesystem::path& p, bool seguir_enlaces = true);
// Something (a dangling link included) is at `p`.
bool existe_entrada(const std::filesystem::path& p);

enum class Mover {
  hecho,
  ocupado,       // something is at the destination: nothing was moved
  otro_volumen,  // the destination is on another file system: nothing was moved
  fallo,
};
struct ResultadoMover {
  Mover estado = Mover::fallo;
  std::string error;  // the system's text when not `hecho`
};

// Renames `desde` to `hasta` without ever replacing an entry at `hasta`: renameat2 with
// RENAME_NOREPLACE, or link + unlink where the file system lacks it. Never copies.
ResultadoMover mover_sin_reemplazar(const std::filesystem::path& desde, const std::filesystem::path& hasta);

// Moves `archivo` aside to `base`, or `base`-1, `base`-2 … when taken. Error: the system's text.
Estado apartar_archivo(const std::filesystem::path& archivo, const std::string& base);

// Test seam: when set, called before each move; a non-zero errno makes the move fail with it.
using FalloMoverInyectado = std::function<int(const std::filesystem::path& desde, const std::filesystem::path& hasta)>;
void fijar_fallo_mover(FalloMoverInyectado f);

}  // namespace quill::plataforma
