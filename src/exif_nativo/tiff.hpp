// TIFF structure reading for the EXIF summary: the container walk that finds the TIFF
// block, IFD entries and the typed value readers, all over checked Bytes views.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "exif_nativo/bytes.hpp"

namespace quill::exif {

// Shorter inputs hold no TIFF header worth reading.
inline constexpr std::uint64_t kLargoMinimoEntrada = 16;
// Entries read per IFD: no camera writes more, and it bounds hostile counts. The walk is
// flat (IFD0, one Exif sub-IFD, one maker note IFD; next-IFD links never followed), so the
// IFD depth is fixed at those three and the work at 3 × this many entries.
inline constexpr std::uint32_t kEntradasMaximasIfd = 256;
// Bytes an ASCII value may contribute to a text.
inline constexpr std::uint32_t kBytesMaximosAscii = 128;
// Size of one IFD entry: tag, type, count, value field.
inline constexpr std::uint64_t kBytesEntradaIfd = 12;

inline constexpr std::uint16_t kTipoAscii = 2;
inline constexpr std::uint16_t kTipoShort = 3;
inline constexpr std::uint16_t kTipoRational = 5;
inline constexpr std::uint16_t kTipoSRational = 10;

// A block of TIFF structure: offsets inside it are relative to its first byte.
struct Bloque {
  Bytes bytes;
  Orden orden = Orden::Little;
};

struct Entrada {
  std::uint16_t tag = 0;
  std::uint16_t tipo = 0;
  std::uint32_t cuenta = 0;
  std::uint64_t pos_valor = 0;  // position of the 4-byte value field in the block
};

// Where a file keeps its TIFF structure: the whole of a bare TIFF ("II"/"MM"), the first EXIF
// APP1 of a JPEG, the eXIf chunk of a PNG or the EXIF chunk of a WebP; `crc` is the position
// of a PNG chunk's CRC over its type and data (0 for the other kinds).
struct TramoTiff {
  std::uint64_t inicio = 0, largo = 0;
  std::uint64_t crc = 0, inicio_crc = 0;
};
std::optional<TramoTiff> ubicar_bloque_tiff(Bytes entrada);

// The TIFF block found by ubicar_bloque_tiff; nullopt for anything else (and for a block with
// no TIFF byte-order mark).
std::optional<Bloque> buscar_bloque_tiff(Bytes entrada);

// Calls `visitar(const Entrada&)` for the first min(count, kEntradasMaximasIfd) entries of
// the IFD at `offset`, stopping at the first entry that does not lie wholly in the block.
template <typename F>
void recorrer_ifd(const Bloque& b, std::uint64_t offset, F&& visitar) {
  Cursor c(b.bytes, offset, b.orden);
  const auto cuenta = c.get_u16();
  if (!cuenta) return;
  const std::uint32_t n = *cuenta < kEntradasMaximasIfd ? *cuenta : kEntradasMaximasIfd;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!b.bytes.cabe(c.pos(), kBytesEntradaIfd)) return;
    Entrada e;
    e.tag = *c.get_u16();
    e.tipo = *c.get_u16();
    e.cuenta = *c.get_u32();
    e.pos_valor = c.pos();
    c.skip(4);
    visitar(e);
  }
}

// 32-bit value at pos, 0 when it does not fit.
std::uint32_t leer_u32_exif(const Bloque& b, std::uint64_t pos);
// SHORT: the 16-bit value at pos (0 when it does not fit); any other type: leer_u32_exif.
std::uint32_t leer_short_exif(const Bloque& b, std::uint16_t tipo, std::uint64_t pos);
// ASCII value of an entry: at most kBytesMaximosAscii bytes, cut at NUL and at the block's
// end, lossy UTF-8, trimmed; empty for other types, count 0 or an offset past the block.
std::string leer_ascii_exif(const Bloque& b, std::uint16_t tipo, std::uint32_t cuenta, std::uint64_t pos_valor);

struct Racional {
  std::uint32_t n = 0, d = 0;
};
// RATIONAL or SRATIONAL (read unsigned) at the offset in the value field, when it fits.
std::optional<Racional> leer_racional_exif(const Bloque& b, std::uint16_t tipo, std::uint64_t pos_valor);

}  // namespace quill::exif
