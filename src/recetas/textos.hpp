// Fixed texts of the recipe and sidecar operations.
#pragma once
#include <string_view>

namespace quill::recetas::textos {

inline constexpr std::string_view kNoSerializable = "No se pudo serializar la receta .qmv";
inline constexpr std::string_view kRecetaGuardada = "Receta guardada: ";
inline constexpr std::string_view kSidecarDemasiadoGrande = "La receta .qmv supera el tamaño máximo (1 MiB)";

}  // namespace quill::recetas::textos
