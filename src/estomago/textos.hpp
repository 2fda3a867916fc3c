// Fixed texts of photo loading.
#pragma once
#include <string_view>

namespace quill::estomago::textos {

inline constexpr std::string_view kNoSeLeyo = "No se pudo leer {}: {}";
inline constexpr std::string_view kRawSinPreview = "RAW sin preview JPEG embebido: ";
inline constexpr std::string_view kJpegInvalido = "JPEG inválido: ";
inline constexpr std::string_view kPngInvalido = "PNG inválido: ";
inline constexpr std::string_view kWebpInvalido = "WebP inválido: ";
inline constexpr std::string_view kErrorDecodificando = "Error decodificando imagen: ";
inline constexpr std::string_view kNombreSuplente = "Foto";
inline constexpr std::string_view kFormatoSinExtension = "IMG";
inline constexpr std::string_view kErrorLeyendoCarpeta = "Error leyendo carpeta: ";
inline constexpr std::string_view kRutaVacia = "Ruta vacía";

}  // namespace quill::estomago::textos
