// Placeholder reader, replaced by the TIFF walk.
#include "exif_nativo/exif_foto.hpp"

namespace quill::exif {

ExifFoto leer_exif(std::string_view) { return {}; }
ExifFoto leer_exif(std::span<const std::uint8_t> b) {
  return leer_exif(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
std::uint32_t vida_util_de_camara(std::string_view) { return 100000; }
std::string componer_camara(std::string_view, std::string_view m) { return std::string(m); }
std::string texto_velocidad(std::uint32_t, std::uint32_t) { return {}; }

}  // namespace quill::exif
