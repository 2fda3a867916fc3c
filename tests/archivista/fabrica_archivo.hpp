// Photos for archive tests: flat and patterned pictures encoded as JPEG or PNG, a catalog
// record with every field set, and RAW-like files ("II*\0", EXIF tags, a JPEG, filler).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "archivista/catalogo.hpp"
#include "codec/codificar.hpp"
#include "codec/imagen.hpp"
#include "exif_nativo/constructor_tiff.hpp"
#include "codec/remuestreo.hpp"
#include "estomago/fabrica_fotos.hpp"

namespace quill::archivista::prueba {

using quill::prueba::CarpetaTemporal;
using quill::prueba::escribir_archivo;
using quill::prueba::leer_archivo_entero;

// An 8-bit RGB picture whose pixel (x, y) is f(x, y).
inline codec::Imagen pintar(std::uint32_t ancho, std::uint32_t alto,
                            const std::function<std::array<std::uint8_t, 3>(std::uint32_t, std::uint32_t)>& f) {
  auto img = codec::crear_imagen(ancho, alto, 3, 8);
  if (!img) throw std::runtime_error(img.error());
  for (std::uint32_t y = 0; y < alto; ++y)
    for (std::uint32_t x = 0; x < ancho; ++x) {
      const auto c = f(x, y);
      std::copy(c.begin(), c.end(), img->datos.begin() + (std::size_t{y} * ancho + x) * 3);
    }
  return std::move(*img);
}

inline codec::Imagen lisa(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint32_t ancho = 256,
                          std::uint32_t alto = 192) {
  return pintar(ancho, alto, [&](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 3>{r, g, b}; });
}

inline std::string jpeg(const codec::Imagen& img, int calidad = 92) {
  auto j = codec::codificar_jpeg(img, calidad);
  if (!j) throw std::runtime_error(j.error());
  return std::move(*j);
}

inline std::string png(const codec::Imagen& img) {
  auto p = codec::codificar_png(img);
  if (!p) throw std::runtime_error(p.error());
  return std::move(*p);
}

// A noisy picture: its JPEG is large (well above the 16 KiB preview threshold).
inline codec::Imagen ruido(std::uint32_t ancho, std::uint32_t alto, std::uint32_t semilla = 7) {
  std::uint32_t s = semilla;
  return pintar(ancho, alto, [&](std::uint32_t, std::uint32_t) {
    s = s * 1664525u + 1013904223u;
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
                                       static_cast<std::uint8_t>(s >> 8)};
  });
}

// EXIF block with camera, date and ISO.
inline std::string tiff_exif(const std::string& fecha, std::uint16_t iso = 400) {
  exif::prueba::Ifd exif_ifd;
  exif_ifd.ascii(0x9003, fecha).corto(0x8827, iso);
  exif::prueba::Ifd ifd0;
  ifd0.ascii(0x010F, "NIKON CORPORATION").ascii(0x0110, "NIKON Z 6").sub(0x8769, exif_ifd);
  return ifd0.tiff();
}

// A RAW-like file: a TIFF structure carrying the EXIF tags, then the preview JPEG, then
// `relleno` bytes of filler.
inline std::string crudo(const std::string& fecha, const std::string& preview, std::size_t relleno = 1000) {
  std::string s = tiff_exif(fecha);
  s += std::string(64, '\0');
  s += preview;
  s += std::string(relleno, '\x11');
  return s;
}

// A record with every field set, for catalog and planner tests.
inline RegistroArchivo registro(std::string ruta, std::string nombre) {
  RegistroArchivo r;
  r.uid = "0123456789abcdef";
  r.ruta = std::move(ruta);
  r.nombre = std::move(nombre);
  r.stem_normalizado = "img_0001";
  r.formato = "JPG";
  r.tamano_bytes = 1234;
  r.mtime_seg = 1700000000;
  r.fecha = "2024:05:17 10:22:01";
  r.anio_mes = "2024-05";
  r.camara = "Nikon Z 6";
  r.color_familia = "Azul";
  r.luma_media = 0.45f;
  r.dhash = 0x0F0F;
  r.foco_score = 40;
  r.estado = "Editado";
  return r;
}

}  // namespace quill::archivista::prueba
