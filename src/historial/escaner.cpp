/*
 * Scans a history straight from its JSON text, without building a tree, into one EntradaEscaneada
 * per top-level key. escanear_historial runs an Escaner, whose cursor p_ is shared by all its
 * methods: documento reads the keys, entrada the fields of each entry, and campo sends `estado`
 * and `versiones` to saltar_valor, which validates them and gives back their raw span. A flag
 * beside each raw span is cleared when white space, an escape or a key out of order shows up
 * inside it. Failures in saltar_valor come back as a null pointer, which valor turns into the same
 * thrown Fallo as the others; the public function makes that an error result.
 */
#include "historial/escaner.hpp"

#include <array>
#include <charconv>
#include <algorithm>
#include <cstring>
#include <vector>

#include "comun/texto.hpp"

namespace quill::historial {

namespace {

// The position in this table is also the case number in campo, the bit in `vistos` and the place
// in an entry's array form, so the order cannot change alone.
constexpr std::string_view kCampos[] = {"ruta", "actualizado_seg", "estado", "versiones"};

// Thrown by fallar and caught in escanear_historial, so it does not leave this unit. Other
// exceptions, such as a failed allocation, are not caught there.
struct Fallo {
  std::string texto;
};

// Byte classes of the hot loops.
enum : unsigned char { kPlano = 1, kDigito = 2, kEspacio = 4 };
// Built at compile time so that each test is one table lookup. Control bytes other than white
// space, and bytes from 0x80 on, have no class, which makes the plain runs stop at them for a
// closer check.
constexpr std::array<unsigned char, 256> kClases = [] {
  std::array<unsigned char, 256> c{};
  for (int b = 0x20; b < 0x80; ++b)
    if (b != '"' && b != '\\') c[b] |= kPlano;  // a string byte that needs no attention
  for (int b = '0'; b <= '9'; ++b) c[b] |= kDigito;
  for (int b : {' ', '\t', '\n', '\r'}) c[b] |= kEspacio;
  return c;
}();


// Length of the valid UTF-8 sequence of a lead byte >= 0x80 at q, or 0.
inline std::size_t secuencia_utf8(const unsigned char* q, const unsigned char* fin) {
  const unsigned char c = q[0];
  std::size_t n;
  // Limits for the second byte, narrowed below for four lead bytes: E0 and F0 need a higher start
  // to exclude overlong forms, ED stops at 9F to exclude surrogates, and F4 stops at 8F to stay
  // within U+10FFFF. Leads C0 and C1 could only be overlong and match no case.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) { n = 3; lo = 0xA0; }
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 3;
  else if (c == 0xED) { n = 3; hi = 0x9F; }
  else if (c == 0xF0) { n = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) { n = 4; hi = 0x8F; }
  else return 0;
  // Must come before the continuation bytes are read, since a sequence may be cut off by the end
  // of the input.
  if (static_cast<std::size_t>(fin - q) < n) return 0;
  if (q[1] < lo || q[1] > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (q[k] < 0x80 || q[k] > 0xBF) return 0;
  return n;
}

// Four hex digits at q (q + 4 <= fin checked by the caller); -1 when invalid.
inline int u4_en(const unsigned char* q) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = valor_hex(q[i]);
    if (h < 0) return -1;
    // For "00e9" v goes 0, 0, 14 and then 14 × 16 + 9 = 233.
    v = v * 16 + h;
  }
  return v;
}

// The validating skip of one value, iterative, on local pointers (the hot path of reading a
// large history). On failure gives nullptr with `motivo` and `donde` set.
struct Salto {
  const char* motivo = nullptr;
  const unsigned char* donde = nullptr;
};

// A string starting at its opening quote; returns the byte after the closing quote.
inline const unsigned char* saltar_texto(const unsigned char* p, const unsigned char* fin, bool& canon, Salto& s) {
  ++p;
  for (;;) {
    while (p < fin && (kClases[*p] & kPlano)) ++p;
    if (p >= fin) { s = {"unterminated string", p}; return nullptr; }
    const unsigned char c = *p;
    if (c == '"') return p + 1;
    if (c < 0x20) { s = {"control character in string", p}; return nullptr; }
    if (c >= 0x80) {
      const std::size_t n = secuencia_utf8(p, fin);
      if (!n) { s = {"invalid UTF-8 in string", p}; return nullptr; }
      p += n;
      continue;
    }
    // Even a valid escape clears the flag, while UTF-8 bytes written as they are leave it alone.
    canon = false;  // an escape: the writer's form has none to copy blindly
    if (fin - p < 2) { s = {"unterminated string", p}; return nullptr; }
    const unsigned char e = p[1];
    if (e == 'u') {
      // Six bytes are the backslash, the u and four hex digits.
      if (fin - p < 6) { s = {"truncated \\u escape", p}; return nullptr; }
      const int cp = u4_en(p + 2);
      if (cp < 0) { s = {"invalid \\u escape", p}; return nullptr; }
      p += 6;
      // A low surrogate is accepted only right after a high one, where the branch below consumes
      // it; one met here stands alone.
      if (cp >= 0xDC00 && cp <= 0xDFFF) { s = {"unpaired surrogate", p}; return nullptr; }
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (fin - p < 6 || p[0] != '\\' || p[1] != 'u') { s = {"unpaired surrogate", p}; return nullptr; }
        const int bajo = u4_en(p + 2);
        // Invalid hex digits give -1, which is below 0xDC00 and so is refused here as well.
        if (bajo < 0xDC00 || bajo > 0xDFFF) { s = {"unpaired surrogate", p}; return nullptr; }
        p += 6;
      }
      continue;
    }
    switch (e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': p += 2; continue;
      default: s = {"invalid escape", p}; return nullptr;
    }
  }
}

inline const unsigned char* saltar_espacio(const unsigned char* p, const unsigned char* fin, bool& canon) {
  // At the end of the input this test is false, but nothing is then skipped either, so the flag is
  // left alone.
  if (p < fin && !(kClases[*p] & kEspacio)) return p;
  const unsigned char* ini = p;
  while (p < fin && (kClases[*p] & kEspacio)) ++p;
  if (p != ini) canon = false;
  return p;
}

inline const unsigned char* saltar_numero(const unsigned char* p, const unsigned char* fin, bool* entero, Salto& s) {
  const unsigned char* ini = p;
  bool es_entero = true;
  if (p < fin && *p == '-') ++p;
  // A leading zero stands alone: for "01" the scan stops after the 0 and the caller fails on the
  // 1, which is no separator or closer.
  if (p < fin && *p == '0') {
    ++p;
  } else {
    if (p >= fin || !(kClases[*p] & kDigito)) { s = {"invalid number", ini}; return nullptr; }
    while (p < fin && (kClases[*p] & kDigito)) ++p;
  }
  if (p < fin && *p == '.') {
    ++p;
    if (p >= fin || !(kClases[*p] & kDigito)) { s = {"invalid number", ini}; return nullptr; }
    while (p < fin && (kClases[*p] & kDigito)) ++p;
    es_entero = false;
  }
  if (p < fin && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < fin && (*p == '+' || *p == '-')) ++p;
    if (p >= fin || !(kClases[*p] & kDigito)) { s = {"invalid number", ini}; return nullptr; }
    while (p < fin && (kClases[*p] & kDigito)) ++p;
    es_entero = false;
  }
  // `entero` may be null when the caller does not need to know; it is written only on success.
  if (entero) *entero = es_entero;
  return p;
}

// One whole value at p (no leading white space); `abiertos` containers are already open
// around it. Clears `canon` when the value is not in the writer's form.
const unsigned char* saltar_valor(const unsigned char* p, const unsigned char* fin, int abiertos, int maximo,
                                  bool& canon, Salto& s) {
  struct Nivel {
    bool objeto;
    const unsigned char* previa;  // the previous key's raw bytes, for the order check
    std::size_t largo_previa;
  };
  // An explicit stack instead of recursion, so deep nesting in the input uses heap memory rather
  // than the call stack.
  std::vector<Nivel> pila;
  pila.reserve(16);
  for (;;) {
    // A value.
    if (p >= fin) { s = {"unexpected end of input", p}; return nullptr; }
    const unsigned char c = *p;
    bool abierto = false;
    if (c == '{' || c == '[') {
      // Checked before the bracket is consumed, so empty containers count too. With `maximo` 3 and
      // `abiertos` 2, "[1]" passes and "[[1]]" fails at its second bracket.
      if (abiertos + static_cast<int>(pila.size()) >= maximo) { s = {"recursion limit exceeded", p}; return nullptr; }
      const bool objeto = c == '{';
      ++p;
      p = saltar_espacio(p, fin, canon);
      // An empty container is never pushed; it counts as a finished value, like a number or a
      // string.
      if (p < fin && *p == (objeto ? '}' : ']')) {
        ++p;
      } else {
        pila.push_back({objeto, nullptr, 0});
        abierto = true;
      }
    } else if (c == '"') {
      if (!(p = saltar_texto(p, fin, canon, s))) return nullptr;
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view l = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (static_cast<std::size_t>(fin - p) < l.size() || std::memcmp(p, l.data(), l.size()) != 0) {
        s = {"invalid literal", p};
        return nullptr;
      }
      p += l.size();
    } else {
      // Bytes that start no other value end up here, so the closer in "[1,]" is reported as an
      // invalid number.
      if (!(p = saltar_numero(p, fin, nullptr, s))) return nullptr;
    }
    // After a value (or right after an opening bracket): a key, a separator or a closer.
    bool necesita_clave = abierto && pila.back().objeto;
    if (!abierto) {
      // One finished value can end several containers at once: in {"a":[1]} the 1 is followed by a
      // turn for the ], another for the }, and then the empty stack ends the scan.
      for (;;) {
        // Returns before looking at the next byte, so the caller's span ends exactly at the value
        // and white space after it does not clear the flag.
        if (pila.empty()) return p;
        p = saltar_espacio(p, fin, canon);
        if (p >= fin) { s = {"unexpected end of input", p}; return nullptr; }
        Nivel& n = pila.back();
        if (*p == ',') {
          ++p;
          // After a comma an object needs a key first, whereas an array goes straight on to its
          // next value.
          necesita_clave = n.objeto;
          break;
        }
        if (*p == (n.objeto ? '}' : ']')) {
          ++p;
          pila.pop_back();
          continue;
        }
        s = {"expected ',' or a closing bracket", p};
        return nullptr;
      }
    }
    p = saltar_espacio(p, fin, canon);
    if (necesita_clave) {
      if (p >= fin || *p != '"') { s = {"expected a key", p}; return nullptr; }
      const unsigned char* k = p + 1;
      if (!(p = saltar_texto(p, fin, canon, s))) return nullptr;
      // p is already past the closing quote, hence the 1 taken off.
      const std::size_t largo = static_cast<std::size_t>(p - 1 - k);
      Nivel& n = pila.back();
      if (n.previa) {
        // Raw bytes are enough here, because a key with an escape has already cleared the flag.
        // "ab" before "abc" is in order: the common two bytes match and the first is shorter.
        // "abc" before "ab", or a repeated key, is not.
        const int cmp = std::memcmp(n.previa, k, std::min(n.largo_previa, largo));
        if (cmp > 0 || (cmp == 0 && n.largo_previa >= largo)) canon = false;  // the writer sorts, no repeats
      }
      n.previa = k;
      n.largo_previa = largo;
      p = saltar_espacio(p, fin, canon);
      if (p >= fin || *p != ':') { s = {"expected ':'", p}; return nullptr; }
      ++p;
      p = saltar_espacio(p, fin, canon);
    }
  }
}

// Good for one document, since p_ is not reset. Its methods expect p_ at the first byte of what
// they read and leave it just past that.
class Escaner {
 public:
  Escaner(std::string_view t, int maximo) : t_(t), maximo_(maximo) {}

  std::vector<EntradaEscaneada> documento() {
    // A throwaway flag: the form of the outer object is not recorded, only that of the two raw
    // fields.
    bool nada = true;
    ws(nada);
    if (ver() != '{') fallar("the history must be an object");
    ++p_;
    std::vector<EntradaEscaneada> r;
    ws(nada);
    if (ver() == '}') {
      ++p_;
    } else {
      for (;;) {
        ws(nada);
        EntradaEscaneada e;
        e.clave = clave(nada);
        ws(nada);
        esperar(':');
        ws(nada);
        entrada(e);
        // Entries stay in document order and a repeated key is not merged, so it yields two
        // elements.
        r.push_back(std::move(e));
        ws(nada);
        // The next turn demands a quoted key, so a comma before the closing brace fails.
        if (ver() == ',') { ++p_; continue; }
        esperar('}');
        break;
      }
    }
    ws(nada);
    if (p_ != t_.size()) fallar("trailing characters");
    return r;
  }

 private:
  // The message reports p_, so callers must leave the cursor where the error should point.
  [[noreturn, gnu::cold, gnu::noinline]] void fallar(const std::string& que) {
    throw Fallo{que + " at byte " + std::to_string(p_)};
  }
  // The end of the input reads as a zero byte, which none of the callers accept, so they need no
  // separate bounds test before comparing.
  char ver() const { return p_ < t_.size() ? t_[p_] : '\0'; }
  [[gnu::always_inline]] void esperar(char c) {
    if (ver() != c) [[unlikely]] fallar(std::string("expected '") + c + "'");
    ++p_;
  }
  void ws(bool& canon) {
    // Without the unsigned cast, bytes from 0x80 on could compare as negative and miss this
    // shortcut.
    if (p_ < t_.size() && static_cast<unsigned char>(t_[p_]) > ' ') return;  // the common case
    const std::size_t ini = p_;
    while (p_ < t_.size() && (kClases[static_cast<unsigned char>(t_[p_])] & kEspacio)) ++p_;
    if (p_ != ini) canon = false;
  }

  unsigned u4() {
    if (p_ + 4 > t_.size()) fallar("truncated \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = valor_hex(static_cast<unsigned char>(t_[p_ + i]));
      if (h < 0) fallar("invalid \\u escape");
      v = v * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return v;
  }

  // A string token; `destino` receives the decoded text when given. The token's raw content
  // (without quotes) is returned.
  std::string_view texto(std::string* destino, bool& canon) {
    esperar('"');
    const std::size_t ini = p_;
    const auto* base = reinterpret_cast<const unsigned char*>(t_.data());
    const unsigned char* fin = base + t_.size();
    for (;;) {
      // Plain ASCII runs are the common case.
      const unsigned char* q = base + p_;
      while (q < fin && (kClases[*q] & kPlano)) ++q;
      // The whole run is appended at once; a null `destino` means the string is only validated.
      if (destino) destino->append(reinterpret_cast<const char*>(base + p_), static_cast<std::size_t>(q - (base + p_)));
      p_ = static_cast<std::size_t>(q - base);
      if (p_ >= t_.size()) fallar("unterminated string");
      const unsigned char c = *q;
      if (c == '"') break;
      if (c < 0x20) fallar("control character in string");
      if (c >= 0x80) {
        const std::size_t n = secuencia_utf8(q, fin);
        if (!n) fallar("invalid UTF-8 in string");
        if (destino) destino->append(reinterpret_cast<const char*>(q), n);
        p_ += n;
        continue;
      }
      canon = false;
      ++p_;
      // At the end of the input this reads a zero byte, which falls to the default case and fails.
      const char e = ver();
      ++p_;
      switch (e) {
        case '"': if (destino) *destino += '"'; break;
        case '\\': if (destino) *destino += '\\'; break;
        case '/': if (destino) *destino += '/'; break;
        case 'b': if (destino) *destino += '\b'; break;
        case 'f': if (destino) *destino += '\f'; break;
        case 'n': if (destino) *destino += '\n'; break;
        case 'r': if (destino) *destino += '\r'; break;
        case 't': if (destino) *destino += '\t'; break;
        case 'u': {
          unsigned cp = u4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (ver() != '\\' || p_ + 1 >= t_.size() || t_[p_ + 1] != 'u') fallar("unpaired surrogate");
            p_ += 2;
            const unsigned bajo = u4();
            if (bajo < 0xDC00 || bajo > 0xDFFF) fallar("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (bajo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fallar("unpaired surrogate");
          }
          if (destino) anadir_utf8(*destino, cp);
          break;
        }
        default: fallar("invalid escape");
      }
    }
    // p_ is still on the closing quote, which keeps it out of the view.
    const std::string_view crudo = t_.substr(ini, p_ - ini);
    ++p_;
    return crudo;
  }

  std::string clave(bool& canon) {
    std::string k;
    texto(&k, canon);
    return k;
  }

  void digitos() {
    if (p_ >= t_.size() || !(kClases[static_cast<unsigned char>(t_[p_])] & kDigito)) fallar("invalid number");
    while (p_ < t_.size() && (kClases[static_cast<unsigned char>(t_[p_])] & kDigito)) ++p_;
  }
  // Number grammar; true when it is an integer (no fraction or exponent).
  bool numero() {
    // Follows the same grammar as saltar_numero but fails through fallar, so a change to one
    // belongs in both.
    bool entero = true;
    if (ver() == '-') ++p_;
    if (ver() == '0') {
      ++p_;
    } else {
      digitos();
    }
    if (ver() == '.') {
      ++p_;
      digitos();
      entero = false;
    }
    if (ver() == 'e' || ver() == 'E') {
      ++p_;
      if (ver() == '+' || ver() == '-') ++p_;
      digitos();
      entero = false;
    }
    return entero;
  }


  // Any value, validated; `canon` cleared when it is not in the writer's form. `prof`
  // containers are already open around it.
  std::string_view valor(int prof, bool& canon) {
    const auto* base = reinterpret_cast<const unsigned char*>(t_.data());
    Salto salto;
    const unsigned char* fin = saltar_valor(base + p_, base + t_.size(), prof, maximo_, canon, salto);
    if (!fin) {
      // Moves the cursor to the spot saltar_valor reported, so the message names the exact byte
      // and not the start of the value.
      p_ = static_cast<std::size_t>(salto.donde - base);
      fallar(salto.motivo);
    }
    const std::size_t ini = p_;
    p_ = static_cast<std::size_t>(fin - base);
    return t_.substr(ini, p_ - ini);
  }

  std::uint64_t segundos(int prof) {
    const std::size_t ini = p_;
    if (ver() == '-') fallar("invalid value: negative `actualizado_seg`");
    bool nada = true;
    const char c = ver();
    if (c < '0' || c > '9') {
      // Validates the value first, so malformed text is reported as a syntax error and only a
      // well-formed value of another type gets the type message.
      valor(prof, nada);
      fallar("invalid type: `actualizado_seg` must be an integer");
    }
    // The test is on the spelling, so 5.0 and 1e3 are refused although their values are whole.
    if (!numero()) fallar("invalid type: `actualizado_seg` must be an integer");
    std::uint64_t v = 0;
    const auto [fin, ec] = std::from_chars(t_.data() + ini, t_.data() + p_, v);
    // 18446744073709551615 still fits; one more is out of range for from_chars and fails here.
    if (ec != std::errc() || fin != t_.data() + p_) fallar("invalid value: `actualizado_seg` beyond 64 bits");
    return v;
  }

  // One field of an entry, by position in kCampos.
  void campo(EntradaEscaneada& e, std::size_t i) {
    bool nada = true;
    switch (i) {
      case 0:
        if (ver() != '"') fallar("invalid type: `ruta` must be a string");
        texto(&e.ruta, nada);
        break;
      // The 2 counts the containers already open at this point: the history object and the entry.
      case 1: e.actualizado_seg = segundos(2); break;
      // valor only ever clears the flag it is given, so a true result depends on the value the
      // entry started with.
      case 2: e.estado = valor(2, e.estado_canonico); break;
      case 3: e.versiones = valor(2, e.versiones_canonico); break;
    }
  }

  void entrada(EntradaEscaneada& e) {
    bool nada = true;
    if (ver() == '[') {
      ++p_;
      // Exactly four elements: a shorter array fails at the missing comma and a longer one at the
      // closing bracket.
      for (std::size_t i = 0; i < 4; ++i) {
        ws(nada);
        campo(e, i);
        ws(nada);
        if (i < 3) esperar(',');
      }
      esperar(']');
      return;
    }
    if (ver() != '{') fallar("invalid type: an entry must be an object or an array");
    ++p_;
    // One bit per known field: after `ruta` and `estado` it is 0b0101, which catches repeats at
    // once and gaps at the end.
    unsigned vistos = 0;
    ws(nada);
    if (ver() == '}') {
      ++p_;
    } else {
      for (;;) {
        ws(nada);
        // The key is compared in decoded form, so a field name spelled with escapes still matches.
        const std::string k = clave(nada);
        ws(nada);
        esperar(':');
        ws(nada);
        std::size_t i = 0;
        while (i < 4 && kCampos[i] != k) ++i;
        if (i < 4) {
          if (vistos & (1u << i)) fallar("duplicate field `" + k + "`");
          vistos |= 1u << i;
          campo(e, i);
        } else {
          // An unknown field is validated and dropped; repeats of it are not refused.
          valor(2, nada);
        }
        ws(nada);
        if (ver() == ',') { ++p_; continue; }
        esperar('}');
        break;
      }
    }
    // Runs for the empty object too, which therefore fails naming `ruta`, the first in table
    // order.
    for (std::size_t i = 0; i < 4; ++i)
      if (!(vistos & (1u << i))) fallar("missing field `" + std::string(kCampos[i]) + "`");
  }

  std::string_view t_;
  int maximo_;
  std::size_t p_ = 0;
};

}  // namespace

Resultado<std::vector<EntradaEscaneada>> escanear_historial(std::string_view texto, int profundidad_maxima) {
  // A byte-order mark would otherwise fail as a missing object; this gives it a message of its
  // own.
  if (texto.size() >= 3 && std::memcmp(texto.data(), "\xEF\xBB\xBF", 3) == 0)
    return error("byte-order mark at byte 0");
  // Bytes outside ASCII are valid only inside strings, where the scanner checks them.
  try {
    return Escaner(texto, profundidad_maxima).documento();
  } catch (const Fallo& f) {
    return error(f.texto);
  }
}

}  // namespace quill::historial
