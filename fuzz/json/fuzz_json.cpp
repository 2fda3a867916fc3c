// Fuzz target for the two JSON readers of src/comun: the value-tree reader and the record
// reader with positions must agree on every input (same nesting limit), the compact writer
// must read back, and the record field readers must answer every node without failing hard.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "comun/registro_json.hpp"

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

constexpr int kProfundidad = 64;

using quill::registro::Nodo;

// Every node's position lies inside the text.
void revisar_posiciones(const Nodo& n, std::uint32_t lineas) {
  exigir(n.linea >= 1 && n.linea <= lineas && n.columna >= 1);
  for (const auto& e : n.elementos) revisar_posiciones(e, lineas);
  for (const auto& [k, v] : n.miembros) revisar_posiciones(v, lineas);
}

constexpr std::array<std::string_view, 5> kCampos{"a", "b", "c", "d", "e"};

// Each reader of each field either gives a value or an error text; never throws or crashes.
void leer_campos(const Nodo& n) {
  using quill::registro::Campos;
  auto c = Campos::de(n, kCampos, "registro");
  const bool compuesto = n.tipo == Nodo::Tipo::Objeto || n.tipo == Nodo::Tipo::Arreglo;
  if (!compuesto) exigir(!c && !c.error().empty());
  if (!c) return;
  for (std::size_t i = 0; i < kCampos.size(); ++i) {
    const std::string_view f = kCampos[i];
    const Nodo* p = c->buscar(f);
    if (n.tipo == Nodo::Tipo::Arreglo) exigir(p == (i < n.elementos.size() ? &n.elementos[i] : nullptr));
    auto r = c->requerido(f);
    exigir(bool(r) == (p != nullptr));
    if (!r) exigir(!r.error().empty());
    auto f32 = c->f32(f);
    auto f64 = c->f64(f);
    auto i64 = c->i64(f);
    auto u64 = c->u64(f);
    auto b = c->booleano(f);
    auto t = c->texto(f);
    auto v = c->f32s(f, 3);
    (void)c->f32_o(f, 1.0f);
    (void)c->booleano_o(f, true);
    (void)c->texto_o(f, "x");
    if (p) {
      exigir(bool(f64) == p->es_numero());
      exigir(bool(b) == (p->tipo == Nodo::Tipo::Booleano));
      exigir(bool(t) == (p->tipo == Nodo::Tipo::Texto));
      if (u64) exigir(p->tipo == Nodo::Tipo::Natural || p->tipo == Nodo::Tipo::Entero);
      if (i64 && p->tipo == Nodo::Tipo::Entero) exigir(*i64 == p->entero);
      if (v) exigir(v->size() == 3 && p->tipo == Nodo::Tipo::Arreglo);
      (void)f32;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);

  auto valor = quill::parsear_valor(texto, kProfundidad);
  auto doc = quill::registro::leer_documento(texto, kProfundidad);
  exigir(bool(valor) == bool(doc));
  if (!valor) {
    exigir(!valor.error().empty() && !doc.error().empty());
    return 0;
  }

  // Same tree from both readers (repeated keys: the last wins in both).
  exigir(quill::registro::a_valor(*doc) == *valor);
  const auto lineas = static_cast<std::uint32_t>(1 + std::count(texto.begin(), texto.end(), '\n'));
  revisar_posiciones(*doc, lineas);
  exigir(!doc->posicion().empty());
  leer_campos(*doc);
  for (const auto& e : doc->elementos) leer_campos(e);
  for (const auto& [k, v] : doc->miembros) leer_campos(v);

  // The compact writer's text reads back to a tree that writes the same text (non-finite
  // numbers become null on the first write, so the comparison is text against text).
  const std::string compacto = quill::serializar_compacto(*valor);
  auto otra = quill::parsear_valor(compacto, kProfundidad + 1);
  exigir(bool(otra));
  exigir(quill::serializar_compacto(*otra) == compacto);
  return 0;
}
