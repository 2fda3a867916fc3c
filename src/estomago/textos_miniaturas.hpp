// Fixed texts of the thumbnail maker.
#pragma once
#include <string_view>

namespace quill::estomago::textos_miniaturas {

inline constexpr std::string_view kErrorLeyendoRaw = "Error leyendo RAW: ";
inline constexpr std::string_view kRawSinPreview = "RAW sin preview JPEG embebido";
inline constexpr std::string_view kErrorDecodificandoPreview = "Error decodificando preview: ";
inline constexpr std::string_view kErrorAbriendoImagen = "Error abriendo imagen: ";
inline constexpr std::string_view kErrorCodificarMiniatura = "Error codificando miniatura: ";

}  // namespace quill::estomago::textos_miniaturas
