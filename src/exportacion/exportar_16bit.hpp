// exportar_16bit_raw: develops a RAW file again at full resolution (GPU compute or CPU) and
// writes a 16-bit PNG or TIFF, an 8-bit lossless WebP, a lossless JPEG XL or an 8-bit JPEG.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/imagen.hpp"
#include "comun/resultado.hpp"
#include "exportacion/ajustes_salida.hpp"
#include "exportacion/params_export.hpp"

namespace quill::exportacion {

// Where one export spent its time, in milliseconds (benchmarks). On the CPU path the develop
// runs inside the decoder's passes: `revelado` is its share of their time.
struct TiemposExportacion {
  double lectura = 0, desempaquetado = 0, pases = 0, revelado = 0, codificado = 0, escritura = 0;
};

// Success: the report text; failure: the error text. Never throws. ancho x alto is the output
// in the orientation `salida.giro` gives the developed sensor frame (0 x 0: that turned frame's
// own size); a size over the caps is refused before decoding.
Resultado<std::string> exportar_16bit_raw(const std::string& ruta_raw, const std::string& destino,
                                          std::uint8_t tier, const ParamsExportGpu& p, std::uint32_t ancho,
                                          std::uint32_t alto, const std::string& formato,
                                          TiemposExportacion* tiempos = nullptr, const AjustesSalida& salida = {});

// ---- Pieces, for tests ----------------------------------------------------------------

// The 64-byte uniform block in the shader's layout.
std::vector<std::byte> bloque_uniformes(const ParamsExportGpu& p, std::uint32_t ancho, std::uint32_t alto);

enum class Camino { Gpu, CpuSeguro, CpuRespaldo };
std::string_view etiqueta(Camino c);

// Develops `frame` (linear RGBA floats, width x height) in place on the path the tier chooses;
// returns the path taken.
Camino revelar(std::span<float> frame, std::uint32_t ancho, std::uint32_t alto, std::uint8_t tier,
               const ParamsExportGpu& p);

// Float sample to integer: clamp to [0, 1], scale, round half away from zero; NaN gives 0.
std::uint16_t cuantizar16(float v);
std::uint8_t cuantizar8(float v);

// `pixeles` RGB samples (16-bit native-endian or 8-bit) at `destino` from developed RGBA floats.
void cuantizar_fila(const float* v, std::size_t pixeles, bool de16, std::uint8_t* destino);

// RGB image (16 or 8 bits) from developed RGBA floats.
Resultado<codec::Imagen> a_imagen(std::span<const float> v, std::uint32_t ancho, std::uint32_t alto, bool de16);

// Writes `bytes` to `destino` through a temporary file in its folder, renamed into place.
Estado escribir_exportacion(const std::string& destino, std::string_view bytes);

}  // namespace quill::exportacion
