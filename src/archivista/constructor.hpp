// The catalog record of one photo file: file facts, identity hash, EXIF facts and picture
// measures, with the user's tags carried over from the previous record of the same path.
// An unchanged file (same size and modification time) is not read again.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

#include "archivista/catalogo.hpp"
#include "codec/imagen.hpp"

namespace quill::archivista {

// Bytes read for the picture and its EXIF: a RAW's preview sits in its first megabytes.
inline constexpr std::uint64_t kLimiteLecturaRaw = 4ull << 20;
inline constexpr std::uint64_t kLimiteLecturaFoto = 8ull << 20;
// A photo file that is itself the picture is read whole up to this size (cameras of 40 MP
// and more write JPEGs of 12 to 30 MB); beyond it the picture counts as undecodable.
inline constexpr std::uint64_t kMaxBytesFotoEntera = 64ull << 20;
// Identity hash: the head, and the tail of files larger than head + tail.
inline constexpr std::uint64_t kBytesHashCabeza = 65536;
inline constexpr std::uint64_t kBytesHashCola = 16384;
inline constexpr std::uint64_t kUmbralHashCola = 81920;

// A worker's read buffer, allocated once (not zero-filled) and reused for every file.
class BuferLectura {
 public:
  BuferLectura();
  codec::Bytes& principal() { return principal_; }

 private:
  codec::Bytes principal_;
};

// none when the file's metadata cannot be read (the photo then has no record). Never fails
// otherwise: a file that cannot be read or decoded gets the undecodable measures.
std::optional<RegistroArchivo> registro_de_archivo(const std::filesystem::path& ruta, const RegistroArchivo* previo,
                                                   BuferLectura& bufer);

}  // namespace quill::archivista
