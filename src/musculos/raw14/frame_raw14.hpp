// FrameRaw14: the decoded RAW frame, RGBA 32-bit floats in linear sRGB, top row first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comun/sin_inicializar.hpp"

namespace quill {

struct FrameRaw14 {
  // ancho * alto * 4 values; resize leaves them unset (the passes write every one).
  std::vector<float, SinInicializar<float>> pixeles_rgba;
  std::uint32_t ancho = 0;
  std::uint32_t alto = 0;
  std::uint32_t bits_sensor = 0;
  std::string camara;
  std::string cfa_patron;
  float tiempo_ms = 0;
  std::uint64_t pixeles_headroom = 0;
  float max_energia_lineal = 0;
};

}  // namespace quill
