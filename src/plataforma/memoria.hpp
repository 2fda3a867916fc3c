// Physical memory of the machine.
#pragma once
#include <cstdint>

namespace quill::plataforma {

// Bytes of physical memory (sysconf); 0 when the system does not say.
std::uint64_t memoria_fisica();

}  // namespace quill::plataforma
