/*
 * Handles text that may not be valid UTF-8, on top of one decoder, `secuencia`, which measures the
 * sequence at a position or says how many bytes are bad. The lossy copy, the validity test, the
 * name filter and the white-space test all advance by its answer. Case mapping first repairs its
 * input through the lossy copy and then hands it to GLib, while the ASCII helpers work on single
 * bytes and leave the rest alone. No function keeps state between calls.
 */
#include "comun/texto.hpp"

#include <glib.h>

#include <cstdint>

namespace quill {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 with `invalido` = the length of
// the maximal invalid subpart to replace by one U+FFFD.
std::size_t secuencia(std::string_view s, std::size_t i, std::size_t& invalido) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // Stays 1 for a byte that can't start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
  invalido = 1;
  if (c < 0x80) return 1;
  std::size_t n;
  // Bounds for the second byte only. E0 and F0 raise the lower one to shut out overlong forms, ED
  // lowers the upper one to shut out surrogates, and F4 lowers it to stop at U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) { n = 3; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) n = 3;
  else if (c == 0xED) { n = 3; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) n = 3;
  else if (c == 0xF0) { n = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) { n = 4; hi = 0x8F; }
  else return 0;
  for (std::size_t k = 1; k < n; ++k) {
    // Text cut mid-character: E2 82 at the end fails at k = 2, so both bytes form one invalid
    // unit.
    if (i + k >= s.size()) { invalido = k; return 0; }
    const unsigned char d = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // The offending byte is left out of the count because it may start a character of its own: E2
    // 82 41 gives one U+FFFD and then "A".
    if (d < l || d > h) { invalido = k; return 0; }
  }
  return n;
}

}  // namespace

std::string utf8_con_perdida(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t inv;
    // On failure `inv` is at least 1, so the loop moves forward on either branch.
    const std::size_t n = secuencia(s, i, inv);
    if (n) {
      r.append(s.substr(i, n));
      i += n;
    } else {
      r.append("\xEF\xBF\xBD");
      i += inv;
    }
  }
  return r;
}

bool es_utf8_valido(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t inv;
    const std::size_t n = secuencia(s, i, inv);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string ruta_a_texto(const std::filesystem::path& p) { return utf8_con_perdida(p.native()); }

std::string nombre_si_utf8(const std::filesystem::path& p) {
  const std::string n = p.filename().native();
  return es_utf8_valido(n) ? n : std::string();
}

std::string a_minusculas(std::string_view utf8) {
  // GLib's case functions expect valid UTF-8, so the input is repaired first. The result may
  // differ in byte length from the input.
  const std::string valido = utf8_con_perdida(utf8);
  gchar* m = g_utf8_strdown(valido.data(), static_cast<gssize>(valido.size()));
  std::string r = m ? m : "";
  // GLib allocated the buffer, so it must go back through g_free once copied.
  g_free(m);
  return r;
}

std::string a_mayusculas(std::string_view utf8) {
  const std::string valido = utf8_con_perdida(utf8);
  gchar* m = g_utf8_strup(valido.data(), static_cast<gssize>(valido.size()));
  std::string r = m ? m : "";
  g_free(m);
  return r;
}

bool menor_sin_mayusculas(std::string_view a, std::string_view b) {
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  return a_minusculas(a) < a_minusculas(b);
}

std::string ascii_minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string ascii_mayusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool igual_sin_mayusculas_ascii(std::string_view a, std::string_view b) {
  // ASCII folding never changes the length, so unequal sizes settle the answer.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Combining marks are not in the list: "e" followed by U+0301 passes through
// solo_letras_digitos_guion as "e_", while the single character é is kept.
bool es_letra_o_digito_unicode(char32_t c) {
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
  }
}

std::string solo_letras_digitos_guion(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    std::size_t invalido;
    const std::size_t n = secuencia(texto, i, invalido);
    if (!n) {
      r += '_';  // an invalid byte counts as one character that is not a letter
      // Steps one byte rather than `invalido`, so a cut-off E2 82 gives "__" here but a single
      // U+FFFD in utf8_con_perdida.
      ++i;
      continue;
    }
    const std::string_view c = texto.substr(i, n);
    // g_utf8_get_char does no bounds check; it relies on `secuencia` having found all n bytes
    // present and valid.
    const gunichar u = g_utf8_get_char(c.data());
    if (u == '-' || es_letra_o_digito_unicode(u))
      r.append(c);
    else
      r += '_';
    i += n;
  }
  return r;
}

std::size_t espacio_unicode_en(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0x80) return 0;
  std::size_t invalido;
  const std::size_t n = secuencia(s, i, invalido);
  if (!n) return 0;
  const gunichar u = g_utf8_get_char(s.data() + i);
  // The White_Space property beyond ASCII: NEL, NBSP, Ogham space mark, U+2000..200A, line and
  // paragraph separators, narrow NBSP, medium mathematical space, ideographic space.
  const bool blanco = u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
                      u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
  return blanco ? n : 0;
}

std::string_view recortar_espacios_unicode(std::string_view s) {
  std::size_t ini = 0;
  while (ini < s.size()) {
    const std::size_t w = espacio_unicode_en(s, ini);
    if (!w) break;
    ini += w;
  }
  std::size_t fin = s.size();
  while (fin > ini) {
    // The character ending at `fin` starts at most three continuation bytes back.
    std::size_t w = 0;
    // Three bytes back is enough, as the highest white-space character accepted, U+3000, takes
    // three bytes. The limit `fin - ini` keeps the search out of the part already trimmed at the
    // front.
    for (std::size_t k = 1; k <= 3 && k <= fin - ini; ++k) {
      if ((static_cast<unsigned char>(s[fin - k]) & 0xC0) == 0x80) continue;
      // The width must reach exactly to `fin`. For a space followed by a stray 0x80, k = 2 finds a
      // space of width 1, so nothing is removed and the invalid byte stays.
      if (espacio_unicode_en(s, fin - k) == k) w = k;
      break;
    }
    if (!w) break;
    fin -= w;
  }
  return s.substr(ini, fin - ini);
}

}  // namespace quill
