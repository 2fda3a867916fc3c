// CRC-32 (the PNG and zlib polynomial), for tests that build or patch PNG chunks: the
// program's own.
#pragma once
#include "comun/crc32.hpp"

namespace quill::prueba {
using quill::crc32;
}  // namespace quill::prueba
