// Text helpers: lossy UTF-8, Unicode case mapping, white-space trimming and the
// case-insensitive name order.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quill {

// The value of one hexadecimal digit, or -1.
inline int valor_hex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends code point `c` (at most U+10FFFF) to `s` in UTF-8.
inline void anadir_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Valid UTF-8 copy: every maximal invalid subsequence becomes U+FFFD.
std::string utf8_con_perdida(std::string_view bytes);
bool es_utf8_valido(std::string_view bytes);

// A path as text (lossy UTF-8 of its bytes).
std::string ruta_a_texto(const std::filesystem::path& p);
// A file name as text when it is valid UTF-8, else empty.
std::string nombre_si_utf8(const std::filesystem::path& p);

// Full Unicode case mappings (final sigma included).
std::string a_minusculas(std::string_view utf8);
std::string a_mayusculas(std::string_view utf8);

// True when a sorts before b: both lower-cased, then compared byte by byte (shorter first).
bool menor_sin_mayusculas(std::string_view a, std::string_view b);

// Only the ASCII letters A-Z / a-z change; every other byte stays as it is.
std::string ascii_minusculas(std::string_view s);
std::string ascii_mayusculas(std::string_view s);

// ASCII case-insensitive equality.
bool igual_sin_mayusculas_ascii(std::string_view a, std::string_view b);

// A Unicode letter (Lu, Ll, Lt, Lm, Lo) or number (Nd, Nl, No): é, ñ and ² count.
bool es_letra_o_digito_unicode(char32_t c);

// Every character that is neither a Unicode letter or number nor '-' becomes '_' (an invalid
// UTF-8 byte counts as one such character); the rest is kept as it stands.
std::string solo_letras_digitos_guion(std::string_view texto);

// Byte length of the Unicode White_Space character that starts at s[i] (0 when the bytes there
// are no white space or no valid UTF-8 sequence). i < s.size().
std::size_t espacio_unicode_en(std::string_view s, std::size_t i);
// Unicode White_Space (tab, line ends, NBSP, U+2000..200A, ideographic space, ...) removed from
// both ends; invalid UTF-8 is never removed.
std::string_view recortar_espacios_unicode(std::string_view s);

}  // namespace quill
