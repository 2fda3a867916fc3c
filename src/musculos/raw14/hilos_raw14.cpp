/*
 * Reads the thread count setting on each call; text that is empty, has trailing characters or is
 * out of range counts as unset.
 */
#include "musculos/raw14/hilos_raw14.hpp"

#include <cstdlib>

#include "comun/paralelo.hpp"

namespace quill {

unsigned hilos_raw14_por_defecto() {
  constexpr long kMaxHilosAjuste = 64;
  if (const char* v = std::getenv("QUILLMERE_RAW14_HILOS")) {
    char* fin = nullptr;
    const long n = std::strtol(v, &fin, 10);
    if (fin != v && *fin == '\0' && n >= 1 && n <= kMaxHilosAjuste) return unsigned(n);
  }
  return unsigned(hilos_de_calculo());
}

}  // namespace quill
