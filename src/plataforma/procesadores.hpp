// Processor count of the machine.
#pragma once
#include <cstdint>

namespace quill::plataforma {

// Logical processors online (sysconf); 0 when the system does not say.
std::uint64_t procesadores_logicos();

}  // namespace quill::plataforma
