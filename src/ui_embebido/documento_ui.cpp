/*
 * Embeds a file chosen at build time in read-only data and exposes it, uncopied, as a view between
 * two assembler labels.
 */
#include "ui_embebido/documento_ui.hpp"

// The bundled document is pulled in verbatim by the assembler.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "quill_documento_ui_inicio:\n"
    ".incbin \"" QUILL_DOCUMENTO_UI_RUTA "\"\n"
    "quill_documento_ui_fin:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const char quill_documento_ui_inicio[] __asm__("quill_documento_ui_inicio");
extern "C" const char quill_documento_ui_fin[] __asm__("quill_documento_ui_fin");

namespace quill {

// The end label precedes the extra zero byte, so the length excludes it.
std::string_view documento_ui() {
  return {quill_documento_ui_inicio,
          static_cast<std::size_t>(quill_documento_ui_fin - quill_documento_ui_inicio)};
}

}  // namespace quill
