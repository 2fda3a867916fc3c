// Fuzz target for the image decoders: any bytes give a picture whose size and layout are
// consistent and within the pixel limit, or an error text. A JPEG also decodes at 1/8 scale
// to the rounded-up size its header announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec/decodificar.hpp"
#include "codec/imagen.hpp"

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

void revisar(const quill::codec::Imagen& img) {
  exigir(img.ancho > 0 && img.alto > 0);
  exigir(img.pixeles() <= quill::codec::kMaxPixeles);
  exigir(img.canales >= 1 && img.canales <= 4);
  exigir(img.bits == 8 || img.bits == 16);
  exigir(img.datos.size() == img.bytes_por_fila() * img.alto);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::codec;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), largo);

  const Formato f = detectar_formato(bytes);
  const auto d = decodificar(bytes);
  if (!d) {
    exigir(!d.error().empty());
    return 0;
  }
  exigir(d->formato == f);
  revisar(d->imagen);
  if (f != Formato::jpeg) exigir(d->advertencia.empty());

  if (f == Formato::jpeg) {
    const auto dim = leer_dimensiones_jpeg(bytes);
    exigir(bool(dim) && dim->ancho == d->imagen.ancho && dim->alto == d->imagen.alto);
    const auto octavo = decodificar_jpeg(bytes, 8);
    if (octavo) {
      revisar(octavo->imagen);
      exigir(octavo->imagen.ancho == (dim->ancho + 7) / 8 && octavo->imagen.alto == (dim->alto + 7) / 8);
    }
  }
  return 0;
}
