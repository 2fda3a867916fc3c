/*
 * Turns the loosely typed quality and geometry values of a request into checked settings, falling
 * back to defaults instead of failing. The size check is the one step here that can refuse a
 * request, and both exports run it before decoding.
 */
#include "exportacion/ajustes_salida.hpp"

#include <cmath>

#include "comun/texto.hpp"
#include "exportacion/textos.hpp"

namespace quill::exportacion {

int calidad_jpeg(const std::optional<Valor>& v) {
  if (!v || !v->is_number_integer()) return kCalidadJpegDefecto;
  const std::int64_t q = v->get<std::int64_t>();
  return q >= 1 && q <= 100 ? static_cast<int>(q) : kCalidadJpegDefecto;
}

codec::Giro giro_desde_valor(const std::optional<Valor>& v) {
  codec::Giro g;
  if (!v || !v->is_object()) return g;
  if (auto r = v->find("rot90"); r != v->end() && r->is_number()) {
    const double x = r->get<double>();
    // The range test keeps the conversion to a 64-bit integer defined. The low two bits are the
    // quarter turns: 5 gives 1.
    if (std::isfinite(x) && std::abs(x) < 1e9) g.cuartos = static_cast<std::uint8_t>(static_cast<std::int64_t>(std::trunc(x + 0.5)) & 3);
  }
  auto bandera = [&](const char* k) {
    auto b = v->find(k);
    return b != v->end() && b->is_boolean() && b->get<bool>();
  };
  g.espejo_h = bandera("flip_h");
  g.espejo_v = bandera("flip_v");
  return g;
}

Estado comprobar_tamano_salida(std::uint64_t ancho, std::uint64_t alto, const std::string& formato) {
  const bool webp = ascii_minusculas(formato) == "webp";
  const std::uint64_t lado = webp ? kLadoMaximoWebp : kLadoMaximoSalida;
  // Both sides are tested before the product, so it can't overflow. A 20000 × 12000 picture passes
  // the side limit but fails at 240 million pixels.
  if (ancho <= lado && alto <= lado && ancho * alto <= kPixelesMaximosSalida) return exito();
  const std::string dims = std::to_string(ancho) + " × " + std::to_string(alto) + " px";
  return error(std::string(textos::kTamanoExcesivo) + dims +
               std::string(webp ? textos::kTamanoMaximoWebp : textos::kTamanoMaximo));
}

}  // namespace quill::exportacion
