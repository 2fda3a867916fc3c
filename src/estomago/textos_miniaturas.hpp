// Fixed texts of the thumbnail maker and of drop ingest.
#pragma once
#include <string_view>

namespace quill::estomago::textos_miniaturas {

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
