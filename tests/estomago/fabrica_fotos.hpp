// Small photo files for tests: JPEGs with an EXIF block (orientation, a thumbnail), PNG and
// TIFF pictures, RAW-like files holding JPEG runs, and synthetic JPEG runs of exact lengths.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "codec/codificar.hpp"
#include "codec/imagen.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace quill::prueba {

// A picture whose samples are noise (so a JPEG of it is large) or a smooth gradient.
inline codec::Imagen imagen_prueba(std::uint32_t ancho, std::uint32_t alto, bool ruido,
                                   std::uint8_t canales = 3, std::uint32_t semilla = 7) {
  auto img = codec::crear_imagen(ancho, alto, canales, 8);
  if (!img) throw std::runtime_error(img.error());
  std::mt19937 gen(semilla);
  for (std::size_t i = 0; i < img->datos.size(); ++i)
    img->datos[i] = ruido ? static_cast<std::uint8_t>(gen()) : static_cast<std::uint8_t>(i * 7 % 251);
  return std::move(*img);
}

inline std::string jpeg_prueba(std::uint32_t ancho, std::uint32_t alto, bool ruido = true, int calidad = 90) {
  auto j = codec::codificar_jpeg(imagen_prueba(ancho, alto, ruido), calidad);
  if (!j) throw std::runtime_error(j.error());
  return std::move(*j);
}

inline std::string png_prueba(std::uint32_t ancho, std::uint32_t alto) {
  auto p = codec::codificar_png(imagen_prueba(ancho, alto, false));
  if (!p) throw std::runtime_error(p.error());
  return std::move(*p);
}

inline std::string tiff_prueba(const codec::Imagen& img) {
  auto t = codec::codificar_tiff(img);
  if (!t) throw std::runtime_error(t.error());
  return std::move(*t);
}

// Little TIFF writer for EXIF blocks: IFD0 with Orientation, optionally IFD1 pointing at a
// thumbnail JPEG (JPEGInterchangeFormat / Length) stored after the IFDs.
inline void poner16(std::string& s, std::size_t pos, std::uint16_t v, bool be) {
  s[pos] = static_cast<char>(be ? v >> 8 : v & 0xFF);
  s[pos + 1] = static_cast<char>(be ? v & 0xFF : v >> 8);
}
inline void poner32(std::string& s, std::size_t pos, std::uint32_t v, bool be) {
  for (int i = 0; i < 4; ++i)
    s[pos + i] = static_cast<char>(v >> (be ? 24 - 8 * i : 8 * i));
}

inline std::string tiff_exif(std::uint16_t orientacion, bool be, std::string_view miniatura = {}) {
  // header 8 | IFD0 at 8: count 1, one entry, next-IFD link | IFD1 | thumbnail
  const bool con_miniatura = !miniatura.empty();
  std::string t(8 + 2 + 12 + 4 + (con_miniatura ? 2 + 24 + 4 : 0), '\0');
  t[0] = t[1] = be ? 'M' : 'I';
  poner16(t, 2, 42, be);
  poner32(t, 4, 8, be);
  poner16(t, 8, 1, be);
  poner16(t, 10, 274, be);
  poner16(t, 12, 3, be);
  poner32(t, 14, 1, be);
  poner16(t, 18, orientacion, be);
  const std::size_t ifd1 = 26;
  poner32(t, 22, con_miniatura ? ifd1 : 0, be);
  if (con_miniatura) {
    const std::size_t datos = t.size();
    poner16(t, ifd1, 2, be);
    poner16(t, ifd1 + 2, 513, be);  // JPEGInterchangeFormat
    poner16(t, ifd1 + 4, 4, be);
    poner32(t, ifd1 + 6, 1, be);
    poner32(t, ifd1 + 10, static_cast<std::uint32_t>(datos), be);
    poner16(t, ifd1 + 14, 514, be);  // JPEGInterchangeFormatLength
    poner16(t, ifd1 + 16, 4, be);
    poner32(t, ifd1 + 18, 1, be);
    poner32(t, ifd1 + 22, static_cast<std::uint32_t>(miniatura.size()), be);
    t += miniatura;
  }
  return t;
}

// The JPEG with an APP1 "Exif" segment holding `tiff` right after its start marker.
inline std::string con_exif(std::string_view jpeg, std::string_view tiff) {
  const std::size_t largo = 2 + 6 + tiff.size();
  if (largo > 0xFFFF) throw std::runtime_error("bloque EXIF demasiado grande");
  std::string s(jpeg.substr(0, 2));
  s += "\xFF\xE1";
  s += static_cast<char>(largo >> 8);
  s += static_cast<char>(largo & 0xFF);
  s += std::string("Exif\0\0", 6);
  s += tiff;
  s += jpeg.substr(2);
  return s;
}

// A synthetic JPEG run of exactly `largo` bytes (>= 16): SOI, an APP0 segment, a scan
// header, filler without 0xFF, EOI. Walkable like a real one.
inline std::string tramo_sintetico(std::size_t largo, char relleno = 'q') {
  if (largo < 16) throw std::runtime_error("tramo demasiado corto");
  std::string s = "\xFF\xD8\xFF\xE0";
  s += std::string("\x00\x04\x00\x00", 4);               // APP0, length 4
  s += std::string("\xFF\xDA\x00\x02", 4);               // SOS, bare header
  s += std::string(largo - s.size() - 2, relleno);
  s += "\xFF\xD9";
  return s;
}

// A RAW-like file: a little-endian TIFF header, then `cuerpo`.
inline std::string crudo(std::string_view cuerpo) {
  std::string s("II*\0\x08\0\0\0", 8);
  s += std::string(8, '\0');
  s += cuerpo;
  return s;
}

}  // namespace quill::prueba
