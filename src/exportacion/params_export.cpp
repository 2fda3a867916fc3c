/*
 * Reads the develop values out of a parsed JSON value, taking either an object with named keys or
 * a positional array. The index into kCampos ties the two forms together: it picks the key or the
 * element to read and the member that asignar fills, so both pass the same type checks. The first
 * field that fails, in that order, ends the reading with an error, so no partly filled struct is
 * returned.
 */
#include "exportacion/params_export.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quill::exportacion {

namespace {

constexpr std::array<std::string_view, 11> kCampos{"ev",        "luces", "sombras", "blancos",
                                                   "negros",    "contraste", "temp", "matiz",
                                                   "sat_oklch", "vibrance",  "bn_activo"};

// The nearest 32-bit float: integers convert directly (no rounding through a double first),
// fractions beyond the float's range become an infinity of their sign.
float a_float(const Valor& v) {
  // Reading 64 unsigned bits keeps values above 2^63 - 1 intact. Going direct matters: 2^60 + 2^36
  // + 1 gives 2^60 + 2^37 here, but a double would drop the 1 and leave a tie that rounds to 2^60.
  if (v.is_number_unsigned()) return static_cast<float>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<float>(v.get<std::int64_t>());
  // From FLT_MAX plus half an ulp on, the nearest float is the infinity.
  constexpr double kDesborde = 0x1.ffffffp127;
  const double d = v.get<double>();
  if (d >= kDesborde) return std::numeric_limits<float>::infinity();
  if (d <= -kDesborde) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

Estado asignar(ParamsExportGpu& p, std::size_t i, const Valor& v) {
  // Index 10 is the one boolean; indexes 0 to 9 must match the order of the pointers in campos
  // below.
  if (i == 10) {
    if (!v.is_boolean()) return error("`bn_activo`: se esperaba un booleano");
    p.bn_activo = v.get<bool>();
    return exito();
  }
  if (!v.is_number()) return error("`" + std::string(kCampos[i]) + "`: se esperaba un número");
  float* campos[] = {&p.ev,     &p.luces, &p.sombras, &p.blancos,   &p.negros,
                     &p.contraste, &p.temp, &p.matiz, &p.sat_oklch, &p.vibrance};
  *campos[i] = a_float(v);
  return exito();
}

}  // namespace

Resultado<ParamsExportGpu> params_export_desde_valor(const Valor& v) {
  ParamsExportGpu p;
  if (v.is_object()) {
    for (std::size_t i = 0; i < kCampos.size(); ++i) {
      auto it = v.find(kCampos[i]);
      // A missing key is an error, so the struct's default values never stand in for one.
      if (it == v.end()) return error("falta el campo `" + std::string(kCampos[i]) + "`");
      if (auto e = asignar(p, i, *it); !e) return Error{e.error()};
    }
    return p;
  }
  if (v.is_array()) {
    if (v.size() != kCampos.size())
      return error("se esperaban 11 elementos y hay " + std::to_string(v.size()));
    for (std::size_t i = 0; i < kCampos.size(); ++i)
      if (auto e = asignar(p, i, v[i]); !e) return Error{e.error()};
    return p;
  }
  return error("se esperaba un objeto o un arreglo de ParamsExportGpu");
}

}  // namespace quill::exportacion
