// Fixed texts of the exports.
#pragma once
#include <string_view>

namespace quill::exportacion::textos {

inline constexpr std::string_view kGpuCompute = "GPU f32 Compute";
inline constexpr std::string_view kCpuSafe = "CPU f32 Safe";
inline constexpr std::string_view kCpuFallback = "CPU f32 Fallback";

// This text and the next are whole messages; those after them that end in a colon and a space are
// prefixes that need a cause appended.
inline constexpr std::string_view kErrorImagen16 = "Error construyendo imagen 16-bit";
inline constexpr std::string_view kErrorImagen8 = "Error construyendo imagen 8-bit";
inline constexpr std::string_view kErrorGuardar16 = "Error guardando 16-bit: ";
inline constexpr std::string_view kErrorGuardar8 = "Error guardando: ";

inline constexpr std::string_view kErrorBase64 = "Error decodificando imagen de exportación: ";
inline constexpr std::string_view kErrorBuffer = "Error cargando buffer para exportar: ";
inline constexpr std::string_view kErrorArchivo = "Error guardando archivo: ";
inline constexpr std::string_view kErrorJpeg = "Error guardando JPEG: ";
inline constexpr std::string_view kErrorCodificarJxl = "Error codificando JPEG-XL: ";
inline constexpr std::string_view kErrorEscribirJxl = "Error escribiendo archivo JPEG-XL: ";

// "Tamaño de exportación excesivo: {w} × {h} px (máximo …)".
inline constexpr std::string_view kTamanoExcesivo = "Tamaño de exportación excesivo: ";
// Starts with a space because it follows the size, as in "40000 × 100 px (máximo 32768 px por lado
// y 200 MP)". The numbers are plain text, so a changed limit needs a changed text.
inline constexpr std::string_view kTamanoMaximo = " (máximo 32768 px por lado y 200 MP)";
// WebP cannot hold a side above 16383 pixels, so a side of 20000 needs this text although it is
// under the general limit.
inline constexpr std::string_view kTamanoMaximoWebp = " (máximo 16383 px por lado en WebP y 200 MP)";

}  // namespace quill::exportacion::textos
