// Container walk and typed value readers of the TIFF structure.
#include "exif_nativo/tiff.hpp"


#include "comun/texto.hpp"

namespace quill::exif {
namespace {

constexpr std::uint8_t kMarcador = 0xFF;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;
// An EXIF APP1 holds at least its "Exif\0\0" signature and a TIFF header.
constexpr std::uint16_t kLargoMinimoApp1Exif = 15;
// The length is given explicitly because a string_view built from the bare literal would stop at
// the first NUL and match only "Exif".
constexpr std::string_view kFirmaExif("Exif\0\0", 6);

std::optional<Orden> orden_de(Bytes b) {
  if (b.coincide(0, "II")) return Orden::Little;
  if (b.coincide(0, "MM")) return Orden::Big;
  return std::nullopt;
}

constexpr std::string_view kFirmaPng("\x89PNG\r\n\x1a\n", 8);

// Walks the segments that follow the two SOI bytes. A segment's length counts its own two bytes
// but not the marker, so the next marker is at p + 2 + length: a segment at 2 with length 16 leads
// to 20. Anything other than 0xFF where a marker is due ends the search.
std::optional<TramoTiff> tramo_de_jpeg(Bytes entrada) {
  const std::uint64_t n = entrada.tamano();
  std::uint64_t p = 2;
  for (;;) {
    if (entrada.u8(p) != kMarcador) return std::nullopt;
    const auto marcador = entrada.u8(p + 1);
    if (!marcador || *marcador == kEoi || *marcador == kSos) return std::nullopt;
    const auto largo = entrada.u16(p + 2, Orden::Big);
    if (!largo || *largo < 2 || !entrada.cabe(p + 2, *largo)) return std::nullopt;
    if (*marcador == kApp1 && *largo >= kLargoMinimoApp1Exif && entrada.coincide(p + 4, kFirmaExif)) {
      // The block starts 10 bytes in: 2 of marker, 2 of length and 6 of signature. The length
      // already includes the last two of those, hence minus 8.
      if (!entrada.cabe(p + 10, *largo - 8u)) return std::nullopt;
      return TramoTiff{p + 10, *largo - 8u};
    }
    const std::uint64_t siguiente = p + 2 + *largo;
    if (siguiente + 4 >= n) return std::nullopt;
    p = siguiente;
  }
}

// PNG: length, type, data, CRC per chunk, up to the image data; the eXIf chunk is the block.
std::optional<TramoTiff> tramo_de_png(Bytes entrada) {
  for (std::uint64_t p = kFirmaPng.size();;) {
    const auto largo = entrada.u32(p, Orden::Big);
    // The length is widened to 64 bits before the CRC's 4 bytes are added, so a length near 2^32
    // can't wrap and pass the check.
    if (!largo || !entrada.cabe(p + 8, std::uint64_t{*largo} + 4)) return std::nullopt;
    // The CRC covers the type as well as the data, so its range starts at p + 4 while the block
    // starts at p + 8.
    if (entrada.coincide(p + 4, "eXIf")) return TramoTiff{p + 8, *largo, p + 8 + *largo, p + 4};
    if (entrada.coincide(p + 4, "IDAT") || entrada.coincide(p + 4, "IEND")) return std::nullopt;
    p += 12 + std::uint64_t{*largo};
  }
}

// WebP: RIFF chunks (even-padded) after "RIFF", size, "WEBP"; the EXIF chunk is the block,
// with or without the "Exif\0\0" signature some writers put first.
std::optional<TramoTiff> tramo_de_webp(Bytes entrada) {
  for (std::uint64_t p = 12;;) {
    const auto largo = entrada.u32(p + 4, Orden::Little);
    if (!largo || !entrada.cabe(p + 8, *largo)) return std::nullopt;
    if (entrada.coincide(p, "EXIF")) {
      const std::uint64_t firma = entrada.coincide(p + 8, kFirmaExif) ? kFirmaExif.size() : 0;
      // The signature test looks at the input, not at the chunk's end. In a chunk shorter than 6
      // bytes it could match, and the unsigned subtraction below would then wrap.
      if (*largo < firma) return std::nullopt;
      return TramoTiff{p + 8 + firma, *largo - firma};
    }
    // The padding byte isn't counted in the chunk's length: a length of 5 advances 8 + 5 + 1 = 14.
    p += 8 + std::uint64_t{*largo} + (*largo & 1u);
  }
}

}  // namespace

std::optional<TramoTiff> ubicar_bloque_tiff(Bytes entrada) {
  if (entrada.tamano() < kLargoMinimoEntrada) return std::nullopt;
  const auto primero = entrada.u8(0);
  // Only the first byte is tested here. The full two-letter mark is checked by orden_de in
  // buscar_bloque_tiff, so a caller of this function alone may get a span that is no TIFF.
  if (primero == 'I' || primero == 'M') return TramoTiff{0, entrada.tamano()};
  if (primero == 0xFF && entrada.u8(1) == kSoi) return tramo_de_jpeg(entrada);
  if (entrada.coincide(0, kFirmaPng)) return tramo_de_png(entrada);
  if (entrada.coincide(0, "RIFF") && entrada.coincide(8, "WEBP")) return tramo_de_webp(entrada);
  return std::nullopt;
}

std::optional<Bloque> buscar_bloque_tiff(Bytes entrada) {
  const auto t = ubicar_bloque_tiff(entrada);
  if (!t) return std::nullopt;
  const auto tiff = entrada.sub(t->inicio, t->largo);
  if (!tiff) return std::nullopt;
  const auto orden = orden_de(*tiff);
  if (!orden) return std::nullopt;
  return Bloque{*tiff, *orden};
}

std::uint32_t leer_u32_exif(const Bloque& b, std::uint64_t pos) { return b.bytes.u32(pos, b.orden).value_or(0); }

std::uint32_t leer_short_exif(const Bloque& b, std::uint16_t tipo, std::uint64_t pos) {
  // A SHORT fills the first two bytes of the value field. Reading all four in big-endian order
  // would give 6553600 for 00 64 00 00 instead of 100.
  if (tipo == kTipoShort) return b.bytes.u16(pos, b.orden).value_or(0);
  return leer_u32_exif(b, pos);
}

std::string leer_ascii_exif(const Bloque& b, std::uint16_t tipo, std::uint32_t cuenta, std::uint64_t pos_valor) {
  if (tipo != kTipoAscii || cuenta < 1) return {};
  const std::uint32_t n = cuenta < kBytesMaximosAscii ? cuenta : kBytesMaximosAscii;
  // Up to 4 bytes sit in the value field itself; longer text is stored at the offset held there.
  // The choice uses the declared count, not the capped n.
  const std::uint64_t inicio = cuenta <= 4 ? pos_valor : leer_u32_exif(b, pos_valor);
  std::string_view crudo = b.bytes.hasta(inicio, n);
  if (const auto nul = crudo.find('\0'); nul != std::string_view::npos) crudo = crudo.substr(0, nul);
  const std::string texto = utf8_con_perdida(crudo);
  return std::string(recortar_espacios_unicode(texto));
}

std::optional<Racional> leer_racional_exif(const Bloque& b, std::uint16_t tipo, std::uint64_t pos_valor) {
  if (tipo != kTipoRational && tipo != kTipoSRational) return std::nullopt;
  const std::uint64_t offset = leer_u32_exif(b, pos_valor);
  // One check of 8 bytes covers both reads below, which dereference their results without testing
  // them. A zero denominator is passed on to the caller.
  if (!b.bytes.cabe(offset, 8)) return std::nullopt;
  return Racional{*b.bytes.u32(offset, b.orden), *b.bytes.u32(offset + 4, b.orden)};
}

}  // namespace quill::exif
