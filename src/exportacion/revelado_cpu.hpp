// revelar_cpu_f32: the CPU develop of a decoded RAW frame (sRGB-encoded RGBA floats out).
#pragma once
#include <span>
#include <vector>

#include "exportacion/params_export.hpp"

namespace quill::exportacion {

// Four floats per pixel in (linear RGBA), four out (sRGB-encoded R, G, B in 0..1, A = 1).
// An incomplete trailing group stays 0. Runs on the shared workers; bit-identical to one thread.
std::vector<float> revelar_cpu_f32(std::span<const float> valores, const ParamsExportGpu& p);

// Develops in place (the frame is not needed afterwards).
void revelar_cpu_f32_en_sitio(std::span<float> valores, const ParamsExportGpu& p);

// One pixel, for tests and the single-threaded reference.
void revelar_pixel_cpu(const float* entrada, float* salida, const ParamsExportGpu& p);

}  // namespace quill::exportacion
