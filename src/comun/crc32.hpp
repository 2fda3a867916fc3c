// CRC-32 with the PNG and zlib polynomial (a PNG chunk's check over its type and data).
#pragma once
#include <cstdint>
#include <string_view>

namespace quill {

inline std::uint32_t crc32(std::string_view d) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : d) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

}  // namespace quill
