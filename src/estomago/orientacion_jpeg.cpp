/*
 * Finds the Orientation values in the first IFD of an image's embedded EXIF block and overwrites
 * them with 1 in the caller's buffer. The finder turns offsets relative to the block into
 * positions in the whole file, and the writer patches the bytes there. Patching keeps the buffer's
 * length, so the positions and the block limits found beforehand stay valid until the checksum is
 * rewritten.
 */
#include "estomago/orientacion_jpeg.hpp"

#include <algorithm>
#include <optional>

#include "comun/crc32.hpp"
#include "exif_nativo/bytes.hpp"
#include "exif_nativo/tiff.hpp"

namespace quill::estomago {

namespace {

using exif::Bytes;
using exif::Orden;

constexpr std::uint16_t kTagOrientacion = 274;
constexpr std::uint16_t kTipoShort = 3;
constexpr std::uint64_t kMaxEntradasIfd = 256;  // same bound as the EXIF reader

}  // namespace

std::vector<CampoOrientacion> campos_orientacion(std::string_view jpeg) {
  std::vector<CampoOrientacion> r;
  const Bytes todo(jpeg);
  const auto bloque = exif::ubicar_bloque_tiff(todo);
  // A bare TIFF is never sent to the page as it is.
  if (!bloque || bloque->inicio == 0) return r;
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
    // An IFD is a two-byte count followed by 12-byte entries: with the IFD at 8, entry 1 starts at
    // 8 + 2 + 12 = 22 and its value at 30. The 64-bit sum cannot wrap for an offset near 2^32.
    const std::uint64_t e = static_cast<std::uint64_t>(*ifd) + 2 + 12 * i;
    if (!t->cabe(e, 12)) break;
    if (t->u16(e, orden) == kTagOrientacion && t->u16(e + 2, orden) == kTipoShort)
      r.push_back({bloque->inicio + e + 8, orden == Orden::Big});
  }
  return r;
}

std::size_t anular_orientacion(std::string& jpeg) {
  std::size_t cambiados = 0;
  // A PNG chunk's CRC covers the values changed here: it is written again after them.
  const auto bloque = exif::ubicar_bloque_tiff(Bytes(jpeg));
  for (const CampoOrientacion& c : campos_orientacion(jpeg)) {
    const char uno[2] = {c.big_endian ? '\0' : '\1', c.big_endian ? '\1' : '\0'};
    for (std::size_t i = 0; i < 2; ++i) {
      char& b = jpeg[static_cast<std::size_t>(c.posicion) + i];
      // Only bytes that differ are counted, so a value that is already 1 adds nothing and the
      // checksum step may be skipped.
      if (b != uno[i]) {
        b = uno[i];
        ++cambiados;
      }
    }
  }
  if (cambiados && bloque && bloque->crc) {
    const std::uint32_t c = crc32(std::string_view(jpeg).substr(bloque->inicio_crc, bloque->crc - bloque->inicio_crc));
    // PNG stores the CRC most significant byte first, hence shifts of 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) jpeg[bloque->crc + i] = static_cast<char>((c >> (24 - 8 * i)) & 0xFF);
  }
  return cambiados;
}

}  // namespace quill::estomago
