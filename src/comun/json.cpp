#include "comun/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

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
    Valor v = Valor::parse(texto.begin(), texto.end(), cb, /*allow_exceptions=*/true,
                           /*ignore_comments=*/false);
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
