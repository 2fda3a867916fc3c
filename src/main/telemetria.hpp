// TelemetriaFrames: frame-budget figures written by the main loop, read without a lock.
#pragma once
#include <atomic>
#include <cstdint>

namespace quill {

struct TelemetriaFrames {
  std::atomic<std::uint64_t> atp{1'000'000};
  std::atomic<std::uint32_t> fps_x10{600};
  std::atomic<std::uint32_t> frame_ms_x100{1660};
  std::atomic<std::uint32_t> arritmias_fps{0};
};

}  // namespace quill
