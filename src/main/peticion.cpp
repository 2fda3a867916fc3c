/*
 * Turns the fields of a JSON request into typed values, testing the JSON kind before each
 * conversion so that a wrong type does not throw. Lookups by key go through one helper; the path
 * readers build on the text reader and add the path check. Nothing is stored between calls, and
 * what is returned as a pointer or view still belongs to the request.
 */
#include "main/peticion.hpp"

#include "comun/rutas.hpp"

namespace quill::peticion {

namespace {
// Null means "not an object" or "no such key". A key holding JSON null gives a valid pointer, so
// callers still have to test the kind.
const Valor* campo(const Valor& p, std::string_view clave) {
  if (!p.is_object()) return nullptr;
  auto it = p.find(clave);
  return it == p.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> texto(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string_view texto_vista(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  if (!v || !v->is_string()) return {};
  return v->get_ref<const std::string&>();
}

// A present but empty string is kept: "" with the default "Estilo" gives "".
std::string texto_o(const Valor& p, std::string_view clave, std::string defecto) {
  auto t = texto(p, clave);
  return t ? std::move(*t) : std::move(defecto);
}

std::uint32_t pixeles(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  // Integers written without fraction or exponent parse as integer kinds; floats do not count.
  if (!v) return 0;
  // The cast keeps the low 32 bits, so 4294967297 becomes 1.
  if (v->is_number_unsigned()) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
  if (v->is_number_integer()) {
    const auto x = v->get<std::int64_t>();
    return x < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(x));
  }
  return 0;
}

std::optional<float> numero(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  if (!v || !v->is_number()) return std::nullopt;
  return static_cast<float>(v->get<double>());
}

// The unsigned test comes first because is_number_integer also holds for unsigned values, and one
// above the signed 64-bit maximum must not be read as signed. 3.0 is a float and gives nullopt.
std::optional<std::uint64_t> cuenta(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v->get<std::int64_t>());
  return std::nullopt;
}

// Nothing is converted: 1 or "true" gives nullopt, so the caller's default applies.
std::optional<bool> bandera(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// A key holding JSON null returns that null, not nullopt, so value_or does not replace it.
std::optional<Valor> valor(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  if (!v) return std::nullopt;
  return *v;
}

const Valor* lista(const Valor& p, std::string_view clave) {
  const Valor* v = campo(p, clave);
  return v && v->is_array() ? v : nullptr;
}

Resultado<std::string> ruta_o_vacia(const Valor& p, std::string_view clave) {
  std::string r = texto_o(p, clave);
  // Returning before the check is what lets an empty path through as "none".
  if (r.empty()) return r;
  if (auto e = comprobar_ruta(r); !e) return Error{e.error()};
  return r;
}

Resultado<std::string> ruta(const Valor& p, std::string_view clave) {
  auto r = ruta_o_vacia(p, clave);
  if (r && r->empty()) return error(std::string(textos_rutas::kRutaVacia));
  return r;
}

// Non-string elements are skipped, but an empty string is still checked. ["/a.jpg", 5, "/b.jpg"]
// gives two paths; adding ".." refuses all of them.
Resultado<std::vector<std::string>> rutas(const Valor& p, std::string_view clave) {
  std::vector<std::string> r;
  if (const Valor* l = lista(p, clave)) r = textos_de_arreglo(*l);
  for (const auto& e : r)
    if (auto c = comprobar_ruta(e); !c) return Error{c.error()};
  return r;
}

// Skipped elements leave no gap, so positions can shift: [1, null, 3] gives {1, 3}.
std::vector<float> numeros_a_vector(Valor::const_iterator desde, Valor::const_iterator hasta) {
  std::vector<float> r;
  for (auto it = desde; it != hasta; ++it)
    if (it->is_number()) r.push_back(static_cast<float>(it->get<double>()));
  return r;
}

std::vector<float> numeros_a_vector(const Valor& arreglo) {
  // Needed because iterating a JSON scalar visits the value itself, and iterating an object visits
  // its members' values.
  if (!arreglo.is_array()) return {};
  return numeros_a_vector(arreglo.begin(), arreglo.end());
}

std::vector<std::string> textos_de_arreglo(const Valor& arreglo) {
  std::vector<std::string> r;
  if (!arreglo.is_array()) return r;
  for (const auto& e : arreglo)
    if (e.is_string()) r.push_back(e.get<std::string>());
  return r;
}

}  // namespace quill::peticion
