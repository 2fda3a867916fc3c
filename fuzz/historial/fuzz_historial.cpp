// Fuzz target for the edit history scanner: any bytes give entries or an error text; every
// span an entry gives lies inside the scanned text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "historial/escaner.hpp"
#include "historial/historial.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::historial;
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  const auto r = escanear_historial(texto, kProfundidadHistorial);
  if (!r) {
    if (r.error().empty()) std::abort();
    return 0;
  }
  auto dentro = [&](std::string_view s) {
    return s.empty() || (s.data() >= texto.data() && s.data() + s.size() <= texto.data() + texto.size());
  };
  for (const EntradaEscaneada& e : *r)
    if (!dentro(e.estado) || !dentro(e.versiones)) std::abort();
  return 0;
}
