/*
 * Builds the two JSON forms of a loaded photo, the ordered record and the sorted value. Both write
 * null for an absent sidecar recipe.
 */
#include <cmath>

#include "estomago/foto_cargada.hpp"

namespace quill::estomago {

namespace {

// JSON has no NaN or infinity. Widening shows the float's exact value: 0.1f becomes
// 0.10000000149011612.
Valor numero_o_nulo(float x) { return std::isfinite(x) ? Valor(static_cast<double>(x)) : Valor(nullptr); }

}  // namespace

registro::Ordenado foto_a_registro(const FotoCargada& f) {
  registro::Ordenado r = registro::Ordenado::object();
  r["ruta"] = f.ruta;
  r["nombre"] = f.nombre;
  r["formato"] = f.formato;
  r["es_raw"] = f.es_raw;
  r["ancho"] = f.ancho;
  r["alto"] = f.alto;
  r["tamano_mb"] = f.tamano_mb;
  r["tiempo_ms"] = f.tiempo_ms;
  r["data_url"] = f.data_url;
  r["receta_sidecar"] = f.receta_sidecar ? recetas::receta_a_registro(*f.receta_sidecar)
                                         : registro::Ordenado(nullptr);
  r["exif"] = exif_a_registro(f.exif);
  return r;
}

Valor foto_a_valor(const FotoCargada& f) {
  // Copies the whole photo, data URL included, so the caller's stays intact; pass an rvalue to
  // avoid that.
  FotoCargada copia = f;
  return foto_a_valor(std::move(copia));
}

Valor foto_a_valor(FotoCargada&& f) {
  Valor v = Valor::object();
  v["ruta"] = f.ruta;
  v["nombre"] = f.nombre;
  v["formato"] = f.formato;
  v["es_raw"] = f.es_raw;
  v["ancho"] = f.ancho;
  v["alto"] = f.alto;
  v["tamano_mb"] = numero_o_nulo(f.tamano_mb);
  v["tiempo_ms"] = numero_o_nulo(f.tiempo_ms);
  // Leaves f.data_url moved from; the other fields are only read.
  v["data_url"] = std::move(f.data_url);
  v["receta_sidecar"] = f.receta_sidecar ? recetas::receta_a_valor(*f.receta_sidecar) : Valor(nullptr);
  v["exif"] = exif_a_valor(f.exif);
  return v;
}

}  // namespace quill::estomago
