#include "estomago/preview_jpeg.hpp"

#include "exif_nativo/bytes.hpp"

namespace quill::estomago {

namespace {

using exif::Bytes;
using exif::Orden;

constexpr std::uint8_t kMarca = 0xFF;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kTem = 0x01;
constexpr std::string_view kFin = "\xFF\xD9";

constexpr std::uint8_t kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC;

bool es_marca_cuadro(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != kDht && m != kJpg && m != kDac; }

// Markers that stand alone, without a length.
bool sin_longitud(std::uint8_t m) { return m == kTem || (m >= 0xD0 && m <= 0xD7); }

FinJpeg fin_por_marca(std::string_view b, std::uint64_t desde) {
  if (desde >= b.size()) return {};
  const std::size_t j = b.find(kFin, static_cast<std::size_t>(desde));
  if (j == std::string_view::npos) return {};
  return {FinJpeg::Tipo::Completo, j + 2};
}

}  // namespace

bool es_cuadro_dct(std::uint8_t marca) { return marca >= 0xC0 && marca <= 0xC2; }

FinJpeg fin_de_jpeg(std::string_view bytes, std::uint64_t inicio) {
  const Bytes v(bytes);
  std::uint8_t cuadro = 0;
  const auto con_cuadro = [&](FinJpeg f) {
    f.marca_cuadro = cuadro;
    return f;
  };
  const auto respaldo = [&] { return con_cuadro(fin_por_marca(bytes, inicio + 3)); };
  std::uint64_t p = inicio + 2;
  for (;;) {
    if (v.u8(p) != kMarca) return respaldo();
    while (v.u8(p + 1) == kMarca) ++p;  // fill bytes before a marker
    const auto m = v.u8(p + 1);
    if (!m || *m == 0x00 || *m == kSoi) return respaldo();
    if (*m == kEoi) return con_cuadro({FinJpeg::Tipo::Completo, p + 2});
    if (sin_longitud(*m)) {
      p += 2;
      continue;
    }
    const auto largo = v.u16(p + 2, Orden::Big);
    if (!largo || *largo < 2 || !v.cabe(p + 2, *largo)) return respaldo();
    if (es_marca_cuadro(*m) && !cuadro) cuadro = *m;
    const std::uint64_t siguiente = p + 2 + *largo;
    // Entropy-coded data never holds 0xFF 0xD9 (0xFF is stuffed), so the first one ends the run.
    if (*m == kSos) return con_cuadro(fin_por_marca(bytes, siguiente));
    p = siguiente;
  }
}

std::optional<TramoJpeg> extraer_preview_jpeg(std::string_view bytes) {
  constexpr std::string_view kInicio = "\xFF\xD8\xFF";
  const std::uint64_t n = bytes.size();
  if (n < 4) return std::nullopt;
  std::optional<TramoJpeg> mejor;
  std::uint64_t k = 0;
  while (k + 3 < n) {
    // A stream starting past k is at most n - k long: once that cannot beat the chosen one,
    // the rest of the buffer cannot change the choice.
    if (mejor && n - k <= mejor->longitud) break;
    const std::size_t p = bytes.find(kInicio, static_cast<std::size_t>(k));
    if (p == std::string_view::npos || p + 3 >= n) break;
    const FinJpeg fin = fin_de_jpeg(bytes, p);
    if (fin.tipo == FinJpeg::Tipo::SinFin) break;
    const std::uint64_t largo = fin.fin - p;
    // A run without a frame header we could reach still counts: only a named other process is out.
    const bool visible = !fin.marca_cuadro || es_cuadro_dct(fin.marca_cuadro);
    if (visible && largo > kMinBytesPreview && (!mejor || largo > mejor->longitud)) mejor = TramoJpeg{p, largo};
    k = fin.fin;
  }
  return mejor;
}

}  // namespace quill::estomago
