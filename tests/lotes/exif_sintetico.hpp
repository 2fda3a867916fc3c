// Synthetic photo files carrying an ISO speed in their EXIF block: a little-endian TIFF
// (RAW-like) and a JPEG with an "Exif" APP1 segment. Header-only.
#pragma once
#include <cstdint>
#include <string>

namespace quill::prueba {

namespace detalle {
inline void u16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void u32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace detalle

// TIFF block: IFD0 with Make and the Exif IFD pointer; Exif IFD with ISOSpeedRatings (SHORT).
inline std::string tiff_con_iso(std::uint16_t iso) {
  using namespace detalle;
  std::string s = "II";
  u16(s, 42);
  u32(s, 8);
  // IFD0 at 8: 2 entries (12 bytes each) + next offset = 2 + 24 + 4 = 30 bytes -> ends at 38.
  u16(s, 2);
  u16(s, 0x010F);  // Make, ASCII, 4 bytes inline
  u16(s, 2);
  u32(s, 4);
  s += "Qcm";
  s += '\0';
  u16(s, 0x8769);  // ExifIFD pointer
  u16(s, 4);
  u32(s, 1);
  u32(s, 38);
  u32(s, 0);
  // Exif IFD at 38.
  u16(s, 1);
  u16(s, 0x8827);  // ISOSpeedRatings
  u16(s, 3);
  u32(s, 1);
  u16(s, iso);
  u16(s, 0);
  u32(s, 0);
  return s;
}

// A RAW-like file: the TIFF block followed by `relleno` bytes of sensor-like data.
inline std::string raw_con_iso(std::uint16_t iso, std::size_t relleno = 4096) {
  std::string s = tiff_con_iso(iso);
  s.append(relleno, '\x5A');
  return s;
}

// A camera-like JPEG: SOI, APP1 "Exif" with the TIFF block, a stub of entropy data, EOI.
inline std::string jpeg_con_iso(std::uint16_t iso, std::size_t relleno = 2048) {
  const std::string tiff = tiff_con_iso(iso);
  std::string s = "\xFF\xD8";
  s += "\xFF\xE1";
  const std::size_t largo = 2 + 6 + tiff.size();
  s += static_cast<char>(largo >> 8);
  s += static_cast<char>(largo & 0xFF);
  s += std::string("Exif\0\0", 6);
  s += tiff;
  s.append(relleno, '\x11');
  s += "\xFF\xD9";
  return s;
}

}  // namespace quill::prueba
