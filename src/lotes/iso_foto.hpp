// The ISO speed of a photo from its EXIF block: one read of its first bytes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::lotes {

// Only this much of a photo is read for its EXIF block.
inline constexpr std::size_t kBytesExifLote = 512 * 1024;

// `bufer` is reused between photos (resized to kBytesExifLote). nullopt when the photo
// cannot be opened or read or has no ISO tag.
std::optional<std::uint32_t> iso_de_foto(const std::filesystem::path& foto, std::string& bufer);

}  // namespace quill::lotes
