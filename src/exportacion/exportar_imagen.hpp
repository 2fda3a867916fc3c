// exportar_imagen: writes the page's rendered picture (a PNG data URL) as JPEG, PNG, TIFF,
// lossless WebP or lossless JPEG XL, optionally resized and with a print-ink simulation.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/imagen.hpp"
#include "comun/resultado.hpp"
#include "exportacion/ajustes_salida.hpp"

namespace quill::exportacion {

// Success: "Exportado {ruta} ({w}×{h} px · {espacio})" (JPEG XL: "Exportado JPEG-XL …").
// `calidad` (1..100) is the JPEG encoder's. A size over the caps is refused before decoding.
Resultado<std::string> exportar_imagen(std::string_view data_url, const std::string& destino,
                                       std::uint32_t ancho, std::uint32_t alto, const std::string& formato,
                                       const std::string& espacio, int calidad = kCalidadJpegDefecto);

// "cmyk" in any ASCII case, exactly four characters.
bool es_espacio_cmyk(const std::string& espacio);

// The print-ink simulation of one 8-bit RGB pixel (black ink at most 95 %, colour inks 96 %).
void simular_tinta(std::uint8_t rgb[3]);

// Applies simular_tinta to a whole image (made 8-bit RGB first).
codec::Imagen simular_impresion(const codec::Imagen& img);

}  // namespace quill::exportacion
