/*
 * Converts a style between its struct, its JSON file text and a value tree. Reading parses the
 * text into nodes, picks the fields by position from a fixed name list, and converts them one at a
 * time, stopping at the first error. Writing refuses non-finite recipes, then builds an ordered
 * record and prints it indented. The recipe part is delegated to the `recetas` functions in each
 * direction, and the exposure mode travels as its name.
 */
#include "estilos/estilo.hpp"

#include "comun/registro_json.hpp"
#include "comun/texto.hpp"
#include "recetas/lector_registro.hpp"
#include "recetas/textos.hpp"

namespace quill::estilos {

using recetas::CamposLeidos;
using recetas::Origen;
using registro::Nodo;
using registro::Ordenado;

namespace {

// The order matters: estilo_desde_json reads fields by index, from c[0] for "schema" to c[6] for
// "receta". Moving a name here means changing the index there.
constexpr std::string_view kCamposEstilo[] = {"schema",          "nombre",
                                              "categoria",       "modo_exposicion",
                                              "adaptacion_iso_parametrica", "modulos",
                                              "receta"};
// The order must match the members of ModulosEstilo, which leer_modulos_estilo fills by position.
constexpr std::string_view kCamposModulos[] = {"balance_blancos", "exposicion_luz", "saturacion_oklch",
                                               "atmosfera_aura"};

struct Modo {
  std::string_view nombre;
  ModoExposicion modo;
};
// These names must stay equal to those nombre_modo returns, or a written style can't be read back.
constexpr Modo kModos[] = {{"Relativo", ModoExposicion::Relativo}, {"Absoluto", ModoExposicion::Absoluto}};

// The match is exact, including case. `n` serves only to place the error in the document.
Resultado<ModoExposicion> modo_por_nombre(const std::string& s, const Nodo& n) {
  for (const Modo& m : kModos)
    if (m.nombre == s) return m.modo;
  return error("unknown variant `" + s + "`, expected `Relativo` or `Absoluto`" + recetas::en(n, Origen::Texto));
}

// "Relativo", or {"Relativo": null}.
Resultado<ModoExposicion> leer_modo_exposicion(const Nodo& n) {
  if (n.tipo == Nodo::Tipo::Texto) return modo_por_nombre(n.texto, n);
  // The object form needs exactly one member, with the mode as its key. {"Absoluto": null} is
  // accepted, {"Absoluto": 1} is a type error, and an empty object or one with two members falls
  // through to the last error.
  if (n.tipo == Nodo::Tipo::Objeto && n.miembros.size() == 1) {
    const auto& [clave, valor] = n.miembros.front();
    if (valor.tipo != Nodo::Tipo::Nulo) return recetas::tipo_invalido(valor, "unit variant", Origen::Texto);
    return modo_por_nombre(clave, n);
  }
  return recetas::tipo_invalido(n, "variant identifier", Origen::Texto);
}

Resultado<ModulosEstilo> leer_modulos_estilo(const Nodo& n) {
  auto c = recetas::leer_campos(n, kCamposModulos, "struct ModulosEstilo", Origen::Texto);
  if (!c) return Error{c.error()};
  bool v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto b = recetas::leer_bool(*(*c)[i], Origen::Texto);
    if (!b) return Error{b.error()};
    v[i] = *b;
  }
  return ModulosEstilo{v[0], v[1], v[2], v[3]};
}


}  // namespace

std::string_view nombre_modo(ModoExposicion m) {
  // Whatever is not Absoluto is named "Relativo".
  return m == ModoExposicion::Absoluto ? "Absoluto" : "Relativo";
}

// Only the name, category and recipe are set; the other members keep the defaults of
// EstiloRevelado, and guardar_estilo then overrides the mode and the ISO flag.
EstiloRevelado estilo_desde_receta(std::string nombre, std::string categoria, recetas::RecetaRevelado r) {
  EstiloRevelado e;
  e.nombre = std::move(nombre);
  e.categoria = std::move(categoria);
  e.receta = std::move(r);
  return e;
}

Resultado<EstiloRevelado> estilo_desde_json(std::string_view bytes) {
  // The parser's nesting limit is replaced by the one for recipes, since a style contains a whole
  // recipe.
  auto doc = registro::leer_documento(bytes, recetas::kProfundidadRecetas);
  if (!doc) return Error{doc.error()};
  auto campos = recetas::leer_campos(*doc, kCamposEstilo, "struct EstiloRevelado", Origen::Texto);
  if (!campos) return Error{campos.error()};
  const CamposLeidos& c = *campos;
  EstiloRevelado e;
  // Fields are converted in list order, so with several bad ones the first in kCamposEstilo is
  // reported, whatever their order in the text.
  auto schema = recetas::leer_texto(*c[0], Origen::Texto);
  if (!schema) return Error{schema.error()};
  auto nombre = recetas::leer_texto(*c[1], Origen::Texto);
  if (!nombre) return Error{nombre.error()};
  auto categoria = recetas::leer_texto(*c[2], Origen::Texto);
  if (!categoria) return Error{categoria.error()};
  auto modo = leer_modo_exposicion(*c[3]);
  if (!modo) return Error{modo.error()};
  auto iso = recetas::leer_bool(*c[4], Origen::Texto);
  if (!iso) return Error{iso.error()};
  auto modulos = leer_modulos_estilo(*c[5]);
  if (!modulos) return Error{modulos.error()};
  auto receta = recetas::leer_receta(*c[6], true);
  if (!receta) return Error{receta.error()};
  // The struct is filled only once every field has converted; the moves empty the temporaries,
  // which aren't used again.
  e.schema = std::move(*schema);
  e.nombre = std::move(*nombre);
  e.categoria = std::move(*categoria);
  e.modo_exposicion = *modo;
  e.adaptacion_iso_parametrica = *iso;
  e.modulos = *modulos;
  e.receta = std::move(*receta);
  return e;
}

Resultado<std::string> escribir_estilo_legible(const EstiloRevelado& e) {
  // The record writer prints NaN and infinity as null, which would not read back as a number, so
  // such a recipe is refused before anything is built.
  if (!recetas::receta_finita(e.receta)) return error(std::string(recetas::textos::kNoSerializable));
  Ordenado m = Ordenado::object();
  m["balance_blancos"] = e.modulos.balance_blancos;
  m["exposicion_luz"] = e.modulos.exposicion_luz;
  m["saturacion_oklch"] = e.modulos.saturacion_oklch;
  m["atmosfera_aura"] = e.modulos.atmosfera_aura;
  // Keys are printed in insertion order, so the sequence of these assignments is the layout of the
  // file.
  Ordenado o = Ordenado::object();
  o["schema"] = e.schema;
  o["nombre"] = e.nombre;
  o["categoria"] = e.categoria;
  o["modo_exposicion"] = std::string(nombre_modo(e.modo_exposicion));
  o["adaptacion_iso_parametrica"] = e.adaptacion_iso_parametrica;
  o["modulos"] = std::move(m);
  o["receta"] = recetas::receta_a_registro(e.receta);
  return registro::escribir(o, registro::Forma::Bonita);
}

// Letters with accents survive, other symbols don't: "Cálido 50%" becomes "Cálido_50_" plus the
// extension. Path separators also turn into "_", so the result is a single file name.
std::string nombre_archivo_estilo(std::string_view nombre) {
  std::string r = solo_letras_digitos_guion(nombre);
  r += '.';
  r += kExtensionEstilo;
  return r;
}

// Carries the same keys as the file form, but as a value tree, with the recipe converted by
// receta_a_valor instead of receta_a_registro.
Valor estilo_a_valor(const EstiloRevelado& e) {
  return Valor{{"schema", e.schema},
               {"nombre", e.nombre},
               {"categoria", e.categoria},
               {"modo_exposicion", std::string(nombre_modo(e.modo_exposicion))},
               {"adaptacion_iso_parametrica", e.adaptacion_iso_parametrica},
               {"modulos",
                {{"balance_blancos", e.modulos.balance_blancos},
                 {"exposicion_luz", e.modulos.exposicion_luz},
                 {"saturacion_oklch", e.modulos.saturacion_oklch},
                 {"atmosfera_aura", e.modulos.atmosfera_aura}}},
               {"receta", recetas::receta_a_valor(e.receta)}};
}

Valor estilos_a_valor(const std::vector<EstiloRevelado>& lista) {
  // Created explicitly as an array, so an empty list still gives an array. Order follows `lista`.
  Valor a = Valor::array();
  for (const auto& e : lista) a.push_back(estilo_a_valor(e));
  return a;
}

}  // namespace quill::estilos
