// The EXIF summary of a photo and its reader: a pure function over the photo's bytes
// (a bare TIFF structure, as TIFF images and TIFF-based RAW files begin, or a JPEG whose
// APP1 segment carries EXIF). Anything else gives the empty record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "comun/registro_json.hpp"

namespace quill::exif {

struct ExifFoto {
  std::string camara;                               // Make and Model composed; empty when absent
  std::string lente;                                // LensModel
  std::optional<std::uint32_t> iso;                 // 1 … 999,999
  std::optional<float> apertura;                    // f-number, one decimal
  std::string velocidad_texto;                      // "1/250s", "2.0s"
  std::optional<float> focal_mm;                    // one decimal
  std::string fecha;                                // DateTimeOriginal, else DateTime, as stored
  std::optional<std::uint32_t> disparos_obturador;  // Nikon shutter count, 1 … 9,999,999
  std::uint32_t vida_util_ref = 0;                  // 0 only without a TIFF structure
  std::uint16_t orientacion = 0;                    // 1 … 8, 0 when absent

  bool operator==(const ExifFoto&) const = default;
};

// Never fails and never reads outside `bytes`; offsets beyond the slice count as absent,
// so a caller may pass only the beginning of a file. All texts are valid UTF-8.
ExifFoto leer_exif(std::string_view bytes);
ExifFoto leer_exif(std::span<const std::uint8_t> bytes);

// Rated shutter life from a camera name (100000 when no rule matches).
std::uint32_t vida_util_de_camara(std::string_view camara);
// Make and Model as one camera name.
std::string componer_camara(std::string_view marca, std::string_view modelo);
// ExposureTime n/d as text ("1/250s", "1.3s"); empty when n or d is 0.
std::string texto_velocidad(std::uint32_t n, std::uint32_t d);

// Record form: keys in field order (camara … orientacion), absent optionals as null.
registro::Ordenado exif_a_registro(const ExifFoto& e);
// Value form: the same keys (sorted by the value tree), floats widened, non-finite as null.
Valor exif_a_valor(const ExifFoto& e);

}  // namespace quill::exif
