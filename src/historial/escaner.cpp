#include "historial/escaner.hpp"

#include <charconv>
#include <cstring>


namespace quill::historial {

namespace {

constexpr std::string_view kCampos[] = {"ruta", "actualizado_seg", "estado", "versiones"};

struct Fallo {
  std::string texto;
};

class Escaner {
 public:
  Escaner(std::string_view t, int maximo) : t_(t), maximo_(maximo) {}

  std::vector<EntradaEscaneada> documento() {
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
        r.push_back(std::move(e));
        ws(nada);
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
  [[noreturn]] void fallar(const std::string& que) {
    throw Fallo{que + " at byte " + std::to_string(p_)};
  }
  char ver() const { return p_ < t_.size() ? t_[p_] : '\0'; }
  void esperar(char c) {
    if (ver() != c) [[unlikely]] fallar(std::string("expected '") + c + "'");
    ++p_;
  }
  void ws(bool& canon) {
    if (p_ < t_.size() && static_cast<unsigned char>(t_[p_]) > ' ') return;  // the common case
    const std::size_t ini = p_;
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    if (p_ != ini) canon = false;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  unsigned u4() {
    if (p_ + 4 > t_.size()) fallar("truncated \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(t_[p_ + i]);
      if (h < 0) fallar("invalid \\u escape");
      v = v * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return v;
  }
  static void utf8(std::string& s, unsigned c) {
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

  // Length of the valid UTF-8 sequence of a lead byte >= 0x80 at q, or 0.
  static std::size_t secuencia_utf8(const unsigned char* q, const unsigned char* fin) {
    const unsigned char c = q[0];
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) { n = 3; lo = 0xA0; }
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) n = 3;
    else if (c == 0xED) { n = 3; hi = 0x9F; }
    else if (c == 0xF0) { n = 4; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) { n = 4; hi = 0x8F; }
    else return 0;
    if (static_cast<std::size_t>(fin - q) < n) return 0;
    if (q[1] < lo || q[1] > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
      if (q[k] < 0x80 || q[k] > 0xBF) return 0;
    return n;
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
      while (q < fin && *q >= 0x20 && *q < 0x80 && *q != '"' && *q != '\\') ++q;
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
          if (destino) utf8(*destino, cp);
          break;
        }
        default: fallar("invalid escape");
      }
    }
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
    if (p_ >= t_.size() || t_[p_] < '0' || t_[p_] > '9') fallar("invalid number");
    while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
  }
  // Number grammar; true when it is an integer (no fraction or exponent).
  bool numero() {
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

  void literal(std::string_view l) {
    if (t_.substr(p_, l.size()) != l) fallar("invalid literal");
    p_ += l.size();
  }

  // Any value, validated; `canon` cleared when it is not in the writer's form.
  std::string_view valor(int prof, bool& canon) {
    const std::size_t ini = p_;
    switch (ver()) {
      case '{': {
        if (prof >= maximo_) fallar("recursion limit exceeded");
        ++p_;
        ws(canon);
        if (ver() == '}') { ++p_; break; }
        std::string_view previa;
        bool primera = true;
        for (;;) {
          ws(canon);
          const std::string_view k = texto(nullptr, canon);
          if (!primera && !(previa < k)) canon = false;  // the writer sorts keys, no repeats
          previa = k;
          primera = false;
          ws(canon);
          esperar(':');
          ws(canon);
          valor(prof + 1, canon);
          ws(canon);
          if (ver() == ',') { ++p_; continue; }
          esperar('}');
          break;
        }
        break;
      }
      case '[': {
        if (prof >= maximo_) fallar("recursion limit exceeded");
        ++p_;
        ws(canon);
        if (ver() == ']') { ++p_; break; }
        for (;;) {
          ws(canon);
          valor(prof + 1, canon);
          ws(canon);
          if (ver() == ',') { ++p_; continue; }
          esperar(']');
          break;
        }
        break;
      }
      case '"': texto(nullptr, canon); break;
      case 't': literal("true"); break;
      case 'f': literal("false"); break;
      case 'n': literal("null"); break;
      default: numero(); break;
    }
    return t_.substr(ini, p_ - ini);
  }

  std::uint64_t segundos(int prof) {
    const std::size_t ini = p_;
    if (ver() == '-') fallar("invalid value: negative `actualizado_seg`");
    bool nada = true;
    const char c = ver();
    if (c < '0' || c > '9') {
      valor(prof, nada);
      fallar("invalid type: `actualizado_seg` must be an integer");
    }
    if (!numero()) fallar("invalid type: `actualizado_seg` must be an integer");
    std::uint64_t v = 0;
    const auto [fin, ec] = std::from_chars(t_.data() + ini, t_.data() + p_, v);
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
      case 1: e.actualizado_seg = segundos(2); break;
      case 2: e.estado = valor(2, e.estado_canonico); break;
      case 3: e.versiones = valor(2, e.versiones_canonico); break;
    }
  }

  void entrada(EntradaEscaneada& e) {
    bool nada = true;
    if (ver() == '[') {
      ++p_;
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
    unsigned vistos = 0;
    ws(nada);
    if (ver() == '}') {
      ++p_;
    } else {
      for (;;) {
        ws(nada);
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
          valor(2, nada);
        }
        ws(nada);
        if (ver() == ',') { ++p_; continue; }
        esperar('}');
        break;
      }
    }
    for (std::size_t i = 0; i < 4; ++i)
      if (!(vistos & (1u << i))) fallar("missing field `" + std::string(kCampos[i]) + "`");
  }

  std::string_view t_;
  int maximo_;
  std::size_t p_ = 0;
};

}  // namespace

Resultado<std::vector<EntradaEscaneada>> escanear_historial(std::string_view texto, int profundidad_maxima) {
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
