/*
 * Multiplies the system's page count by its page size in 64 bits; a failed query gives 0.
 */
#include "plataforma/memoria.hpp"

#include <unistd.h>

namespace quill::plataforma {

std::uint64_t memoria_fisica() {
  const long paginas = ::sysconf(_SC_PHYS_PAGES);
  const long pagina = ::sysconf(_SC_PAGE_SIZE);
  if (paginas <= 0 || pagina <= 0) return 0;
  return static_cast<std::uint64_t>(paginas) * static_cast<std::uint64_t>(pagina);
}

}  // namespace quill::plataforma
