#include "estomago/orientacion_jpeg.hpp"

#include <algorithm>
#include <optional>

#include "exif_nativo/bytes.hpp"

namespace quill::estomago {

namespace {

using exif::Bytes;
using exif::Orden;

constexpr std::uint16_t kTagOrientacion = 274;
constexpr std::uint16_t kTipoShort = 3;
constexpr std::uint64_t kMaxEntradasIfd = 256;  // same bound as the EXIF reader

struct BloqueTiff {
  std::uint64_t inicio = 0, largo = 0;
};

// The TIFF block of the first EXIF APP1, found by walking the segments up to the scan.
std::optional<BloqueTiff> bloque_exif(const Bytes& v) {
  if (v.u8(0) != 0xFF || v.u8(1) != 0xD8) return std::nullopt;
  std::uint64_t p = 2;
  for (;;) {
    if (v.u8(p) != 0xFF) return std::nullopt;
    const auto m = v.u8(p + 1);
    if (!m || *m == 0xD9 || *m == 0xDA) return std::nullopt;
    const auto largo = v.u16(p + 2, Orden::Big);
    if (!largo || *largo < 2 || !v.cabe(p + 2, *largo)) return std::nullopt;
    if (*m == 0xE1 && *largo > 14 && v.coincide(p + 4, std::string_view("Exif\0\0", 6)))
      return BloqueTiff{p + 10, static_cast<std::uint64_t>(*largo) - 8};
    p += 2 + *largo;
  }
}

}  // namespace

std::vector<CampoOrientacion> campos_orientacion(std::string_view jpeg) {
  std::vector<CampoOrientacion> r;
  const Bytes todo(jpeg);
  const auto bloque = bloque_exif(todo);
  if (!bloque) return r;
  const auto t = todo.sub(bloque->inicio, bloque->largo);
  if (!t) return r;
  Orden orden;
  if (t->coincide(0, "II")) orden = Orden::Little;
  else if (t->coincide(0, "MM")) orden = Orden::Big;
  else return r;
  const auto ifd = t->u32(4, orden);
  if (!ifd) return r;
  const auto cuenta = t->u16(*ifd, orden);
  if (!cuenta) return r;
  const std::uint64_t n = std::min<std::uint64_t>(*cuenta, kMaxEntradasIfd);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t e = static_cast<std::uint64_t>(*ifd) + 2 + 12 * i;
    if (!t->cabe(e, 12)) break;
    if (t->u16(e, orden) == kTagOrientacion && t->u16(e + 2, orden) == kTipoShort)
      r.push_back({bloque->inicio + e + 8, orden == Orden::Big});
  }
  return r;
}

std::size_t anular_orientacion(std::string& jpeg) {
  std::size_t cambiados = 0;
  for (const CampoOrientacion& c : campos_orientacion(jpeg)) {
    const char uno[2] = {c.big_endian ? '\0' : '\1', c.big_endian ? '\1' : '\0'};
    for (std::size_t i = 0; i < 2; ++i) {
      char& b = jpeg[static_cast<std::size_t>(c.posicion) + i];
      if (b != uno[i]) {
        b = uno[i];
        ++cambiados;
      }
    }
  }
  return cambiados;
}

}  // namespace quill::estomago
