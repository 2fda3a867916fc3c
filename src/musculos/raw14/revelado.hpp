// The frame arithmetic on a DatosSensor: normalisation, binning or 3 × 3 gathering,
// highlight blend, camera -> linear sRGB, negative fix and statistics. No files, no decoder.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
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

// Receives the frame row by row instead of a whole frame (the export develops and quantises
// each row as it comes, so the float frame is never held).
struct DestinoFilas {
  // Once, on the calling thread, before the first row: the frame's size.
  std::function<void(std::uint32_t ancho, std::uint32_t alto)> preparar;
  // Every frame row once, from the workers in any order: ancho × 4 floats the callee may
  // overwrite (they are scratch).
  std::function<void(std::uint32_t fila, std::span<float> rgba)> fila;
};

struct OpcionesRevelado {
  unsigned hilos = 1;  // threads for the per-pixel passes (1: the calling thread only)
  std::chrono::steady_clock::time_point inicio = std::chrono::steady_clock::now();
  // Frame rows handed to a thread at a time; 0: sized so that a band's samples stay in cache.
  std::uint32_t filas_por_banda = 0;
  // When set, the rows go there and the returned frame has no pixels.
  const DestinoFilas* destino = nullptr;
};

// Develops the sensor data into a frame whose long edge is at most `limite`. Errors:
// "Dimensiones RAW inválidas", "Buffer RAW incompleto", "Buffer RAW float incompleto".
// Results are bit-identical for any number of threads and any band size. The samples are read
// row by row as the bands need them; no full-size plane besides the frame.
Resultado<FrameRaw14> revelar_sensor(const DatosSensor& d, std::uint32_t limite,
                                     const OpcionesRevelado& op = {});

// Bytes one call may need besides the decoder's own buffers (a bound: a work plane and the frame).
std::uint64_t bytes_de_trabajo(std::uint32_t ancho, std::uint32_t alto,
                               std::uint32_t valores_por_sitio, std::uint32_t limite);

}  // namespace quill
