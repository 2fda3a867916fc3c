/*
 * Writes ordered value trees as JSON text with 32-bit decimals, and reads JSON text into a tree of
 * Nodo that remembers where its values stood. On reading, the library's parser pulls bytes through
 * a counting iterator and sends events to Constructor, which builds the tree and turns the byte
 * count into line and column. Campos then matches a node's children to a list of field names, and
 * the como_ functions check type and range, naming the field and its position on failure. Campos
 * holds pointers into the tree, so the tree must outlive it and stay unchanged meanwhile.
 */
#include "comun/registro_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "comun/json.hpp"
#include "comun/numeros.hpp"

namespace quill::registro {

// ---- Writing ---------------------------------------------------------------------------

std::string decimal_f32(float x) {
  if (!std::isfinite(x)) return "null";
  // FLT_MAX in plain notation has 39 digits.
  char buf[64];
  // Whole numbers in plain notation (100000.0, never 1e+05); the rest in the shortest form.
  const bool entero = std::trunc(x) == x;
  // The float overload gives the shortest digits that tell this float from its neighbours: 0.1f
  // becomes "0.1", where its value as a double would need "0.10000000149011612".
  auto [fin, ec] = entero ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed)
                          : std::to_chars(buf, buf + sizeof buf, x);
  (void)ec;
  std::string s(buf, fin);
  if (entero) s += ".0";
  return s;
}

// Unlike decimal_f32, whole numbers get no ".0" and may take an exponent: 1.0 gives "1" and
// 100000.0 gives "1e+05". The range error of como_f32 prints its value with this.
std::string decimal_f64(double x) {
  if (!std::isfinite(x)) return "null";
  // The longest results take 24 characters, as -2.2250738585072014e-308 does.
  char buf[32];
  auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, x);
  (void)ec;
  return std::string(buf, fin);
}

namespace {

// Printable ASCII other than the quote and the backslash: what every escaping leaves as it is.
bool sin_escapes(std::string_view s) {
  // Bytes from 0x80 up fail whichever way char is signed: as negatives they miss the lower bound,
  // as positives the upper one.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; });
}

// Invalid UTF-8 fails the plain test and so reaches dump, where the replace handler writes U+FFFD
// instead of throwing.
void escribir_texto(std::string& out, const std::string& s) {
  if (sin_escapes(s)) {  // keys and most values; a catalog holds tens of thousands
    out += '"';
    out += s;
    out += '"';
    return;
  }
  // Same escaping as the value-tree writer.
  out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void sangria(std::string& out, int nivel) { out.append(static_cast<std::size_t>(nivel) * 2, ' '); }

// `nivel` is the depth of `v` itself: its children are indented one level more, and its closing
// bracket returns to `nivel`. At level 1 the pretty form puts elements after 4 spaces and the
// bracket after 2. The opening bracket goes wherever the caller left off, so the caller does any
// indenting before it.
void escribir_nodo(std::string& out, const Ordenado& v, Forma forma, int nivel) {
  const bool bonita = forma == Forma::Bonita;
  switch (v.type()) {
    case Ordenado::value_t::null: out += "null"; break;
    case Ordenado::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Ordenado::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Ordenado::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Ordenado::value_t::number_float:
      // The tree stores floats as doubles; narrowing first brings back the short form, and a value
      // beyond the float range comes out as null.
      out += decimal_f32(static_cast<float>(v.get<double>()));
      break;
    case Ordenado::value_t::string: escribir_texto(out, v.get_ref<const std::string&>()); break;
    case Ordenado::value_t::array: {
      // Without this exit the pretty form would put a line break between the two brackets.
      if (v.empty()) { out += "[]"; break; }
      out += '[';
      bool primero = true;
      for (const auto& e : v) {
        if (!primero) out += ',';
        primero = false;
        if (bonita) { out += '\n'; sangria(out, nivel + 1); }
        escribir_nodo(out, e, forma, nivel + 1);
      }
      if (bonita) { out += '\n'; sangria(out, nivel); }
      out += ']';
      break;
    }
    case Ordenado::value_t::object: {
      if (v.empty()) { out += "{}"; break; }
      out += '{';
      bool primero = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!primero) out += ',';
        primero = false;
        if (bonita) { out += '\n'; sangria(out, nivel + 1); }
        escribir_texto(out, it.key());
        out += bonita ? ": " : ":";
        escribir_nodo(out, it.value(), forma, nivel + 1);
      }
      if (bonita) { out += '\n'; sangria(out, nivel); }
      out += '}';
      break;
    }
    // Binary and discarded values have no JSON form; null keeps the text parseable.
    default: out += "null"; break;
  }
}

}  // namespace

std::string escribir(const Ordenado& registro, Forma forma) {
  std::string out;
  out.reserve(256);
  escribir_nodo(out, registro, forma, 0);
  return out;
}

// Tells whether escribir would write null in place of some number. The test follows the same
// narrowing to float, so 1e39 counts although it is finite as a double. Containers are searched
// until the first hit.
bool tiene_no_finito(const Ordenado& v) {
  if (v.is_number_float()) return !std::isfinite(static_cast<float>(v.get<double>()));
  if (v.is_structured())
    for (const auto& e : v)
      if (tiene_no_finito(e)) return true;
  return false;
}

// ---- Reading ---------------------------------------------------------------------------

std::string Nodo::posicion() const {
  return "línea " + std::to_string(linea) + " columna " + std::to_string(columna);
}

namespace {

// Input iterator that counts the bytes the lexer has consumed.
struct IteradorContado {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p;
  // Kept outside the iterator because the parser works on its own copies: they all advance this
  // one count, which Constructor reads during the events.
  std::size_t* consumidos;
  reference operator*() const { return *p; }
  IteradorContado& operator++() {
    ++p;
    ++*consumidos;
    return *this;
  }
  IteradorContado operator++(int) {
    auto c = *this;
    ++*this;
    return c;
  }
  bool operator==(const IteradorContado& o) const { return p == o.p; }
  bool operator!=(const IteradorContado& o) const { return p != o.p; }
};

struct ProfundidadExcedida {};

// Builds the Nodo tree from parser events; a handler that returns false stops the parse. For
// {"a":[1]}, start_object fills raiz and pushes it, key stores "a", start_array adds that member
// and pushes it, the number becomes its element, and the two end events pop the stack. Repeated
// keys are kept as separate members, so a reader of the tree can still detect them.
class Constructor : public nlohmann::json_sax<nlohmann::json> {
 public:
  Constructor(std::string_view texto, const std::size_t* consumidos, int maximo)
      : texto_(texto), consumidos_(consumidos), maximo_(maximo) {}

  bool null() override { return valor(Nodo::Tipo::Nulo); }
  bool boolean(bool b) override {
    Nodo& n = nuevo(Nodo::Tipo::Booleano);
    n.booleano = b;
    return true;
  }
  // The parser sends integers written with a minus sign here and the others to number_unsigned.
  // `real` is filled in both, so a reader of floating values need not look at the integer kind.
  bool number_integer(std::int64_t x) override {
    Nodo& n = nuevo(Nodo::Tipo::Entero);
    n.entero = x;
    n.real = static_cast<double>(x);
    return true;
  }
  bool number_unsigned(std::uint64_t x) override {
    Nodo& n = nuevo(Nodo::Tipo::Natural);
    n.natural = x;
    // A value above INT64_MAX leaves 0 here, so `entero` must not be trusted for a Natural without
    // checking `natural`, which is exact.
    n.entero = x <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(x) : 0;
    n.real = static_cast<double>(x);
    return true;
  }
  bool number_float(double x, const std::string&) override {
    Nodo& n = nuevo(Nodo::Tipo::Real);
    n.real = x;
    return true;
  }
  bool string(std::string& s) override {
    Nodo& n = nuevo(Nodo::Tipo::Texto);
    n.texto = std::move(s);
    return true;
  }
  // JSON text produces no binary values; the handler exists because the interface requires it.
  bool binary(nlohmann::json::binary_t&) override { return valor(Nodo::Tipo::Nulo); }
  bool start_object(std::size_t) override { return abrir(Nodo::Tipo::Objeto); }
  // The key event comes before its value, so the name waits in clave_ until nuevo moves it into
  // the member.
  bool key(std::string& k) override {
    clave_ = std::move(k);
    return true;
  }
  bool end_object() override {
    pila_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return abrir(Nodo::Tipo::Arreglo); }
  bool end_array() override {
    pila_.pop_back();
    return true;
  }
  // Drops the library's bracketed identifier, leaving the description with its position.
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override {
    error_ = e.what();
    if (auto p = error_.find("] "); p != std::string::npos) error_.erase(0, p + 2);
    return false;
  }

  Nodo raiz;
  std::string error_;
  // Separates a stop for depth from a syntax error: both make the parse return false, but the
  // former leaves error_ empty.
  bool excedido = false;

 private:
  bool valor(Nodo::Tipo t) {
    nuevo(t);
    return true;
  }
  bool abrir(Nodo::Tipo t) {
    // The stack size is the number of containers already open. With a maximum of 2, "[[" passes
    // and a third bracket is refused; scalars do not count.
    if (static_cast<int>(pila_.size()) >= maximo_) {
      excedido = true;
      return false;
    }
    Nodo& n = nuevo(t);
    pila_.push_back(&n);
    return true;
  }
  // Adds a node where the parser now stands: the root when nothing is open, otherwise the last
  // child of the innermost container. The reference stays good only until that container gets
  // another child, so handlers fill the node at once.
  Nodo& nuevo(Nodo::Tipo t) {
    Nodo* n;
    if (pila_.empty()) {
      n = &raiz;
    } else if (pila_.back()->tipo == Nodo::Tipo::Objeto) {
      pila_.back()->miembros.emplace_back(std::move(clave_), Nodo{});
      n = &pila_.back()->miembros.back().second;
    } else {
      pila_.back()->elementos.emplace_back();
      n = &pila_.back()->elementos.back();
    }
    n->tipo = t;
    situar(*n);
    return *n;
  }
  // Line and column of the lexer's position (just past the token), advanced incrementally.
  void situar(Nodo& n) {
    // hecho_ remembers where the previous call stopped, so the text is scanned once in total, not
    // once per node. Columns count bytes, so a two-byte UTF-8 letter advances them by 2.
    const std::size_t hasta = std::min(*consumidos_, texto_.size());
    for (; hecho_ < hasta; ++hecho_) {
      if (texto_[hecho_] == '\n') {
        ++linea_;
        columna_ = 1;
      } else {
        ++columna_;
      }
    }
    n.linea = linea_;
    // columna_ is the column of the next byte, so one less is the last byte consumed: after
    // "[true" it is 6 and the node gets 5. Just after a line break it is 1, and the result stays
    // at 1 instead of 0.
    n.columna = columna_ > 1 ? columna_ - 1 : 1;
  }

  std::string_view texto_;
  const std::size_t* consumidos_;
  int maximo_;
  std::vector<Nodo*> pila_;  // vectors of members only grow at the back of the innermost open node
  std::string clave_;
  std::size_t hecho_ = 0;
  std::uint32_t linea_ = 1, columna_ = 1;
};

// Spanish noun phrases that fit into the error sentences. Entero and Natural share one, since the
// split by sign means nothing to whoever wrote the document.
const char* nombre_tipo(Nodo::Tipo t) {
  switch (t) {
    case Nodo::Tipo::Nulo: return "null";
    case Nodo::Tipo::Booleano: return "un booleano";
    case Nodo::Tipo::Entero:
    case Nodo::Tipo::Natural: return "un entero";
    case Nodo::Tipo::Real: return "un número";
    case Nodo::Tipo::Texto: return "un texto";
    case Nodo::Tipo::Arreglo: return "un arreglo";
    case Nodo::Tipo::Objeto: return "un objeto";
  }
  return "?";
}

// Gives, for example, "tipo inválido en `x`: un texto, se esperaba un número en la línea 2 columna
// 5".
Error tipo_invalido(const Nodo& n, std::string_view que, const char* esperado) {
  return error("tipo inválido en `" + std::string(que) + "`: " + nombre_tipo(n.tipo) +
               ", se esperaba " + esperado + " en la " + n.posicion());
}

}  // namespace

Resultado<Nodo> leer_documento(std::string_view texto, int profundidad_maxima) {
  // The library would skip this mark silently, so it has to be caught before parsing.
  if (texto.size() >= 3 && std::memcmp(texto.data(), "\xEF\xBB\xBF", 3) == 0)
    return error("marca de orden de bytes al inicio en la línea 1 columna 1");
  if (texto.find('\0') != std::string_view::npos) return error("byte NUL en el documento");
  std::size_t consumidos = 0;
  IteradorContado ini{texto.data(), &consumidos}, fin{texto.data() + texto.size(), &consumidos};
  // The tree is built in place: a parent's member vector can reallocate only while its last
  // child is being filled, which never happens under an open child (children close first).
  auto c = std::make_unique<Constructor>(texto, &consumidos, profundidad_maxima);
  bool ok = false;
  try {
    // The final true makes the parser reject anything but white space after the value.
    ok = nlohmann::json::sax_parse(ini, fin, c.get(), nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    // Syntax errors arrive through the parse_error handler; this catches what is thrown besides
    // them, such as a failed allocation.
    return error(e.what());
  }
  // Must come before the test of `ok`, which would report a depth stop as plain invalid JSON.
  if (c->excedido)
    return error("anidamiento demasiado profundo (más de " + std::to_string(profundidad_maxima) +
                 " niveles)");
  if (!ok) return error(c->error_.empty() ? "JSON inválido" : c->error_);
  return std::move(c->raiz);
}

// Accepts a record as an object, by name, or as an array, by position: with fields x and y,
// {"y":2,"x":1} and [1,2] give the same result. Names outside the list are ignored, and absent
// fields stay null here, leaving requerido to complain. `nodo` is kept by address.
Resultado<Campos> Campos::de(const Nodo& nodo, std::span<const std::string_view> campos,
                             std::string_view registro) {
  Campos r;
  r.nodo_ = &nodo;
  r.registro_ = std::string(registro);
  r.valores_.reserve(campos.size());
  for (auto c : campos) r.valores_.emplace_back(c, nullptr);
  if (nodo.tipo == Nodo::Tipo::Objeto) {
    for (const auto& [k, v] : nodo.miembros) {
      for (auto& [c, p] : r.valores_) {
        if (c != k) continue;
        // A pointer already set means the name came before. Only listed fields are checked; an
        // unknown name may repeat.
        if (p) return error("campo `" + k + "` repetido en " + r.registro_ + " en la " + v.posicion());
        p = &v;
      }
    }
  } else if (nodo.tipo == Nodo::Tipo::Arreglo) {
    // A longer array is refused, but a shorter one passes, its trailing fields counting as absent.
    if (nodo.elementos.size() > campos.size())
      return error("longitud inválida " + std::to_string(nodo.elementos.size()) + ", se esperaban " +
                   std::to_string(campos.size()) + " campos de " + r.registro_ + " en la " +
                   nodo.posicion());
    for (std::size_t i = 0; i < nodo.elementos.size(); ++i) r.valores_[i].second = &nodo.elementos[i];
  } else {
    return error("tipo inválido: " + std::string(nombre_tipo(nodo.tipo)) + ", se esperaba " +
                 r.registro_ + " en la " + nodo.posicion());
  }
  return r;
}

// Null means the field is absent or was not in the list given to `de`. A field written as JSON
// null is present and returns its node.
const Nodo* Campos::buscar(std::string_view campo) const {
  for (const auto& [c, p] : valores_)
    if (c == campo) return p;
  return nullptr;
}

// A missing field has no place of its own, so the error gives the position of the record.
Resultado<const Nodo*> Campos::requerido(std::string_view campo) const {
  if (const Nodo* n = buscar(campo)) return n;
  return error("falta el campo `" + std::string(campo) + "` en " + registro_ + " en la " +
               nodo_->posicion());
}

Resultado<float> como_f32(const Nodo& n, std::string_view que) {
  if (!n.es_numero()) return tipo_invalido(n, que, "un número");
  // Refuses numbers that would turn infinite: 1e39 gives an error, while 0.1 is rounded to the
  // nearest float.
  if (auto f = f32_comprobado(n.real)) return *f;
  return error("valor inválido en `" + std::string(que) + "`: " + decimal_f64(n.real) +
               ", se esperaba un número de 32 bits en la " + n.posicion());
}
Resultado<double> como_f64(const Nodo& n, std::string_view que) {
  if (!n.es_numero()) return tipo_invalido(n, que, "un número");
  // Integers are accepted too, rounded once they pass 2^53: 9007199254740993 reads as
  // 9007199254740992.
  return n.real;
}
Resultado<std::string> como_texto(const Nodo& n, std::string_view que) {
  if (n.tipo != Nodo::Tipo::Texto) return tipo_invalido(n, que, "un texto");
  return n.texto;
}
Resultado<bool> como_booleano(const Nodo& n, std::string_view que) {
  if (n.tipo != Nodo::Tipo::Booleano) return tipo_invalido(n, que, "un booleano");
  return n.booleano;
}
// Takes 5 but refuses -5 and also 5.0, which the parser delivers as Real.
Resultado<std::uint64_t> como_u64(const Nodo& n, std::string_view que) {
  if (n.tipo != Nodo::Tipo::Natural) return tipo_invalido(n, que, "un entero no negativo");
  return n.natural;
}
Resultado<std::int64_t> como_i64(const Nodo& n, std::string_view que) {
  if (n.tipo == Nodo::Tipo::Entero) return n.entero;
  // Tests `natural` because `entero` is 0 for the values that do not fit.
  if (n.tipo == Nodo::Tipo::Natural && n.natural <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(n.natural);
  return tipo_invalido(n, que, "un entero");
}

// Defines the getters for required fields: look the field up, pass on the error if it is absent,
// else convert. In **n the first star opens the Resultado and the second follows the node pointer.
#define QUILL_CAMPO(nombre, tipo, conv)                                   \
  Resultado<tipo> Campos::nombre(std::string_view campo) const {          \
    auto n = requerido(campo);                                            \
    if (!n) return Error{n.error()};                                      \
    return conv(**n, campo);                                              \
  }
QUILL_CAMPO(f32, float, como_f32)
QUILL_CAMPO(f64, double, como_f64)
QUILL_CAMPO(i64, std::int64_t, como_i64)
QUILL_CAMPO(u64, std::uint64_t, como_u64)
QUILL_CAMPO(booleano, bool, como_booleano)
QUILL_CAMPO(texto, std::string, como_texto)
#undef QUILL_CAMPO

Resultado<std::vector<float>> Campos::f32s(std::string_view campo, std::size_t n) const {
  auto nodo = requerido(campo);
  if (!nodo) return Error{nodo.error()};
  const Nodo& a = **nodo;
  if (a.tipo != Nodo::Tipo::Arreglo) return tipo_invalido(a, campo, "un arreglo");
  // The length must match exactly; there is no filling or cutting.
  if (a.elementos.size() != n)
    return error("longitud inválida " + std::to_string(a.elementos.size()) + " en `" +
                 std::string(campo) + "`, se esperaban " + std::to_string(n) + " en la " +
                 a.posicion());
  std::vector<float> r;
  r.reserve(n);
  for (const Nodo& e : a.elementos) {
    // The first bad element ends the reading; its error carries the field's name but the element's
    // own position.
    auto x = como_f32(e, campo);
    if (!x) return Error{x.error()};
    r.push_back(*x);
  }
  return r;
}

// The default stands in only for an absent field. A present one of the wrong type, JSON null
// included, is still an error, and the same holds for the two getters below.
Resultado<float> Campos::f32_o(std::string_view campo, float defecto) const {
  const Nodo* n = buscar(campo);
  return n ? como_f32(*n, campo) : Resultado<float>(defecto);
}
Resultado<bool> Campos::booleano_o(std::string_view campo, bool defecto) const {
  const Nodo* n = buscar(campo);
  return n ? como_booleano(*n, campo) : Resultado<bool>(defecto);
}
Resultado<std::string> Campos::texto_o(std::string_view campo, std::string defecto) const {
  const Nodo* n = buscar(campo);
  return n ? como_texto(*n, campo) : Resultado<std::string>(std::move(defecto));
}

nlohmann::json a_valor(const Nodo& n) {
  switch (n.tipo) {
    case Nodo::Tipo::Nulo: return nullptr;
    case Nodo::Tipo::Booleano: return n.booleano;
    case Nodo::Tipo::Entero: return n.entero;
    // Kept apart from Entero so that values up to 18446744073709551615 survive.
    case Nodo::Tipo::Natural: return n.natural;
    case Nodo::Tipo::Real: return n.real;
    case Nodo::Tipo::Texto: return n.texto;
    case Nodo::Tipo::Arreglo: {
      auto a = nlohmann::json::array();
      for (const Nodo& e : n.elementos) a.push_back(a_valor(e));
      return a;
    }
    case Nodo::Tipo::Objeto: {
      auto o = nlohmann::json::object();
      // Assignment lets the last of repeated keys win: {"b":1,"b":2} becomes {"b":2}. The
      // library's object also sorts its keys, so the document's order is lost here.
      for (const auto& [k, v] : n.miembros) o[k] = a_valor(v);
      return o;
    }
  }
  return nullptr;
}

}  // namespace quill::registro
