// UltimoLote slot: the last completed batch's previous sidecar contents, for one level of
// undo, behind the batch lock.
#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quill {

struct EntradaLote {
  std::filesystem::path sidecar;
  std::optional<std::string> previo;  // the bytes before the batch; nullopt: the batch created it
};

struct RegistroLote {
  std::vector<EntradaLote> entradas;  // one per sidecar path, in the order first touched
};

struct RanuraUltimoLote {
  std::mutex m;                     // the batch lock: held for a whole batch or undo
  std::optional<RegistroLote> lote;  // guarded by m
  bool roto = false;                 // guarded by m: a holder ended abnormally
};

}  // namespace quill
