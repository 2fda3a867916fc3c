// Which files are photos: the two kind tests by file extension and the name-derived fields
// of a loaded photo. Pure; nothing touches the file system.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quill::estomago {

// The last component of the path as bytes, trailing separators and "." components ignored;
// nullopt when the path ends in ".." or names nothing (empty, "/").
std::optional<std::string> nombre_archivo(const std::filesystem::path& ruta);

// The extension: what follows the last '.' of the file name (possibly empty when the name
// ends in '.'); nullopt when there is no name, no '.', the only '.' is the first character,
// or the extension is not valid UTF-8.
std::optional<std::string> extension_de(const std::filesystem::path& ruta);

// dng, nef, cr2, cr3, arw, raf, orf, rw2, pef (only A-Z folded to lower case).
bool es_archivo_raw(const std::filesystem::path& ruta);
// jpg, jpeg, png, tif, tiff, webp and the RAW extensions.
bool es_foto_soportada(const std::filesystem::path& ruta);

// `formato` of a loaded photo: the extension with a-z upper-cased, "IMG" without one.
std::string formato_de(const std::filesystem::path& ruta);
// `nombre` of a loaded photo: the file name, "Foto" without one or when it is not UTF-8.
std::string nombre_de(const std::filesystem::path& ruta);

}  // namespace quill::estomago
