// Fixed Spanish texts of the codec layer. Library messages are appended after ": ".
#pragma once

namespace quill::codec::textos {

// Filled with width, then height; comprobar_disposicion wraps the result in kTiff, so a 0 by 600
// picture gives "TIFF: tamaño de imagen nulo (0×600)".
inline constexpr const char* kTamanoCero = "tamaño de imagen nulo ({}×{})";
inline constexpr const char* kTamanoExcesivo =
    "imagen demasiado grande ({}×{} px; máximo {} megapíxeles)";
inline constexpr const char* kDisposicion = "disposición de píxeles no admitida ({} canales, {} bits)";
inline constexpr const char* kFormatoDesconocido = "formato de imagen no reconocido";
inline constexpr const char* kDatosVacios = "datos vacíos";
// The TIFF code uses this both ways: encoding from a pixel buffer shorter than its rows, and a
// failed RGBA read for which libtiff left no message.
inline constexpr const char* kDatosCortos = "datos de imagen incompletos";
inline constexpr const char* kSinMemoria = "memoria insuficiente";
inline constexpr const char* kPresupuestoExcedido =
    "imagen demasiado grande para la memoria de decodificación: necesita {} MB y el límite es {} MB "
    "(QUILLMERE_DECODIFICACION_MAX_MB)";
// Returned by TiffEnSitio::terminar when the bytes written so far do not end where the next
// strip's rows already lie.
inline constexpr const char* kTirasFueraDeSitio = "disposición inesperada de las tiras";

inline constexpr const char* kJpeg = "JPEG: {}";
inline constexpr const char* kJpegEscala = "escala JPEG no admitida: 1/{}";
inline constexpr const char* kPng = "PNG: {}";
inline constexpr const char* kPngFinDatos = "fin de datos inesperado";
inline constexpr const char* kTiff = "TIFF: {}";
// Only a fallback: error_tiff prefers the first message libtiff reported on the handle.
inline constexpr const char* kTiffSinImagen = "no se pudo abrir el TIFF";
inline constexpr const char* kWebp = "WebP: {}";
inline constexpr const char* kWebpDemasiadoGrande = "WebP admite a lo sumo 16383 px por lado";
inline constexpr const char* kJxl = "JPEG XL: {}";

inline constexpr const char* kBase64Longitud =
    "Base64 inválido: la longitud {} no es múltiplo de 4";
inline constexpr const char* kBase64Caracter = "Base64 inválido: carácter no válido en la posición {}";
inline constexpr const char* kBase64Relleno = "Base64 inválido: relleno '=' mal colocado en la posición {}";
// Padding leaves spare bits in the last character: "QQ==" carries 12 bits for one byte, so its low
// 4 must be zero.
inline constexpr const char* kBase64Bits = "Base64 inválido: bits sobrantes no nulos al final";

inline constexpr const char* kRemuestreoDestino = "tamaño de destino no válido ({}×{})";

}  // namespace quill::codec::textos
