#include "comun/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "comun/numeros.hpp"

namespace quill {

namespace {

struct ProfundidadExcedida {};

std::string sin_prefijo(const char* que) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> from "parse error".
  std::string s = que;
  if (auto p = s.find("] "); p != std::string::npos && s.rfind("[json.exception", 0) == 0)
    s.erase(0, p + 2);
  return s;
}

// The library's reader copies a string byte by byte into a growing buffer, so a data URL of
// tens of megabytes cost more than decoding its picture. Values of at least this many bytes of
// plain printable ASCII are lifted out of the text, read as a short stand-in and put back.
constexpr std::size_t kCadenaLarga = 64 * 1024;

struct Levantadas {
  std::string texto;                      // the document, each lifted value replaced by its stand-in
  std::vector<std::string_view> cadenas;  // the lifted values, by stand-in number
  std::string prefijo;                    // the start of every stand-in once read
};

bool es_espacio_json(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Walks the strings of `t` as the reader tokenises them; nullopt when none is long and plain
// (object keys stay). A stand-in reads as byte 1, a number drawn for this call, then its index:
// no text of the request can know it.
std::optional<Levantadas> levantar_cadenas_largas(std::string_view t) {
  std::optional<Levantadas> r;
  const std::size_t n = t.size();
  std::size_t i = 0, copiado = 0;
  std::string marca;
  while (i < n) {
    const void* q = std::memchr(t.data() + i, '"', n - i);
    if (!q) break;
    const std::size_t a = static_cast<std::size_t>(static_cast<const char*>(q) - t.data());
    std::size_t j = a + 1;
    bool llano = true;
    while (j < n && t[j] != '"') {
      const auto c = static_cast<unsigned char>(t[j]);
      if (c == '\\') {
        llano = false;
        j += 2;
        continue;
      }
      if (c < 0x20 || c >= 0x80) llano = false;
      ++j;
    }
    if (j >= n) break;  // unterminated: the reader reports it
    i = j + 1;
    if (!llano || j - a - 1 < kCadenaLarga) continue;
    std::size_t k = i;
    while (k < n && es_espacio_json(t[k])) ++k;
    if (k < n && t[k] == ':') continue;
    if (!r) {
      r.emplace();
      marca = std::to_string(std::random_device{}()) + "-" + std::to_string(std::random_device{}()) + ":";
      r->prefijo = "\x01" + marca;
      r->texto.reserve(n / 8);
    }
    r->texto.append(t.substr(copiado, a - copiado));
    r->texto += "\"\\u0001" + marca + std::to_string(r->cadenas.size()) + "\"";
    r->cadenas.push_back(t.substr(a + 1, j - a - 1));
    copiado = i;
  }
  if (r) r->texto.append(t.substr(copiado));
  return r;
}

void reponer_cadenas(Valor& v, const Levantadas& l) {
  if (v.is_structured()) {
    for (auto& e : v) reponer_cadenas(e, l);
    return;
  }
  if (!v.is_string()) return;
  auto& s = v.get_ref<std::string&>();
  if (s.size() <= l.prefijo.size() || s.compare(0, l.prefijo.size(), l.prefijo) != 0) return;
  std::size_t k = 0;
  const char* fin = s.data() + s.size();
  if (auto [p, ec] = std::from_chars(s.data() + l.prefijo.size(), fin, k); ec == std::errc{} && p == fin && k < l.cadenas.size())
    s.assign(l.cadenas[k]);
}

}  // namespace

Resultado<Valor> parsear_valor(std::string_view texto, int profundidad_maxima) {
  if (texto.size() >= 3 && std::memcmp(texto.data(), "\xEF\xBB\xBF", 3) == 0)
    return error("marca de orden de bytes al inicio en la línea 1 columna 1");
  try {
    auto cb = [profundidad_maxima](int profundidad, Valor::parse_event_t ev, Valor&) {
      if ((ev == Valor::parse_event_t::object_start || ev == Valor::parse_event_t::array_start) &&
          profundidad >= profundidad_maxima)
        throw ProfundidadExcedida{};
      return true;
    };
    auto leer = [&](std::string_view t) {
      return Valor::parse(t.begin(), t.end(), cb, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    };
    if (texto.size() >= kCadenaLarga && texto.find('\0') == std::string_view::npos) {
      if (auto l = levantar_cadenas_largas(texto)) {
        // A document the stand-ins make unreadable was unreadable as sent: the reader's own
        // text (and position) comes from reading it as sent, below.
        std::optional<Valor> v;
        try {
          v = leer(l->texto);
        } catch (const Valor::parse_error&) {
        }
        if (v) {
          reponer_cadenas(*v, *l);
          return std::move(*v);
        }
      }
    }
    Valor v = leer(texto);
    // The library's reader takes a NUL byte after the value for the end of the input.
    if (texto.find('\0') != std::string_view::npos) return error("byte NUL en el documento");
    return v;
  } catch (const ProfundidadExcedida&) {
    return error("anidamiento demasiado profundo (más de " + std::to_string(profundidad_maxima) +
                 " niveles)");
  } catch (const Valor::exception& e) {
    return error(sin_prefijo(e.what()));
  }
}

namespace {

// Plain printable ASCII needs no escaping: long texts such as data URLs are copied as they are.
bool texto_llano(const std::string& t) {
  for (unsigned char c : t)
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  return true;
}

}  // namespace

std::string decimal_f64(double x) {
  if (!std::isfinite(x)) return "null";
  // The shortest digits that read back as the same double, from the scientific form.
  char buf[40];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  (void)ec;
  std::string_view t(buf, static_cast<std::size_t>(fin - buf));
  std::string r;
  if (t.front() == '-') {
    r += '-';
    t.remove_prefix(1);
  }
  const std::size_t e_pos = t.find('e');
  std::string digitos(1, t[0]);
  if (e_pos > 1) digitos.append(t.substr(2, e_pos - 2));
  int exponente = 0;
  std::from_chars(t.data() + e_pos + 1 + (t[e_pos + 1] == '+'), t.data() + t.size(), exponente);
  // Laid out as the JSON library lays numbers out: plain from 1e-4 up to 1e15, ".0" on whole
  // numbers, else d.ddde+XX.
  const int k = static_cast<int>(digitos.size()), n = exponente + 1;
  constexpr int kMaxPlano = 15, kMinPlano = -4;
  if (k <= n && n <= kMaxPlano) {
    r += digitos;
    r.append(static_cast<std::size_t>(n - k), '0');
    r += ".0";
  } else if (0 < n && n <= kMaxPlano) {
    r += digitos.substr(0, static_cast<std::size_t>(n));
    r += '.';
    r += digitos.substr(static_cast<std::size_t>(n));
  } else if (kMinPlano < n && n <= 0) {
    r += "0.";
    r.append(static_cast<std::size_t>(-n), '0');
    r += digitos;
  } else {
    r += digitos[0];
    if (k > 1) {
      r += '.';
      r += digitos.substr(1);
    }
    r += 'e';
    r += exponente < 0 ? '-' : '+';
    const int a = exponente < 0 ? -exponente : exponente;
    if (a < 10) r += '0';
    r += std::to_string(a);
  }
  return r;
}

namespace {

// `bonito`: two spaces per level, "clave": valor, one member or element per line; empty
// objects and arrays stay {} and [].
void escribir(std::string& out, const Valor& v, bool bonito = false, int nivel = 0) {
  auto salto = [&](int n) {
    if (!bonito) return;
    out += '\n';
    out.append(static_cast<std::size_t>(2 * n), ' ');
  };
  switch (v.type()) {
    case Valor::value_t::object: {
      out += '{';
      bool primero = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!primero) out += ',';
        primero = false;
        salto(nivel + 1);
        if (texto_llano(it.key())) {
          out += '"';
          out += it.key();
          out += '"';
        } else {
          out += Valor(it.key()).dump(-1, ' ', false, Valor::error_handler_t::replace);
        }
        out += bonito ? ": " : ":";
        escribir(out, it.value(), bonito, nivel + 1);
      }
      if (!v.empty()) salto(nivel);
      out += '}';
      break;
    }
    case Valor::value_t::array: {
      out += '[';
      bool primero = true;
      for (const auto& e : v) {
        if (!primero) out += ',';
        primero = false;
        salto(nivel + 1);
        escribir(out, e, bonito, nivel + 1);
      }
      if (!v.empty()) salto(nivel);
      out += ']';
      break;
    }
    case Valor::value_t::string: {
      const auto& t = v.get_ref<const std::string&>();
      if (texto_llano(t)) {
        out += '"';
        out += t;
        out += '"';
      } else {
        out += v.dump(-1, ' ', false, Valor::error_handler_t::replace);
      }
      break;
    }
    case Valor::value_t::number_float: out += decimal_f64(v.get<double>()); break;
    default:
      // Other scalars keep the library's own forms.
      out += v.dump(-1, ' ', false, Valor::error_handler_t::replace);
  }
}

}  // namespace

std::string serializar_compacto(const Valor& v) {
  std::string out;
  out.reserve(128);
  escribir(out, v);
  return out;
}

std::string serializar_bonito(const Valor& v) {
  std::string out;
  escribir(out, v, true);
  return out;
}

std::optional<std::vector<float>> numeros_a_vector_comprobado(const Valor& arreglo) {
  std::vector<float> r;
  if (!arreglo.is_array()) return r;
  for (const auto& e : arreglo) {
    if (!e.is_number()) continue;
    const auto f = f32_comprobado(e.get<double>());
    if (!f) return std::nullopt;
    r.push_back(*f);
  }
  return r;
}

}  // namespace quill
