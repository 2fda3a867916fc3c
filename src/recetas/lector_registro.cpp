/*
 * Checks a parsed JSON node against the shape a record needs and gives back either typed values or
 * an error text. leer_campos maps an object's members, or an array's elements, to field indices as
 * pointers into the node; the other readers then turn those nodes into C++ values. Origen travels
 * with each read so that en can add a position for text and nothing for values. nodo_desde_valor
 * lets an already parsed value take the same route as text. The first problem met ends the read.
 */
#include "recetas/lector_registro.hpp"

#include "comun/numeros.hpp"
#include "comun/registro_json.hpp"

namespace quill::recetas {

using registro::Nodo;

std::string describir(const Nodo& n) {
  switch (n.tipo) {
    case Nodo::Tipo::Nulo: return "null";
    case Nodo::Tipo::Booleano: return n.booleano ? "boolean `true`" : "boolean `false`";
    case Nodo::Tipo::Entero: return "integer `" + std::to_string(n.entero) + "`";
    case Nodo::Tipo::Natural: return "integer `" + std::to_string(n.natural) + "`";
    case Nodo::Tipo::Real: {
      // A number that f32_comprobado accepts is shown with 32-bit digits, so a widened 0.1f reads
      // `0.1` and not `0.10000000149011612`; the rest keep their 64-bit digits.
      const auto f = f32_comprobado(n.real);
      return "floating point `" + (f ? registro::decimal_f32(*f) : registro::decimal_f64(n.real)) + "`";
    }
    // dump adds the quotes and escapes. The replace handler matters: the default one throws on
    // invalid UTF-8, and building an error message must not fail that way.
    case Nodo::Tipo::Texto: return "string " + nlohmann::json(n.texto).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Nodo::Tipo::Arreglo: return "sequence";
    case Nodo::Tipo::Objeto: return "map";
  }
  return "value";
}

std::string en(const Nodo& n, Origen o) {
  if (o == Origen::Valor) return {};
  return " at line " + std::to_string(n.linea) + " column " + std::to_string(n.columna);
}

Error tipo_invalido(const Nodo& n, std::string_view esperado, Origen o) {
  return error("invalid type: " + describir(n) + ", expected " + std::string(esperado) + en(n, o));
}

namespace {

// Needs more than `permitidos` elements, which both callers check first, because
// elementos[permitidos] is read. With four elements where three are allowed, text input points at
// the fourth, while a value gives "invalid length 4".
Error sobran_elementos(const Nodo& arreglo, std::size_t permitidos, Origen o) {
  if (o == Origen::Texto) return error("trailing characters" + en(arreglo.elementos[permitidos], o));
  return error("invalid length " + std::to_string(arreglo.elementos.size()) +
               ", expected fewer elements in array");
}

bool es_opcional(std::span<const std::size_t> opcionales, std::size_t i) {
  for (std::size_t k : opcionales)
    if (k == i) return true;
  return false;
}

}  // namespace

// The result points into `n` and owns nothing, so the node must outlive it. On success an entry is
// nullptr just for an absent field listed in `opcionales`; callers may dereference the others
// unchecked.
Resultado<CamposLeidos> leer_campos(const Nodo& n, std::span<const std::string_view> campos,
                                    std::string_view esperado, Origen o,
                                    std::span<const std::size_t> opcionales) {
  CamposLeidos r;
  r.v.assign(campos.size(), nullptr);
  if (n.tipo == Nodo::Tipo::Objeto) {
    for (const auto& [clave, valor] : n.miembros) {
      for (std::size_t i = 0; i < campos.size(); ++i) {
        if (campos[i] != clave) continue;
        // A filled slot means the key was already seen. A member holding JSON null fills its slot
        // too, so it counts as present and is refused later by the typed reader, even for an
        // optional field.
        if (r.v[i]) return error("duplicate field `" + clave + "`" + en(valor, o));
        r.v[i] = &valor;
        break;
      }
    }
    // Runs after all members are placed, so a duplicate is reported before a gap, and of several
    // gaps the first in `campos` order is named.
    for (std::size_t i = 0; i < campos.size(); ++i)
      if (!r.v[i] && !es_opcional(opcionales, i))
        return error("missing field `" + std::string(campos[i]) + "`" + en(n, o));
    return r;
  }
  if (n.tipo == Nodo::Tipo::Arreglo) {
    if (n.elementos.size() > campos.size()) return sobran_elementos(n, campos.size(), o);
    for (std::size_t i = 0; i < n.elementos.size(); ++i) r.v[i] = &n.elementos[i];
    for (std::size_t i = n.elementos.size(); i < campos.size(); ++i) {
      // An optional field may be left out only as the array's end.
      if (es_opcional(opcionales, i) && i == n.elementos.size()) continue;
      // With twelve fields and index 1 optional, a one-element array skips i = 1 and fails at i =
      // 2 with "invalid length 2"; an empty array fails at i = 0.
      return error("invalid length " + std::to_string(i) + ", expected " + std::string(esperado) +
                   " with " + std::to_string(campos.size()) + " elements" + en(n, o));
    }
    return r;
  }
  return tipo_invalido(n, esperado, o);
}

Resultado<float> leer_f32(const Nodo& n, Origen o) {
  if (!n.es_numero()) return tipo_invalido(n, "f32", o);
  // Reads `real` for integers as well, which is why nodo_desde_valor fills it for both integer
  // kinds.
  if (auto f = f32_comprobado(n.real)) return *f;
  return error("invalid value: " + describir(n) + ", expected f32" + en(n, o));
}

// With a maximum of 255, 256 is an "invalid value", while 3.5 or a string is an "invalid type".
Resultado<std::uint64_t> leer_natural(const Nodo& n, std::uint64_t maximo, std::string_view esperado, Origen o) {
  if (n.tipo == Nodo::Tipo::Natural && n.natural <= maximo) return n.natural;
  if (n.tipo == Nodo::Tipo::Natural || n.tipo == Nodo::Tipo::Entero)
    return error("invalid value: " + describir(n) + ", expected " + std::string(esperado) + en(n, o));
  return tipo_invalido(n, esperado, o);
}

Resultado<std::string> leer_texto(const Nodo& n, Origen o) {
  if (n.tipo != Nodo::Tipo::Texto) return tipo_invalido(n, "a string", o);
  return n.texto;
}

Resultado<bool> leer_bool(const Nodo& n, Origen o) {
  if (n.tipo != Nodo::Tipo::Booleano) return tipo_invalido(n, "a boolean", o);
  return n.booleano;
}

Resultado<std::vector<float>> leer_f32s(const Nodo& a, std::size_t n, Origen o) {
  const std::string esperado = "an array of length " + std::to_string(n);
  if (a.tipo != Nodo::Tipo::Arreglo) return tipo_invalido(a, esperado, o);
  // Both length checks come before any element is read, so success means exactly `n` floats;
  // arreglo in the recipe reader indexes the result relying on that.
  if (a.elementos.size() > n) return sobran_elementos(a, n, o);
  if (a.elementos.size() < n)
    return error("invalid length " + std::to_string(a.elementos.size()) + ", expected " + esperado + en(a, o));
  std::vector<float> r;
  r.reserve(n);
  for (const Nodo& e : a.elementos) {
    auto x = leer_f32(e, o);
    if (!x) return Error{x.error()};
    r.push_back(*x);
  }
  return r;
}

// Copies recursively, one call per nesting level, so the node does not depend on the value's
// lifetime. A json object holds each key once, so leer_campos cannot meet a duplicate on this
// route.
Nodo nodo_desde_valor(const nlohmann::json& v) {
  Nodo n;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: n.tipo = Nodo::Tipo::Nulo; break;
    case nlohmann::json::value_t::boolean:
      n.tipo = Nodo::Tipo::Booleano;
      n.booleano = v.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      n.tipo = Nodo::Tipo::Entero;
      n.entero = v.get<std::int64_t>();
      n.real = static_cast<double>(n.entero);
      break;
    case nlohmann::json::value_t::number_unsigned:
      n.tipo = Nodo::Tipo::Natural;
      n.natural = v.get<std::uint64_t>();
      n.real = static_cast<double>(n.natural);
      break;
    case nlohmann::json::value_t::number_float:
      n.tipo = Nodo::Tipo::Real;
      n.real = v.get<double>();
      break;
    case nlohmann::json::value_t::string:
      n.tipo = Nodo::Tipo::Texto;
      n.texto = v.get<std::string>();
      break;
    // Binary has no JSON text form; as a null node it is refused by the typed readers.
    case nlohmann::json::value_t::binary: n.tipo = Nodo::Tipo::Nulo; break;
    case nlohmann::json::value_t::array:
      n.tipo = Nodo::Tipo::Arreglo;
      n.elementos.reserve(v.size());
      for (const auto& e : v) n.elementos.push_back(nodo_desde_valor(e));
      break;
    case nlohmann::json::value_t::object:
      n.tipo = Nodo::Tipo::Objeto;
      n.miembros.reserve(v.size());
      for (auto it = v.begin(); it != v.end(); ++it) n.miembros.emplace_back(it.key(), nodo_desde_valor(it.value()));
      break;
  }
  return n;
}

}  // namespace quill::recetas
