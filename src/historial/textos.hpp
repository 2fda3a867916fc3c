// Fixed texts of the edit history store.
#pragma once
#include <string_view>

namespace quill::historial::textos {

inline constexpr std::string_view kHistorialDemasiadoGrande =
    "El historial de ediciones superaría el tamaño máximo (256 MiB); no se guardó este cambio";

}  // namespace quill::historial::textos
