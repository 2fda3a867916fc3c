// The interface document, embedded in the program's read-only data at build time.
#pragma once
#include <string_view>

namespace quill {

// The whole document (HTML with its style sheet, script and shaders), UTF-8.
std::string_view documento_ui();

}  // namespace quill
