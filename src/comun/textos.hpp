// Fixed Spanish texts of the common layer.
#pragma once
#include <string_view>

namespace quill::textos_comun {

// Lead of every failed whole-file write, before the file's name and the system's reason.
inline constexpr std::string_view kNoSePudoEscribir = "No se pudo escribir ";

}  // namespace quill::textos_comun
