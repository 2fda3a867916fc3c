// Fixed texts of the style library.
#pragma once
#include <string_view>

namespace quill::estilos::textos {

inline constexpr std::string_view kDatosInvalidos = "Datos de estilo inválidos";
inline constexpr std::string_view kNombreVacio = "El nombre del estilo no puede estar vacío";
// "Estilo '{}' guardado (.qmvstyle)"
inline constexpr std::string_view kGuardadoAntes = "Estilo '";
inline constexpr std::string_view kGuardadoDespues = "' guardado (.qmvstyle)";

}  // namespace quill::estilos::textos
