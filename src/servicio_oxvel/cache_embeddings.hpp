// The embedding cache of a search root: ".qmv_oxvel_idx.json", one compact JSON object from
// photo path to its vector, each number the shortest decimal of its 32-bit float.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quill::oxvel {

inline constexpr std::string_view kNombreCache = ".qmv_oxvel_idx.json";
// Beyond this the file is not read (100,000 vectors of 512 numbers take about 0.6 GB).
inline constexpr std::uint64_t kMaxBytesCache = 4ull << 30;

using CacheEmbeddings = std::unordered_map<std::string, std::vector<float>>;

std::filesystem::path ruta_cache(const std::filesystem::path& raiz);

// Parses the whole text straight into vectors (no document tree). nullopt on any fault: not
// an object of arrays of numbers, a null or a number beyond the float range, invalid UTF-8 in
// a name, anything but white space after the object. A repeated name keeps its later value.
std::optional<CacheEmbeddings> leer_cache_texto(std::string_view texto);

// The compact text; names in the map's order.
std::string cache_a_texto(const CacheEmbeddings& cache);

struct CacheCargada {
  CacheEmbeddings cache;
  bool danada = false;  // a file is there but it does not parse
};
// A missing or unreadable file gives an empty cache.
CacheCargada cargar_cache(const std::filesystem::path& raiz);

// Writes `nuevas` into the root's cache: the file is read again just before, so entries
// another writer added since it was loaded stay (`nuevas` win over them). A file that does not
// parse is first set aside as ".qmv_oxvel_idx.json.danado-{seconds}", never replaced. Failures
// are not reported: the next search asks for those vectors again.
void guardar_en_cache(const std::filesystem::path& raiz, const CacheEmbeddings& nuevas);

// Photos moved under the root (pairs of old and new path text) keep their vectors under the
// new path. Nothing is written when no moved photo had one.
void reclavar_cache(const std::filesystem::path& raiz,
                    const std::vector<std::pair<std::string, std::string>>& movidas);

}  // namespace quill::oxvel
