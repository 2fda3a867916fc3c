// Fuzz target for the byte searches of photo loading: the embedded-preview search and the
// JPEG orientation patch. A preview found is a complete run inside the bytes; the patch
// only writes the two bytes of each Orientation value it reports, and sets them to 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "estomago/orientacion_jpeg.hpp"
#include "estomago/preview_jpeg.hpp"

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

constexpr std::string_view kInicio = "\xFF\xD8\xFF";
constexpr std::string_view kFin = "\xFF\xD9";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::estomago;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), largo);

  // Every run start: a complete end lies inside the bytes and is an end marker.
  for (std::size_t p = bytes.find(kInicio); p != std::string_view::npos; p = bytes.find(kInicio, p + 1)) {
    const FinJpeg f = fin_de_jpeg(bytes, p);
    if (f.tipo == FinJpeg::Tipo::Completo) {
      exigir(f.fin >= p + 4 && f.fin <= bytes.size());
      exigir(bytes.substr(f.fin - 2, 2) == kFin);
    }
  }

  if (const auto t = extraer_preview_jpeg(bytes)) {
    exigir(t->longitud > kMinBytesPreview && t->posicion + t->longitud <= bytes.size());
    exigir(bytes.substr(t->posicion, 3) == kInicio);
    const FinJpeg f = fin_de_jpeg(bytes, t->posicion);
    exigir(f.tipo == FinJpeg::Tipo::Completo && f.fin == t->posicion + t->longitud);
  }

  const auto campos = campos_orientacion(bytes);
  for (const auto& c : campos) exigir(c.posicion + 2 <= bytes.size());
  std::string copia(bytes);
  const std::size_t cambiados = anular_orientacion(copia);
  exigir(copia.size() == bytes.size() && cambiados <= 2 * campos.size());
  std::string esperado(bytes);
  for (const auto& c : campos) {
    esperado[c.posicion] = c.big_endian ? '\0' : '\1';
    esperado[c.posicion + 1] = c.big_endian ? '\1' : '\0';
  }
  exigir(copia == esperado);
  return 0;
}
