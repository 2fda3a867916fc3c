// Fixed texts of batches and their undo.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quill::lotes::textos {

// Holds the wording that batch work shows to the user: constant views for errors, names and
// titles, and small builders for sentences that carry a style name or a count. The constants point
// at string literals, so they stay valid for the whole run, while a builder returns a new string
// that the caller owns. Nothing here keeps state, so the calls need no order.
inline constexpr std::string_view kBloqueoLote = "Bloqueo de lote";
// Ends in a colon and a space so that the detail can be appended directly.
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

inline constexpr std::string_view kTituloRecetaCarpeta = "Aplicar revelado actual a carpeta completa";

// The view is copied into a std::string because a literal and a string_view cannot be joined with
// operator+; the name goes in exactly as given.
inline std::string titulo_estilo_carpeta(std::string_view estilo) {
  return "Aplicar estilo '" + std::string(estilo) + "' a carpeta";
}
inline std::string estilo_aplicado(std::string_view estilo, std::size_t n) {
  return "Estilo '" + std::string(estilo) + "' aplicado a " + std::to_string(n) + " fotos (Ctrl+Z para deshacer)";
}
inline std::string receta_aplicada(std::size_t n) {
  return "Revelado aplicado a " + std::to_string(n) + " fotos (Ctrl+Z para deshacer)";
}
// With estilo Retro and n 3 the text starts "'Retro' aplicado a 3 archivo(s) .qmv".
inline std::string rutas_aplicadas(std::string_view estilo, std::size_t n) {
  return "'" + std::string(estilo) + "' aplicado a " + std::to_string(n) +
         " archivo(s) .qmv (Ctrl+Z / Deshacer Lote para revertir)";
}
inline std::string lote_revertido(std::size_t n) {
  return "Lote revertido: " + std::to_string(n) + " archivos .qmv restaurados";
}

}  // namespace quill::lotes::textos
