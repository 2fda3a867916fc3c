// Browsers turn a JPEG (and a PNG or WebP with EXIF) by its Orientation on their own while the
// interface turns the photo from `exif.orientacion`; the copy sent to the page therefore says
// "as stored" (1).
#pragma once
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

namespace quill::estomago {

struct CampoOrientacion {
  std::uint64_t posicion = 0;  // of the two-byte value in the whole JPEG
  bool big_endian = false;
};

// The value of every SHORT Orientation entry (tag 274) in IFD0 of the EXIF block of a JPEG
// (first APP1), PNG (eXIf) or WebP (EXIF). Empty when the bytes hold no such structure.
std::vector<CampoOrientacion> campos_orientacion(std::string_view jpeg);

// Sets those values to 1 in place (in the entries' byte order), a PNG chunk's CRC written
// again. Returns the bytes changed.
std::size_t anular_orientacion(std::string& jpeg);

}  // namespace quill::estomago
