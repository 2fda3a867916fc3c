/*
 * Derives a catalog record's text fields from names, date texts and modification times, and hashes
 * bytes for its identity. The free functions keep no state between calls. Fnv1a does: it carries
 * the running hash from one feed to the next, so the order of the feeds changes the result.
 */
#include "archivista/campos_registro.hpp"

#include <array>
#include <cstdio>

#include "archivista/textos.hpp"
#include "comun/texto.hpp"

namespace quill::archivista {

namespace {

constexpr std::array<std::string_view, 16> kSufijosEdicion = {
    "_editado", "_edit", "_final", "_web", "_print", "_imprenta", "_srgb", "_adobergb",
    "_cmyk",    "_bn",   "_bw",    "_v1",  "_v2",    "_v3",       "-edit", "-final"};

constexpr std::uint64_t kPrimoFnv = 1099511628211ull;

}  // namespace

std::string fecha_de(std::string_view fecha_exif, std::uint64_t mtime_seg) {
  const std::string_view f = recortar_espacios_unicode(fecha_exif);
  // This fallback cannot pass for a date in anio_mes_de: in FS-1715940000 index 4 is the digit 7,
  // neither '-' nor ':'.
  if (f.empty()) return "FS-" + std::to_string(mtime_seg);
  return std::string(f);
}

std::string anio_mes_de(std::string_view f) {
  std::string r;
  if (f.size() > 6 && f[4] == '-')
    r = std::string(f.substr(0, 7));
  else if (f.size() > 6 && f[4] == ':')
    r = std::string(f.substr(0, 4)) + "-" + std::string(f.substr(5, 2));
  if (r.empty() || !es_utf8_valido(r)) return std::string(textos::kSinFechaMes);
  return r;
}

std::string stem_normalizado_de(std::string_view nombre) {
  std::string_view tallo = nombre;
  const auto punto = nombre.rfind('.');
  // A dot at index 0 does not start an extension, so .jpg stays whole.
  if (punto != std::string_view::npos && punto != 0 && nombre != "..") tallo = nombre.substr(0, punto);
  std::string s = ascii_minusculas(tallo);
  auto recortar_final = [&s] {
    while (!s.empty() && (s.back() == '_' || s.back() == '-')) s.pop_back();
  };
  // Separators left at the end also hide a suffix: retrato_web__ gives retrato.
  for (bool quito = true; quito;) {
    // img_0042_edit_final loses _final in the first pass and _edit in the second; the third finds
    // nothing and ends the loop.
    quito = false;
    recortar_final();
    for (std::string_view sufijo : kSufijosEdicion) {
      if (s.ends_with(sufijo)) {
        s.resize(s.size() - sufijo.size());
        quito = true;
      }
    }
  }
  recortar_final();
  return s;
}

void Fnv1a::agregar(std::string_view bytes) {
  std::uint64_t h = h_;
  // Unsigned, so byte 0xE1 touches just the low 8 bits in the xor; a negative char would
  // sign-extend into the upper 56.
  for (unsigned char b : bytes) {
    h ^= b;
    h *= kPrimoFnv;
  }
  h_ = h;
}

void Fnv1a::agregar_u64_le(std::uint64_t v) {
  char b[8];
  // Shifts give the same bytes on hosts of either byte order.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  agregar(std::string_view(b, 8));
}

std::string hex16(std::uint64_t v) {
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace quill::archivista
