// The embedded JPEG preview of a camera file: the largest complete JPEG run in its bytes whose
// frame a browser can show.
// Shared by photo loading, the thumbnail maker and the archive's record builder.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quill::estomago {

// A run never counts at this size or below (EXIF thumbnails, icons).
inline constexpr std::uint64_t kMinBytesPreview = 16384;

struct TramoJpeg {
  std::uint64_t posicion = 0;
  std::uint64_t longitud = 0;  // start and end markers included
};

// How a JPEG run starting at `inicio` (0xFF 0xD8 0xFF) ends.
struct FinJpeg {
  enum class Tipo { Completo, SinFin } tipo = Tipo::SinFin;
  std::uint64_t fin = 0;  // Completo: one past the end marker
  std::uint8_t marca_cuadro = 0;  // the frame header's marker (0xC0...0xCF) met on the walk; 0 none
};

// A frame marker of a DCT process a browser decodes: baseline, extended or progressive
// (SOF0, SOF1, SOF2). The lossless (SOF3) streams of CR2 and DNG sensor data are not.
bool es_cuadro_dct(std::uint8_t marca);

// Walks the run's segments to its start of scan and then finds the end marker, so a JPEG
// nested in a segment (an EXIF thumbnail) does not end the run. A run whose segment chain
// cannot be walked ends at the first end marker after its start. SinFin: no end marker.
FinJpeg fin_de_jpeg(std::string_view bytes, std::uint64_t inicio);

// One forward pass: each run found is skipped whole; a run without an end marker ends the
// search. The longest run over kMinBytesPreview bytes wins (the first of equal lengths); a run
// whose frame header names another process (a lossless sensor stream) never counts.
std::optional<TramoJpeg> extraer_preview_jpeg(std::string_view bytes);
inline std::optional<TramoJpeg> extraer_preview_jpeg(std::span<const std::uint8_t> bytes) {
  return extraer_preview_jpeg(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quill::estomago
