/*
 * Moves a recipe between its C++ struct and JSON, in both directions. The three public readers
 * bring their input to a node and meet in leer, which gets fields by index from leer_campos and
 * hands the nested saturation record to leer_saturacion. Writing has two separate paths:
 * receta_a_registro builds the ordered record used for files, and receta_a_valor builds the plain
 * value, where non-finite numbers become null. The record keeps such numbers as they are, so that
 * receta_finita and receta_a_json_legible can detect them. A new field must be added to the name
 * table, the reader and both writers together.
 */
#include "recetas/receta.hpp"

#include <cmath>

#include "recetas/lector_registro.hpp"
#include "recetas/textos.hpp"

namespace quill::recetas {

using registro::Nodo;
using registro::Ordenado;

namespace {

// The position of a name is its index in leer and its place in the array form. Inserting a name in
// the middle shifts the later indices and changes the meaning of recipes stored as arrays.
constexpr std::string_view kCamposReceta[] = {
    "schema",          "process_version",    "exposicion_ev",      "recuperacion_luces",
    "sombras",         "temperatura_norm",   "matiz_norm",         "saturacion",
    "aura_intensidad", "aura_color_srgb",    "reduccion_ruido_luma", "reduccion_ruido_croma"};
// Must stay the index of "process_version" in the table above; leer uses it both to allow the gap
// and to test for it.
constexpr std::size_t kProcessVersion = 1;
constexpr std::size_t kOpcionalesReceta[] = {kProcessVersion};

// Indexed by leer_saturacion in the same way. No entry is optional, so a saturation record lacking
// one of the seven is an error.
constexpr std::string_view kCamposSaturacion[] = {
    "saturacion_oklch", "vibrance", "luminancia_piel", "proteccion_piel",
    "bandas_hsl_sat",   "tinte_sombras", "tinte_luces"};

template <std::size_t N>
Resultado<std::array<float, N>> arreglo(const Nodo& n, Origen o) {
  // leer_f32s fails unless it has exactly N numbers, so the copy below neither runs past the
  // vector nor leaves zeros behind.
  auto v = leer_f32s(n, N, o);
  if (!v) return Error{v.error()};
  std::array<float, N> a{};
  for (std::size_t i = 0; i < N; ++i) a[i] = (*v)[i];
  return a;
}

// The pointers in `c` are dereferenced unchecked because leer_campos, called without optional
// fields, succeeds only when all seven are set.
Resultado<ParametrosSaturacion> leer_saturacion(const Nodo& n, Origen o) {
  auto campos = leer_campos(n, kCamposSaturacion, "struct ParametrosSaturacion", o);
  if (!campos) return Error{campos.error()};
  const CamposLeidos& c = *campos;
  ParametrosSaturacion s;
  QUILL_PROBAR(s.saturacion_oklch, leer_f32(*c[0], o));
  QUILL_PROBAR(s.vibrance, leer_f32(*c[1], o));
  QUILL_PROBAR(s.luminancia_piel, leer_f32(*c[2], o));
  QUILL_PROBAR(s.proteccion_piel, leer_f32(*c[3], o));
  QUILL_PROBAR(s.bandas_hsl_sat, arreglo<8>(*c[4], o));
  QUILL_PROBAR(s.tinte_sombras, arreglo<3>(*c[5], o));
  QUILL_PROBAR(s.tinte_luces, arreglo<3>(*c[6], o));
  return s;
}

// QUILL_PROBAR returns from this function at the first bad field, so errors come out in field
// order and a half-filled recipe never leaves.
Resultado<RecetaRevelado> leer(const Nodo& n, Origen o) {
  auto campos = leer_campos(n, kCamposReceta, "struct RecetaRevelado", o, kOpcionalesReceta);
  if (!campos) return Error{campos.error()};
  const CamposLeidos& c = *campos;
  RecetaRevelado r;
  QUILL_PROBAR(r.schema, leer_texto(*c[0], o));
  // The one pointer that may be null. When it is, the member keeps kProcessVersionDefecto from the
  // struct, so an object without the key reads as "2026.2".
  if (c[kProcessVersion]) QUILL_PROBAR(r.process_version, leer_texto(*c[kProcessVersion], o));
  QUILL_PROBAR(r.exposicion_ev, leer_f32(*c[2], o));
  QUILL_PROBAR(r.recuperacion_luces, leer_f32(*c[3], o));
  QUILL_PROBAR(r.sombras, leer_f32(*c[4], o));
  QUILL_PROBAR(r.temperatura_norm, leer_f32(*c[5], o));
  QUILL_PROBAR(r.matiz_norm, leer_f32(*c[6], o));
  QUILL_PROBAR(r.saturacion, leer_saturacion(*c[7], o));
  QUILL_PROBAR(r.aura_intensidad, leer_f32(*c[8], o));
  QUILL_PROBAR(r.aura_color_srgb, arreglo<3>(*c[9], o));
  QUILL_PROBAR(r.reduccion_ruido_luma, leer_f32(*c[10], o));
  QUILL_PROBAR(r.reduccion_ruido_croma, leer_f32(*c[11], o));
  return r;
}


// Floats go into the record as the exact double of the 32-bit value; the record writer
// prints them back as 32-bit shortest decimals.
template <std::size_t N>
Ordenado lista_registro(const std::array<float, N>& a) {
  Ordenado l = Ordenado::array();
  for (float x : a) l.push_back(static_cast<double>(x));
  return l;
}

// Widening is exact, so 0.65f comes out of the value form as 0.6499999761581421, where the record
// form prints 0.65.
Valor ancho(float x) { return std::isfinite(x) ? Valor(static_cast<double>(x)) : Valor(nullptr); }

template <std::size_t N>
Valor lista_valor(const std::array<float, N>& a) {
  Valor l = Valor::array();
  for (float x : a) l.push_back(ancho(x));
  return l;
}

}  // namespace

RecetaRevelado receta_por_defecto() { return RecetaRevelado{}; }

Resultado<RecetaRevelado> receta_desde_json(std::string_view bytes) {
  // The depth limit covers unknown members too, although leer_campos skips them afterwards.
  auto doc = registro::leer_documento(bytes, kProfundidadRecetas);
  if (!doc) return Error{doc.error()};
  return leer(*doc, Origen::Texto);
}

Resultado<RecetaRevelado> receta_desde_valor(const Valor& v) {
  // The temporary node lives until leer returns, which is long enough: leer copies what it needs,
  // and the recipe keeps no pointer into the node.
  return leer(nodo_desde_valor(v), Origen::Valor);
}

Resultado<RecetaRevelado> leer_receta(const Nodo& n, bool desde_texto) {
  return leer(n, desde_texto ? Origen::Texto : Origen::Valor);
}

// Keys must match kCamposReceta and kCamposSaturacion in spelling, or the readers would report a
// missing field. Insertion order decides the order in the file.
Ordenado receta_a_registro(const RecetaRevelado& r) {
  const ParametrosSaturacion& s = r.saturacion;
  Ordenado sat = Ordenado::object();
  sat["saturacion_oklch"] = static_cast<double>(s.saturacion_oklch);
  sat["vibrance"] = static_cast<double>(s.vibrance);
  sat["luminancia_piel"] = static_cast<double>(s.luminancia_piel);
  sat["proteccion_piel"] = static_cast<double>(s.proteccion_piel);
  sat["bandas_hsl_sat"] = lista_registro(s.bandas_hsl_sat);
  sat["tinte_sombras"] = lista_registro(s.tinte_sombras);
  sat["tinte_luces"] = lista_registro(s.tinte_luces);

  Ordenado o = Ordenado::object();
  o["schema"] = r.schema;
  // Written even when it holds the default, so a stored recipe keeps its version if the default
  // later changes.
  o["process_version"] = r.process_version;
  o["exposicion_ev"] = static_cast<double>(r.exposicion_ev);
  o["recuperacion_luces"] = static_cast<double>(r.recuperacion_luces);
  o["sombras"] = static_cast<double>(r.sombras);
  o["temperatura_norm"] = static_cast<double>(r.temperatura_norm);
  o["matiz_norm"] = static_cast<double>(r.matiz_norm);
  o["saturacion"] = std::move(sat);
  o["aura_intensidad"] = static_cast<double>(r.aura_intensidad);
  o["aura_color_srgb"] = lista_registro(r.aura_color_srgb);
  o["reduccion_ruido_luma"] = static_cast<double>(r.reduccion_ruido_luma);
  o["reduccion_ruido_croma"] = static_cast<double>(r.reduccion_ruido_croma);
  return o;
}

// Also usable by itself for the saturation part; receta_a_valor nests its result unchanged.
Valor saturacion_a_valor(const ParametrosSaturacion& s) {
  Valor v = Valor::object();
  v["saturacion_oklch"] = ancho(s.saturacion_oklch);
  v["vibrance"] = ancho(s.vibrance);
  v["luminancia_piel"] = ancho(s.luminancia_piel);
  v["proteccion_piel"] = ancho(s.proteccion_piel);
  v["bandas_hsl_sat"] = lista_valor(s.bandas_hsl_sat);
  v["tinte_sombras"] = lista_valor(s.tinte_sombras);
  v["tinte_luces"] = lista_valor(s.tinte_luces);
  return v;
}

Valor receta_a_valor(const RecetaRevelado& r) {
  Valor v = Valor::object();
  v["schema"] = r.schema;
  v["process_version"] = r.process_version;
  v["exposicion_ev"] = ancho(r.exposicion_ev);
  v["recuperacion_luces"] = ancho(r.recuperacion_luces);
  v["sombras"] = ancho(r.sombras);
  v["temperatura_norm"] = ancho(r.temperatura_norm);
  v["matiz_norm"] = ancho(r.matiz_norm);
  v["saturacion"] = saturacion_a_valor(r.saturacion);
  v["aura_intensidad"] = ancho(r.aura_intensidad);
  v["aura_color_srgb"] = lista_valor(r.aura_color_srgb);
  v["reduccion_ruido_luma"] = ancho(r.reduccion_ruido_luma);
  v["reduccion_ruido_croma"] = ancho(r.reduccion_ruido_croma);
  return v;
}

bool receta_finita(const RecetaRevelado& r) {
  // Scanning the built record covers the nested saturation numbers and the arrays without a second
  // list of fields to maintain.
  return !registro::tiene_no_finito(receta_a_registro(r));
}

Resultado<std::string> receta_a_json_legible(const RecetaRevelado& r) {
  const Ordenado o = receta_a_registro(r);
  // The check has to come before escribir, which would turn NaN or infinity into null. leer_f32
  // refuses null, so the stored recipe could not be read back.
  if (registro::tiene_no_finito(o)) return error(std::string(textos::kNoSerializable));
  return registro::escribir(o, registro::Forma::Bonita);
}

}  // namespace quill::recetas
