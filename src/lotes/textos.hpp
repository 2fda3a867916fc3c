// Fixed texts of batches and their undo.
#pragma once
#include <string_view>

namespace quill::lotes::textos {

inline constexpr std::string_view kBloqueoLote = "Bloqueo de lote";
inline constexpr std::string_view kErrorLeyendoCarpeta = "Error leyendo carpeta: ";
inline constexpr std::string_view kNadaQueDeshacer = "No hay ningún lote reciente para deshacer";
inline constexpr std::string_view kEstiloNoEncontrado = "Estilo no encontrado";
inline constexpr std::string_view kRecetaInvalida = "Receta inválida";
inline constexpr std::string_view kRecetaInvalidaAplicar = "Receta inválida para aplicar";
inline constexpr std::string_view kFaltaEstiloOReceta = "Falta estilo o receta de revelado";
inline constexpr std::string_view kSinRutas = "Seleccioná al menos un archivo RAW o foto válida";

inline constexpr std::string_view kNombreRecetaActual = "Receta Actual";
inline constexpr std::string_view kCategoriaLote = "Lote";
inline constexpr std::string_view kNombreReveladoActual = "Revelado Actual";
inline constexpr std::string_view kCategoriaBuscador = "Buscador RAW";

}  // namespace quill::lotes::textos
