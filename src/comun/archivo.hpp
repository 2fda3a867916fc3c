// Whole-file reads with a size cap and the one atomic writer for every whole-file write.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "comun/resultado.hpp"

namespace quill {

// Reads a whole file; refuses files larger than `maximo` bytes (error text names the file).
Resultado<std::string> leer_archivo(const std::filesystem::path& ruta, std::uint64_t maximo);

struct OpcionesEscritura {
  bool sincronizar = true;  // fsync the file before the rename
};

// Writes `bytes` to a temporary file with a unique hidden name in the destination's folder
// (never ending in ".qmv" or a photo extension), then renames it over `destino`. A symbolic
// link at `destino` is written at its target; an existing file's permissions are kept.
// The temporary file is removed on failure. Error: the system's text.
Estado escribir_archivo_atomico(const std::filesystem::path& destino, std::string_view bytes,
                                OpcionesEscritura opciones = {});

// fsync of a folder (after several renames into it). Failures are ignored.
void sincronizar_carpeta(const std::filesystem::path& carpeta);

// Test seam: when set, called with the final destination before each write; returning an
// error text makes that write fail with it.
using FalloEscrituraInyectado = std::function<std::string(const std::filesystem::path&)>;
void fijar_fallo_escritura(FalloEscrituraInyectado f);

}  // namespace quill
