// The fields of a catalog record that come from names and texts alone: the capture date and
// its year-month, the normalised stem, and the identity hash. Pure.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quill::archivista {

// The EXIF date trimmed of white space, or "FS-{mtime_seg}" when that is empty.
std::string fecha_de(std::string_view fecha_exif, std::uint64_t mtime_seg);

// "2024-05" from "2024-05-17…" or "2024:05:17…" (more than 6 bytes, index 4 '-' or ':');
// otherwise, or when the cut would split a character, "Sin-Fecha".
std::string anio_mes_de(std::string_view fecha);

// The file name without its extension, ASCII lower-cased, the edit suffixes ("_edit",
// "_final", "-final", …) and trailing '_' and '-' removed in passes until none is left:
// IMG_0042_edit_final gives img_0042, Boda-Final_v2_BN boda, retrato_web__ retrato.
std::string stem_normalizado_de(std::string_view nombre);

// 64-bit FNV-1a, fed in pieces.
class Fnv1a {
 public:
  void agregar(std::string_view bytes);
  void agregar_u64_le(std::uint64_t v);
  std::uint64_t valor() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

// 16 lower-case hexadecimal digits, zero-padded.
std::string hex16(std::uint64_t v);

}  // namespace quill::archivista
