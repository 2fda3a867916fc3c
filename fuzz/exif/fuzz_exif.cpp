// Fuzz target for the EXIF reader: any bytes give a summary whose invariants hold and
// whose JSON forms serialise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comun/texto.hpp"
#include "exif_nativo/exif_foto.hpp"

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::exif;
  const ExifFoto e = leer_exif(std::string_view(reinterpret_cast<const char*>(datos), largo));

  exigir(e.orientacion <= 8);
  exigir(e.vida_util_ref == 0 || e.vida_util_ref >= 100000);
  exigir(!e.iso || (*e.iso >= 1 && *e.iso <= 999'999));
  exigir(!e.disparos_obturador || (*e.disparos_obturador >= 1 && *e.disparos_obturador <= 9'999'999));
  for (std::string_view t : {std::string_view(e.camara), std::string_view(e.lente),
                             std::string_view(e.velocidad_texto), std::string_view(e.fecha)})
    exigir(quill::es_utf8_valido(t));
  if (e.vida_util_ref == 0) exigir(e == ExifFoto{});

  // The value tree's writer throws on invalid UTF-8; the record form must match it.
  const std::string valor = exif_a_valor(e).dump();
  const std::string registro = exif_a_registro(e).dump();
  exigir(valor.size() > 2 && registro.size() > 2);
  return 0;
}
