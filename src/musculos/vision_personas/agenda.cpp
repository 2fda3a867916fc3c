/*
 * Converts the people agenda between its JSON text and the in-memory records, and builds the value
 * tree used in replies. Reading parses the whole text first, then checks the top-level fields and
 * passes each array element to a person reader; the first error stops everything, so the caller
 * gets a complete agenda or none. Writing builds an ordered tree, refuses it if a number is not
 * finite, and only then produces text. The functions share no mutable state.
 */
#include "musculos/vision_personas/agenda.hpp"

#include <cmath>
#include <limits>

#include "comun/registro_json.hpp"
#include "musculos/vision_personas/textos.hpp"

namespace quill::vision {

using registro::Campos;
using registro::Nodo;
using registro::Ordenado;

namespace {

constexpr std::string_view kCamposAgenda[] = {"schema", "personas"};
// The order matters: leer_persona reads the first four names by index into its text fields, so
// moving one would fill the wrong member.
constexpr std::string_view kCamposPersona[] = {"id",        "nombre", "apodo",   "contacto",
                                               "centroide", "fotos",  "muestras"};

Error valor_invalido(const Nodo& n, std::string_view campo, std::string_view esperado) {
  return error("valor inválido en `" + std::string(campo) + "`, se esperaba " + std::string(esperado) +
               " en la " + n.posicion());
}

// The result points into the parsed document and owns nothing, so it may be used only while that
// document is alive.
Resultado<const Nodo*> arreglo(const Campos& c, std::string_view campo) {
  auto n = c.requerido(campo);
  if (!n) return Error{n.error()};
  if ((*n)->tipo != Nodo::Tipo::Arreglo) return valor_invalido(**n, campo, "un arreglo");
  return *n;
}

Resultado<std::vector<float>> leer_centroide(const Campos& c) {
  auto a = arreglo(c, "centroide");
  if (!a) return Error{a.error()};
  std::vector<float> r;
  r.reserve((*a)->elementos.size());
  for (const Nodo& e : (*a)->elementos) {
    auto f = registro::como_f32(e, "centroide");  // refuses values beyond the float range
    if (!f) return Error{f.error()};
    r.push_back(*f);
  }
  return r;
}

Resultado<std::vector<std::string>> leer_fotos(const Campos& c) {
  auto a = arreglo(c, "fotos");
  if (!a) return Error{a.error()};
  std::vector<std::string> r;
  for (const Nodo& e : (*a)->elementos) {
    auto t = registro::como_texto(e, "fotos");
    if (!t) return Error{t.error()};
    r.push_back(std::move(*t));
  }
  return r;
}

Resultado<PersonaAgendada> leer_persona(const Nodo& n) {
  auto c = Campos::de(n, kCamposPersona, "struct PersonaAgendada");
  if (!c) return Error{c.error()};
  PersonaAgendada p;
  // Parallel to the first four entries of kCamposPersona: index 2 reads "apodo" into p.apodo.
  std::string* textos[] = {&p.id, &p.nombre, &p.apodo, &p.contacto};
  for (std::size_t i = 0; i < 4; ++i) {
    auto t = c->texto(kCamposPersona[i]);
    if (!t) return Error{t.error()};
    *textos[i] = std::move(*t);
  }
  auto centroide = leer_centroide(*c);
  if (!centroide) return Error{centroide.error()};
  auto fotos = leer_fotos(*c);
  if (!fotos) return Error{fotos.error()};
  auto muestras = c->u64("muestras");
  if (!muestras) return Error{muestras.error()};
  // The range is tested before the cast, which would wrap silently: 4294967296 would become 0. The
  // largest value accepted is 4294967295.
  if (*muestras > std::numeric_limits<std::uint32_t>::max())
    return valor_invalido(*c->buscar("muestras"), "muestras", "un entero de 32 bits sin signo");
  p.centroide = std::move(*centroide);
  p.fotos = std::move(*fotos);
  p.muestras = static_cast<std::uint32_t>(*muestras);
  return p;
}

Ordenado persona_a_registro(const PersonaAgendada& p) {
  Ordenado o = Ordenado::object();
  o["id"] = p.id;
  o["nombre"] = p.nombre;
  o["apodo"] = p.apodo;
  o["contacto"] = p.contacto;
  Ordenado centroide = Ordenado::array();
  // Widening to double is exact, so the stored value does not change.
  for (float v : p.centroide) centroide.push_back(static_cast<double>(v));
  o["centroide"] = std::move(centroide);
  o["fotos"] = p.fotos;
  o["muestras"] = p.muestras;
  return o;
}

}  // namespace

Resultado<AgendaPersonas> leer_agenda(std::string_view texto) {
  auto doc = registro::leer_documento(texto);
  if (!doc) return Error{doc.error()};
  auto c = Campos::de(*doc, kCamposAgenda, "struct AgendaPersonas");
  if (!c) return Error{c.error()};
  AgendaPersonas a;
  // Any text is accepted here; it is not compared with kEsquemaAgenda, and it replaces the
  // default.
  auto schema = c->texto("schema");
  if (!schema) return Error{schema.error()};
  a.schema = std::move(*schema);
  auto personas = arreglo(*c, "personas");
  if (!personas) return Error{personas.error()};
  // File order is kept, and an empty array gives an agenda with no people.
  for (const Nodo& n : (*personas)->elementos) {
    auto p = leer_persona(n);
    if (!p) return Error{p.error()};
    a.personas.push_back(std::move(*p));
  }
  return a;
}

Resultado<std::string> escribir_agenda(const AgendaPersonas& agenda) {
  Ordenado o = Ordenado::object();
  o["schema"] = agenda.schema;
  Ordenado personas = Ordenado::array();
  for (const PersonaAgendada& p : agenda.personas) personas.push_back(persona_a_registro(p));
  o["personas"] = std::move(personas);
  // Tested on the finished tree, so one NaN or infinity in any centroide refuses the whole agenda
  // before any text is made.
  if (registro::tiene_no_finito(o))
    return error(std::string(textos::kErrorSerializar) + textos::kValoresNoFinitos);
  return registro::escribir(o, registro::Forma::Bonita);
}

// Carries the same fields as persona_a_registro but in a Valor, so a field added to
// PersonaAgendada has to be added in both, as well as in the reader.
Valor agenda_a_valor(const AgendaPersonas& agenda) {
  Valor personas = Valor::array();
  for (const PersonaAgendada& p : agenda.personas) {
    Valor centroide = Valor::array();
    for (float v : p.centroide) centroide.push_back(static_cast<double>(v));
    personas.push_back(Valor{{"id", p.id},
                             {"nombre", p.nombre},
                             {"apodo", p.apodo},
                             {"contacto", p.contacto},
                             {"centroide", std::move(centroide)},
                             {"fotos", p.fotos},
                             {"muestras", p.muestras}});
  }
  return Valor{{"schema", agenda.schema}, {"personas", std::move(personas)}};
}

}  // namespace quill::vision
