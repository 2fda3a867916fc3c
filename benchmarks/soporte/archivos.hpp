// Whole-file helpers of the benchmark programs: any failure ends the run with its reason.
#pragma once
#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "comun/archivo.hpp"

namespace quill::bench {

[[noreturn]] inline void fallar(const std::string& que) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, que.c_str());
  std::exit(1);
}

inline std::string leer(const std::filesystem::path& p) {
  auto r = leer_archivo(p, 1ull << 30);
  if (!r) fallar(p.string() + ": " + r.error());
  return std::move(*r);
}

inline void escribir(const std::filesystem::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!f) fallar("no se pudo escribir " + p.string());
}

}  // namespace quill::bench
