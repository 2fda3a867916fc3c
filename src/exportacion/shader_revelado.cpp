/*
 * Places the bytes of the file named by QUILL_SPIRV_REVELADO between two labels in read-only data
 * and returns them as a span of 32-bit words, with no copy or file access at run time.
 */
#include "exportacion/shader_revelado.hpp"

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "quill_spirv_revelado_inicio:\n"
    ".incbin \"" QUILL_SPIRV_REVELADO "\"\n"
    "quill_spirv_revelado_fin:\n"
    ".previous\n");

extern "C" const std::uint32_t quill_spirv_revelado_inicio[] __asm__("quill_spirv_revelado_inicio");
extern "C" const std::uint32_t quill_spirv_revelado_fin[] __asm__("quill_spirv_revelado_fin");

namespace quill::exportacion {

std::span<const std::uint32_t> spirv_revelado16() {
  return {quill_spirv_revelado_inicio, quill_spirv_revelado_fin};
}

}  // namespace quill::exportacion
