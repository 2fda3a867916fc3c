// The recipe sidecar beside each photo: "<photo file name>.qmv" in the photo's folder,
// holding one recipe in pretty record form.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "comun/archivo.hpp"
#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "recetas/receta.hpp"

namespace quill::recetas {

// A sidecar larger than this is not a recipe (a default recipe is 704 bytes).
inline constexpr std::uint64_t kMaxBytesSidecar = 1u << 20;

// The photo's file name (trailing separators ignored) followed by ".qmv", in the same
// folder; "foto.qmv" when the path has no name or the name is not valid UTF-8. Pure.
std::filesystem::path ruta_sidecar(const std::filesystem::path& foto);

enum class EstadoSidecar {
  Ausente,   // nothing at the path, or a folder stands there (not a sidecar)
  Ilegible,  // a file that cannot be read, or larger than kMaxBytesSidecar
  Roto,      // read, but not a recipe
  Presente,  // read and parsed
};

struct LecturaSidecar {
  EstadoSidecar estado = EstadoSidecar::Ausente;
  std::optional<std::string> bytes;      // Roto and Presente: the file's exact content
  std::optional<RecetaRevelado> receta;  // Presente
};

// Reads the sidecar at `ruta` (a sidecar path, not a photo path). Never fails.
LecturaSidecar leer_sidecar(const std::filesystem::path& ruta);

// The photo's recipe, or nullopt when its sidecar is absent, unreadable or broken
// (the photo loader reports none of these).
std::optional<RecetaRevelado> receta_de_foto(const std::filesystem::path& foto);

// Writes the recipe in pretty record form through the one atomic writer. Errors: the
// serialisation text for a non-finite recipe, kSidecarDemasiadoGrande for one the reader
// would refuse (over kMaxBytesSidecar), else the system's text.
Estado escribir_sidecar(const std::filesystem::path& ruta, const RecetaRevelado& r,
                        OpcionesEscritura opciones = {});

// The guardar_sidecar operation: `ruta` the photo path, `receta` the request value (nullptr
// when absent). Gives the success message "Receta guardada: <sidecar file name>" or an
// error text ("Ruta vacía", "No se pudo serializar la receta .qmv", the system's text).
Resultado<std::string> guardar_sidecar(std::string_view ruta, const Valor* receta);

}  // namespace quill::recetas
