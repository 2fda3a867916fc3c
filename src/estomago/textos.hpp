// Fixed texts of photo loading, the thumbnail maker and drop ingest.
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

}  // namespace quill::estomago::textos

// Thumbnails and drop ingest.
namespace quill::estomago::textos_miniaturas {

inline constexpr std::string_view kFaltaRuta = "Falta ruta";
inline constexpr std::string_view kErrorLeyendoRaw = "Error leyendo RAW: ";
inline constexpr std::string_view kRawSinPreview = "RAW sin preview JPEG embebido";
inline constexpr std::string_view kErrorDecodificandoPreview = "Error decodificando preview: ";
inline constexpr std::string_view kErrorAbriendoImagen = "Error abriendo imagen: ";
inline constexpr std::string_view kErrorCodificarMiniatura = "Error codificando miniatura: ";
// Detail behind kErrorAbriendoImagen for a name whose extension has no decoder.
inline constexpr std::string_view kExtensionNoAdmitida = "extensión no admitida: ";

// A dropped file whose load failed outside cargar_foto's own errors (no memory...).
inline constexpr std::string_view kErrorSoltada = "No se pudo cargar la foto soltada";

}  // namespace quill::estomago::textos_miniaturas
