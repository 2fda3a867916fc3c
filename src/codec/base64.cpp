// Standard Base64 with padding; strict decoder.
#include "codec/base64.hpp"

#include <array>
#include <cstdint>

#include "codec/detalle.hpp"
#include "codec/textos.hpp"

namespace quill::codec {

namespace {

// Encodes bytes as Base64 text and decodes such text back, refusing input that a strict encoder
// could not have produced. Both encoders share anexar_base64, which grows the given string and
// writes after what it already holds, so data_url needs no intermediate string. The decoder reads
// through an inverse table derived from the same alphabet at compile time. It first takes whole
// groups of four characters, then a slower loop finds the offending position or gathers the last
// short group.
constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalido = 0xFF;

// Fills the table with kInvalido first, so that bytes outside the alphabet are told apart from
// 'A', whose value is 0.
constexpr std::array<std::uint8_t, 256> tabla_inversa() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalido;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlfabeto[i])] = i;
  return t;
}
constexpr auto kInversa = tabla_inversa();

}  // namespace

namespace {

// Appends the Base64 text of `bytes` to `r`.
void anexar_base64(std::string& r, std::string_view bytes) {
  std::size_t o = r.size();
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  r.resize(o + (bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    r[o++] = kAlfabeto[v >> 18];
    r[o++] = kAlfabeto[(v >> 12) & 63];
    r[o++] = kAlfabeto[(v >> 6) & 63];
    r[o++] = kAlfabeto[v & 63];
  }
  if (n - i == 1) {
    // One byte fills two characters, the second ending in four zero bits: 'M' (0x4D) splits into
    // 19 and 16, giving "TQ==".
    const std::uint32_t v = p[i] << 16;
    r[o++] = kAlfabeto[v >> 18];
    r[o++] = kAlfabeto[(v >> 12) & 63];
    r[o++] = '=';
    r[o++] = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    r[o++] = kAlfabeto[v >> 18];
    r[o++] = kAlfabeto[(v >> 12) & 63];
    r[o++] = kAlfabeto[(v >> 6) & 63];
    r[o++] = '=';
  }
}

}  // namespace

std::string codificar_base64(std::string_view bytes) {
  std::string r;
  anexar_base64(r, bytes);
  return r;
}

Resultado<std::string> decodificar_base64(std::string_view t) {
  using detalle::rellenar;
  const std::size_t n = t.size();
  if (n % 4 != 0) return error(rellenar(textos::kBase64Longitud, n));
  std::size_t relleno = 0;
  // At most two '=' count as padding; one further left stays among the data and is reported by the
  // loop below.
  if (n >= 1 && t[n - 1] == '=') relleno = (n >= 2 && t[n - 2] == '=') ? 2 : 1;
  const std::size_t datos = n - relleno;
  // A remainder of 2 or 3 characters adds 1 or 2 bytes: 8 characters with two '=' leave 6, hence 3
  // + 1 = 4 bytes. A remainder of 1 cannot occur, as n is a multiple of 4 and the padding at most
  // 2.
  std::string r(datos / 4 * 3 + (datos % 4 ? datos % 4 - 1 : 0), '\0');
  std::size_t o = 0;
  std::uint32_t grupo = 0;
  int en_grupo = 0;
  // Whole groups four characters at a time; the first group holding a character outside the
  // alphabet is left to the loop below, which names its position.
  const auto* u = reinterpret_cast<const unsigned char*>(t.data());
  std::size_t i = 0;
  for (; i + 4 <= datos; i += 4) {
    const std::uint32_t a = kInversa[u[i]], b = kInversa[u[i + 1]], c = kInversa[u[i + 2]], d = kInversa[u[i + 3]];
    // Alphabet values stay below 64, so bit 7 is set just when one of the four is kInvalido.
    if ((a | b | c | d) & 0x80) break;
    const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
    r[o++] = static_cast<char>(v >> 16);
    r[o++] = static_cast<char>(v >> 8);
    r[o++] = static_cast<char>(v);
  }
  for (; i < datos; ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const std::uint8_t v = kInversa[c];
    if (v == kInvalido) {
      if (c == '=') return error(rellenar(textos::kBase64Relleno, i));
      return error(rellenar(textos::kBase64Caracter, i));
    }
    grupo = (grupo << 6) | v;
    if (++en_grupo == 4) {
      r[o++] = static_cast<char>(grupo >> 16);
      r[o++] = static_cast<char>(grupo >> 8);
      r[o++] = static_cast<char>(grupo);
      grupo = 0;
      en_grupo = 0;
    }
  }
  // A last group of 2 or 3 characters (before the padding) gives 1 or 2 bytes; the bits it
  // leaves over (4 or 2) must be zero: only the canonical encoding is accepted.
  if (en_grupo == 2) {
    // "TR==" fails here: 'R' is 17, whose low four bits are 0001, while "TQ==" gives the same byte
    // with zero bits.
    if (grupo & 0xF) return error(textos::kBase64Bits);
    r[o++] = static_cast<char>(grupo >> 4);
  } else if (en_grupo == 3) {
    if (grupo & 0x3) return error(textos::kBase64Bits);
    r[o++] = static_cast<char>(grupo >> 10);
    r[o++] = static_cast<char>(grupo >> 2);
  }
  return r;
}

std::string data_url(std::string_view mime, std::string_view bytes) {
  std::string r = "data:";
  r.reserve(5 + mime.size() + 8 + (bytes.size() + 2) / 3 * 4);
  r += mime;
  r += ";base64,";
  anexar_base64(r, bytes);
  return r;
}

}  // namespace quill::codec
