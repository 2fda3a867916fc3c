// Test helper: the lossless-JPEG streams that camera files use for their sensor data.
#pragma once
#include <stdexcept>
#include <string>

namespace quill::prueba {

// A lossless-JPEG sensor stream of exactly `largo` bytes (>= 40), as CR2 and DNG store their
// raw data: SOI, a Huffman table, a SOF3 frame (14 bits, 2 components), a scan, EOI.
inline std::string tramo_sin_perdida(std::size_t largo) {
  if (largo < 40) throw std::runtime_error("tramo demasiado corto");
  std::string s = "\xFF\xD8";
  s += std::string("\xFF\xC4\x00\x04\x00\x00", 6);                      // DHT
  s += std::string("\xFF\xC3\x00\x0E\x0E\x0F\xA0\x17\x70\x02\x01\x11\x00\x02\x11\x00", 16);  // SOF3
  s += std::string("\xFF\xDA\x00\x0A\x02\x01\x00\x02\x00\x01\x00\x00", 12);  // SOS
  s += std::string(largo - s.size() - 2, '\x5A');
  s += "\xFF\xD9";
  return s;
}

}  // namespace quill::prueba
