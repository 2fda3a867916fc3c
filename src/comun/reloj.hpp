// The system clock as the files keep it.
#pragma once
#include <chrono>
#include <cstdint>

namespace quill {

// Whole seconds since 1970 from the system clock; 0 when the clock reads earlier.
inline std::uint64_t segundos_desde_1970() {
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace quill
