// UltimoLote slot: the last batch's previous sidecar contents, for one level of undo.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill {

struct RegistroLote {
  // Sidecar path and its bytes before the batch (nullopt: the batch created it).
  std::vector<std::pair<std::string, std::optional<std::string>>> previos;
};

struct RanuraUltimoLote {
  std::mutex m;
  std::optional<RegistroLote> lote;
  bool roto = false;  // an earlier batch failed while holding the lock
};

}  // namespace quill
