// The one way user files are opened for reading, whole-file reads with a size cap, and the one
// atomic writer for every whole-file write.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "comun/resultado.hpp"

namespace quill {

// An open regular file, read by offset. Move-only; closes its descriptor when it goes.
class ArchivoLectura {
 public:
  ArchivoLectura(ArchivoLectura&& o) noexcept;
  ArchivoLectura& operator=(ArchivoLectura&& o) noexcept;
  ArchivoLectura(const ArchivoLectura&) = delete;
  ArchivoLectura& operator=(const ArchivoLectura&) = delete;
  ~ArchivoLectura();

  int fd() const { return fd_; }
  // Size in bytes when it was opened.
  std::uint64_t tamano() const { return tamano_; }
  // `n` bytes from offset `desde`; fewer only where the file ends. Error: the system's text.
  Resultado<std::string> pread_todo(std::uint64_t desde, std::size_t n) const;
  // As pread_todo, into `destino`; returns the bytes read.
  Resultado<std::size_t> pread_en(std::uint64_t desde, char* destino, std::size_t n) const;
  // A name for this very open file, for libraries that only open by name (LibRaw): it cannot
  // be swapped for a pipe between the check and their open.
  std::string ruta_descriptor() const;

 private:
  friend Resultado<ArchivoLectura> abrir_archivo_regular(const std::filesystem::path&);
  ArchivoLectura(int fd, std::uint64_t tamano) : fd_(fd), tamano_(tamano) {}
  int fd_ = -1;
  std::uint64_t tamano_ = 0;
};

// Opens a user's file for reading without ever blocking: the open does not wait (a named pipe
// or a device in a photo's or a sidecar's place), and only a regular file (links followed) is
// accepted. Error: the system's text, "no es un archivo regular" for anything else.
Resultado<ArchivoLectura> abrir_archivo_regular(const std::filesystem::path& ruta);

// Reads a whole regular file (through abrir_archivo_regular); refuses files larger than
// `maximo` bytes (error text names the file).
Resultado<std::string> leer_archivo(const std::filesystem::path& ruta, std::uint64_t maximo);

struct OpcionesEscritura {
  bool sincronizar = true;  // fsync the file before the rename, the folder after it
  // Permission bits of a file that does not exist yet (e.g. 0600); unset: 0666 less the umask.
  std::optional<unsigned> modo_nuevo = std::nullopt;
  // The error starts "No se pudo escribir {file name}: "; false for callers that give their
  // own Spanish lead before the system's text.
  bool encabezado = true;
};

// Writes `bytes` to a temporary file in the destination's folder (a hidden name that
// es_temporal_escritura recognises, never ending in ".qmv" or a photo extension), then renames
// it over `destino`. A symbolic link at `destino` is written at its target; an existing file's
// permissions are kept, and a file we may not write is refused like a failed write. The first
// write into a folder in a run sweeps the folder's left-over temporaries (barrer_temporales).
// The temporary file is removed on failure. Error: the system's text, after the lead above.
Estado escribir_archivo_atomico(const std::filesystem::path& destino, std::string_view bytes,
                                OpcionesEscritura opciones = {});

// escribir_archivo_atomico with the bytes of `origen`, read piece by piece (a copy of a file
// that need not fit in memory). A read failure fails the write with EIO's text.
Estado copiar_archivo_atomico(const ArchivoLectura& origen, const std::filesystem::path& destino,
                              OpcionesEscritura opciones = {});

// True for the names the atomic writer gives its temporary files.
bool es_temporal_escritura(std::string_view nombre);

// Removes the temporaries left in `carpeta` by writers that died mid-write: those of a process
// that no longer runs, and any older than an hour. This process's own are left alone (they are
// being written). Failures are ignored.
void barrer_temporales(const std::filesystem::path& carpeta);

// The file a write to `destino` lands on: symbolic links followed to their final target
// (which need not exist yet). Undoing a write that created a file removes this one.
std::filesystem::path destino_de_escritura(const std::filesystem::path& destino);

// fsync of a folder (after several renames into it). Failures are ignored.
void sincronizar_carpeta(const std::filesystem::path& carpeta);

// Test seam: when set, called with the final destination before each write; returning an
// error text makes that write fail as the system would with that text.
using FalloEscrituraInyectado = std::function<std::string(const std::filesystem::path&)>;
void fijar_fallo_escritura(FalloEscrituraInyectado f);

}  // namespace quill
