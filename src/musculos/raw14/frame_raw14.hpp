// FrameRaw14: the decoded RAW frame, RGBA 32-bit floats in linear sRGB, top row first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quill {

struct FrameRaw14 {
  std::vector<float> pixeles_rgba;  // ancho * alto * 4 values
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
