// The two JSON forms of the EXIF summary.
#include <cmath>

#include "exif_nativo/exif_foto.hpp"

namespace quill::exif {
namespace {

// JSON has no number for NaN or infinity, so a non-finite float becomes null just like an absent
// value. The finiteness test is compiled only for floating-point types.
template <typename J, typename T>
J opcional(const std::optional<T>& v) {
  if (!v) return J(nullptr);
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(*v)) return J(nullptr);
  }
  return J(*v);
}

// One template fills both forms, so their keys cannot drift apart. The order of the assignments
// sets the key order of the record form.
template <typename J>
J construir(const ExifFoto& e) {
  J r = J::object();
  r["camara"] = e.camara;
  r["lente"] = e.lente;
  r["iso"] = opcional<J>(e.iso);
  r["apertura"] = opcional<J>(e.apertura);
  r["velocidad_texto"] = e.velocidad_texto;
  r["focal_mm"] = opcional<J>(e.focal_mm);
  r["fecha"] = e.fecha;
  r["disparos_obturador"] = opcional<J>(e.disparos_obturador);
  r["vida_util_ref"] = e.vida_util_ref;
  r["orientacion"] = e.orientacion;
  return r;
}

}  // namespace

registro::Ordenado exif_a_registro(const ExifFoto& e) { return construir<registro::Ordenado>(e); }

Valor exif_a_valor(const ExifFoto& e) { return construir<Valor>(e); }

}  // namespace quill::exif
