// The develop compute shader as SPIR-V, compiled at build time and embedded.
#pragma once
#include <cstdint>
#include <span>

namespace quill::exportacion {

std::span<const std::uint32_t> spirv_revelado16();

}  // namespace quill::exportacion
