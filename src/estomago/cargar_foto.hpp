// Loading one photo file into a FotoCargada.
#pragma once
#include <cstdint>
#include <filesystem>

#include "comun/resultado.hpp"
#include "estomago/foto_cargada.hpp"

namespace quill::estomago {

// A photo file larger than this is not read (it is read whole into memory). Camera files are a
// few hundred MB at most; this admits an uncompressed 16-bit RGBA TIFF at the decoders' pixel
// limit (4 GiB of samples, a BigTIFF) and floating-point ones up to twice that.
inline constexpr std::uint64_t kMaxBytesFoto = 8ull << 30;

// Where a load spent its time, for the benchmark (milliseconds).
struct TiemposCarga {
  double lectura = 0;   // reading the file
  double tamano = 0;    // the size check (decode, pixels dropped) and any re-encoding
  double base64 = 0;    // the data URL
  double resto = 0;     // EXIF, sidecar, names
};

// Reads the file whole and builds the photo: picture as a data URL (the embedded preview
// of a RAW, the file itself for JPEG, PNG and WebP, else a lossless PNG), its size, EXIF
// summary and sidecar recipe. Error: the Spanish text to show. Safe on several threads.
Resultado<FotoCargada> cargar_foto(const std::filesystem::path& ruta, TiemposCarga* tiempos = nullptr);

}  // namespace quill::estomago
