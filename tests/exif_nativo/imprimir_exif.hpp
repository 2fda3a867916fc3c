// Readable failure messages for ExifFoto: its value form as JSON.
#pragma once
#include <ostream>

#include "exif_nativo/exif_foto.hpp"

namespace quill::exif {
inline void PrintTo(const ExifFoto& e, std::ostream* os) { *os << exif_a_valor(e).dump(); }
}  // namespace quill::exif
