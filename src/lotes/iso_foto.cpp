/*
 * Reads a photo's leading bytes into the caller's buffer and takes the ISO from their EXIF data.
 */
#include "lotes/iso_foto.hpp"

#include <string_view>

#include "comun/archivo.hpp"
#include "exif_nativo/exif_foto.hpp"

namespace quill::lotes {

std::optional<std::uint32_t> iso_de_foto(const std::filesystem::path& foto, std::string& bufer) {
  auto archivo = abrir_archivo_regular(foto);
  if (!archivo) return std::nullopt;
  bufer.resize(kBytesExifLote);
  auto n = archivo->pread_en(0, bufer.data(), bufer.size());
  if (!n || *n == 0) return std::nullopt;
  // Only the *n bytes just read are parsed; the rest may be the previous photo's.
  return exif::leer_exif(std::string_view(bufer.data(), *n)).iso;
}

}  // namespace quill::lotes
