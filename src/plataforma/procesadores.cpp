/*
 * Turns sysconf's -1 for an unknown count into 0 before the unsigned cast.
 */
#include "plataforma/procesadores.hpp"

#include <unistd.h>

namespace quill::plataforma {

std::uint64_t procesadores_logicos() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace quill::plataforma
