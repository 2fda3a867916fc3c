// The frame arithmetic on a DatosSensor: normalisation, binning or 3 × 3 gathering,
// highlight blend, camera -> linear sRGB, negative fix and statistics. No files, no decoder.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "comun/resultado.hpp"
#include "musculos/raw14/datos_sensor.hpp"
#include "musculos/raw14/frame_raw14.hpp"

namespace quill {

using Matriz3 = std::array<std::array<float, 3>, 3>;
using Rgb = std::array<float, 3>;

// Per colour index 0..3: black level, white level and white-balance multiplier.
struct Calibracion {
  std::array<float, 4> negro{};
  std::array<float, 4> blanco{};
  std::array<float, 4> k{};
};

Calibracion calibrar(const DatosSensor& d);

// Camera RGB -> linear sRGB from the XYZ-to-camera matrix; identity when it is singular or
// not finite. Rows are scaled so camera white maps to equal R, G, B.
Matriz3 matriz_camara_a_srgb(const Matriz3& xyz_a_camara);

// Binning factor for a sensor of ancho × alto and a long-edge limit (1: no reduction).
std::uint32_t factor_binning(std::uint32_t ancho, std::uint32_t alto, std::uint32_t limite);

// Pulls the channels toward the largest one as the sensor nears its white level.
Rgb mezclar_luces(Rgb c, float k_rojo, float k_azul);

// Desaturates toward luminance just enough to lift a negative channel to 0.
Rgb corregir_negativos(Rgb c);

struct OpcionesRevelado {
  unsigned hilos = 1;  // threads for the per-pixel passes (1: the calling thread only)
  std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
  // Called once the work plane holds every sample: the decoder may free its buffers.
  std::function<void()> al_normalizar;
};

// Develops the sensor data into a frame whose long edge is at most `limite`. Errors:
// "Dimensiones RAW inválidas", "Buffer RAW incompleto", "Buffer RAW float incompleto".
// Results are bit-identical for any number of threads.
Resultado<FrameRaw14> revelar_sensor(const DatosSensor& d, std::uint32_t limite,
                                     const OpcionesRevelado& op = {});

// Bytes one call needs besides the decoder's own buffers: work plane and frame.
std::uint64_t bytes_de_trabajo(std::uint32_t ancho, std::uint32_t alto,
                               std::uint32_t valores_por_sitio, std::uint32_t limite);

}  // namespace quill
