// Camera RAW file -> FrameRaw14 (linear sRGB float RGBA, binned to a long-edge limit).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comun/resultado.hpp"
#include "musculos/raw14/frame_raw14.hpp"

namespace quill {

// Decodes the RAW file at `ruta` and develops its sensor data into a frame whose long edge
// does not exceed `limite_lado` (1800..3200 for the preview, 12000 for the 16-bit export).
// Errors are Spanish texts ("Error decodificando RAW 14-bit: ...", "Dimensiones RAW
// inválidas", ...). Safe to call from several threads at once; never throws.
Resultado<FrameRaw14> decodificar_raw14(const std::string& ruta, std::uint32_t limite_lado);

// The frame's pixels as the wire format: ancho × alto × 4 little-endian 32-bit floats.
std::vector<std::uint8_t> copiar_frame_raw14(const FrameRaw14& frame);

}  // namespace quill

namespace quill {

// The decoder the `decodificar_raw14` command calls: decodificar_raw14 unless a test put
// another in its place (nullptr puts the real one back).
using FuncionDecodificarRaw14 = Resultado<FrameRaw14> (*)(const std::string& ruta,
                                                          std::uint32_t limite_lado);
void fijar_decodificador_raw14(FuncionDecodificarRaw14 f);
Resultado<FrameRaw14> decodificar_raw14_vigente(const std::string& ruta, std::uint32_t limite_lado);

}  // namespace quill
