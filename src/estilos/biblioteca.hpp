// The style library: one file per style in the styles folder, read afresh on every call.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "estilos/estilo.hpp"

namespace quill::estilos {

// A style file larger than this is skipped (a saved style is about 1.3 KB).
inline constexpr std::uint64_t kMaxBytesEstilo = 1u << 20;

// "Quillmere_Estilos" in the per-user data folder (where the program keeps what would live
// beside its executable). Creates nothing.
std::filesystem::path carpeta_estilos();

// Every readable style of the folder, sorted by name without regard to case; files are
// taken in file-name byte order first, so equal names keep a fixed order. Never fails: an
// unlistable folder gives the empty list, unreadable or invalid files are skipped.
std::vector<EstiloRevelado> listar_estilos(const std::filesystem::path& carpeta);
std::vector<EstiloRevelado> listar_estilos();

// The first listed style whose name equals `nombre` byte for byte.
std::optional<EstiloRevelado> buscar_estilo(const std::filesystem::path& carpeta, std::string_view nombre);
std::optional<EstiloRevelado> buscar_estilo(std::string_view nombre);

struct EstiloGuardado {
  std::string msg;                      // "Estilo '{}' guardado (.qmvstyle)"
  std::vector<EstiloRevelado> estilos;  // the library listed after the write
};

// The guardar_estilo operation: `receta` is the request value (nullptr when absent).
// Errors: "Datos de estilo inválidos", "El nombre del estilo no puede estar vacío", the
// serialisation text for a non-finite recipe, or the system's text.
Resultado<EstiloGuardado> guardar_estilo(const std::filesystem::path& carpeta, const std::string& nombre,
                                         bool relativo, bool iso_param, const Valor* receta);

}  // namespace quill::estilos
