// Content-sniffing entry point: a table from format to decoder.
#include "codec/decodificar.hpp"

#include <array>

#include "codec/textos.hpp"

namespace quill::codec {

namespace {

// Chooses a decoder by looking the format up in a table of function pointers, and hands the pixel
// limit on to it. Sniffed and caller-chosen formats share that lookup. This adapter gives the JPEG
// decoder, which also takes a scale, the signature the table needs, at full size.
Resultado<Decodificada> jpeg_a_escala_1(std::string_view b, std::uint64_t maximo) {
  return decodificar_jpeg(b, 1, maximo);
}

struct Decodificador {
  Formato formato;
  Resultado<Decodificada> (*decodificar)(std::string_view, std::uint64_t);
};
constexpr std::array<Decodificador, 4> kDecodificadores{{
    {Formato::jpeg, jpeg_a_escala_1},
    {Formato::png, decodificar_png},
    {Formato::tiff, decodificar_tiff},
    {Formato::webp, decodificar_webp},
}};

}  // namespace

Resultado<Decodificada> decodificar_como(Formato formato, std::string_view bytes,
                                         std::uint64_t maximo_pixeles) {
  for (const auto& d : kDecodificadores)
    if (d.formato == formato) return d.decodificar(bytes, maximo_pixeles);
  // Empty input sniffs as desconocido, which has no table entry, so it ends here and gets its own
  // message.
  return error(bytes.empty() ? textos::kDatosVacios : textos::kFormatoDesconocido);
}

Resultado<Decodificada> decodificar(std::string_view bytes, std::uint64_t maximo_pixeles) {
  return decodificar_como(detectar_formato(bytes), bytes, maximo_pixeles);
}

}  // namespace quill::codec
