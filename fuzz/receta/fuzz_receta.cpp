// Fuzz target for the recipe sidecar reader: any bytes give a recipe or an error text; a
// recipe read from text reads the same from its parsed value, and a finite one survives
// its own pretty record form and value form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comun/json.hpp"
#include "recetas/lector_registro.hpp"
#include "recetas/receta.hpp"

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::recetas;
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);

  const auto r = receta_desde_json(texto);
  if (!r) {
    exigir(!r.error().empty());
    return 0;
  }

  const auto valor = quill::parsear_valor(texto, kProfundidadRecetas);
  exigir(bool(valor));
  const auto desde_valor = receta_desde_valor(*valor);
  exigir(bool(desde_valor) && *desde_valor == *r);

  const auto legible = receta_a_json_legible(*r);
  if (!receta_finita(*r)) {
    exigir(!legible && !legible.error().empty());
    return 0;
  }
  exigir(bool(legible));
  const auto otra = receta_desde_json(*legible);
  exigir(bool(otra) && *otra == *r);
  const auto de_valor = receta_desde_valor(receta_a_valor(*r));
  exigir(bool(de_valor) && *de_valor == *r);
  return 0;
}
