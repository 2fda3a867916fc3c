// The EXIF summary as photo loading uses it.
#pragma once
#include "exif_nativo/exif_foto.hpp"

namespace quill::estomago {

using exif::ExifFoto;
using exif::exif_a_registro;
using exif::exif_a_valor;
using exif::leer_exif;

}  // namespace quill::estomago
