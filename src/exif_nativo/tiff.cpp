// Container walk and typed value readers of the TIFF structure.
#include "exif_nativo/tiff.hpp"

#include <array>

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
constexpr std::string_view kFirmaExif("Exif\0\0", 6);

std::optional<Orden> orden_de(Bytes b) {
  if (b.coincide(0, "II")) return Orden::Little;
  if (b.coincide(0, "MM")) return Orden::Big;
  return std::nullopt;
}

std::optional<Bloque> bloque_de_jpeg(Bytes entrada) {
  const std::uint64_t n = entrada.tamano();
  std::uint64_t p = 2;
  for (;;) {
    if (entrada.u8(p) != kMarcador) return std::nullopt;
    const auto marcador = entrada.u8(p + 1);
    if (!marcador || *marcador == kEoi || *marcador == kSos) return std::nullopt;
    const auto largo = entrada.u16(p + 2, Orden::Big);
    if (!largo || *largo < 2 || !entrada.cabe(p + 2, *largo)) return std::nullopt;
    if (*marcador == kApp1 && *largo >= kLargoMinimoApp1Exif && entrada.coincide(p + 4, kFirmaExif)) {
      const auto tiff = entrada.sub(p + 10, *largo - 8u);
      if (!tiff) return std::nullopt;
      const auto orden = orden_de(*tiff);
      if (!orden) return std::nullopt;
      return Bloque{*tiff, *orden};
    }
    const std::uint64_t siguiente = p + 2 + *largo;
    if (siguiente + 4 >= n) return std::nullopt;
    p = siguiente;
  }
}

// Unicode White_Space code points, as decoded from UTF-8.
constexpr std::array<char32_t, 25> kEspacios = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool es_espacio(char32_t c) {
  for (char32_t e : kEspacios)
    if (e == c) return true;
  return false;
}

// Length of the UTF-8 sequence that starts with byte b (valid input assumed).
std::size_t largo_utf8(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

char32_t decodificar(std::string_view s, std::size_t i, std::size_t largo) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  switch (largo) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
    case 3: return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    default: return (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
  }
}

}  // namespace

std::optional<Bloque> buscar_bloque_tiff(Bytes entrada) {
  if (entrada.tamano() < kLargoMinimoEntrada) return std::nullopt;
  const auto primero = entrada.u8(0);
  if (primero == 'I' || primero == 'M') {
    const auto orden = orden_de(entrada);
    if (!orden) return std::nullopt;
    return Bloque{entrada, *orden};
  }
  if (primero == 0xFF && entrada.u8(1) == kSoi) return bloque_de_jpeg(entrada);
  return std::nullopt;
}

std::uint32_t leer_u32_exif(const Bloque& b, std::uint64_t pos) { return b.bytes.u32(pos, b.orden).value_or(0); }

std::uint32_t leer_short_exif(const Bloque& b, std::uint16_t tipo, std::uint64_t pos) {
  if (tipo == kTipoShort) return b.bytes.u16(pos, b.orden).value_or(0);
  return leer_u32_exif(b, pos);
}

std::string leer_ascii_exif(const Bloque& b, std::uint16_t tipo, std::uint32_t cuenta, std::uint64_t pos_valor) {
  if (tipo != kTipoAscii || cuenta < 1) return {};
  const std::uint32_t n = cuenta < kBytesMaximosAscii ? cuenta : kBytesMaximosAscii;
  const std::uint64_t inicio = cuenta <= 4 ? pos_valor : leer_u32_exif(b, pos_valor);
  std::string_view crudo = b.bytes.hasta(inicio, n);
  if (const auto nul = crudo.find('\0'); nul != std::string_view::npos) crudo = crudo.substr(0, nul);
  const std::string texto = utf8_con_perdida(crudo);
  return std::string(recortar_espacios(texto));
}

std::optional<Racional> leer_racional_exif(const Bloque& b, std::uint16_t tipo, std::uint64_t pos_valor) {
  if (tipo != kTipoRational && tipo != kTipoSRational) return std::nullopt;
  const std::uint64_t offset = leer_u32_exif(b, pos_valor);
  if (!b.bytes.cabe(offset, 8)) return std::nullopt;
  return Racional{*b.bytes.u32(offset, b.orden), *b.bytes.u32(offset + 4, b.orden)};
}

std::string_view recortar_espacios(std::string_view s) {
  // Leading code points.
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t l = largo_utf8(static_cast<unsigned char>(s[i]));
    if (i + l > s.size() || !es_espacio(decodificar(s, i, l))) break;
    i += l;
  }
  s.remove_prefix(i);
  // Trailing code points: step back over continuation bytes to each start.
  while (!s.empty()) {
    std::size_t j = s.size() - 1;
    while (j > 0 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) --j;
    const std::size_t l = s.size() - j;
    if (largo_utf8(static_cast<unsigned char>(s[j])) != l || !es_espacio(decodificar(s, j, l))) break;
    s.remove_suffix(l);
  }
  return s;
}

}  // namespace quill::exif
