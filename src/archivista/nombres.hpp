// Names the archive gives: a folder name made from free text (a client, a theme, a show) and
// the free name for a file whose planned name is taken.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quill::archivista {

// One folder-name component: Unicode letters and digits and '-' stay, every other character
// becomes '_', then leading and trailing '_' are removed ("Boda Ana & Luis" gives
// "Boda_Ana___Luis", "???" the empty text). Never contains a separator, "." or "..".
std::string nombre_carpeta_seguro(std::string_view texto);

// The planned name with clash counter n: "{stem}_{n}.{ext}", or "{stem}_{n}" when the name
// has no extension (none when it has no '.', or its only '.' is its first character); "foto"
// stands in for an empty stem. IMG_0001.jpg with 1 gives IMG_0001_1.jpg.
std::filesystem::path nombre_con_contador(const std::filesystem::path& destino, std::uint64_t n);

// `destino` itself when `ocupado` says it is free, else the first nombre_con_contador with
// counter `desde`, `desde` + 1, … that is free (`desde` 0 tries `destino` first).
using Ocupado = std::function<bool(const std::filesystem::path&)>;
std::filesystem::path nombre_libre(const std::filesystem::path& destino, const Ocupado& ocupado,
                                   std::uint64_t desde = 0);

}  // namespace quill::archivista
