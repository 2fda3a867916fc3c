// Fuzz target for the sidecar reader through its file path: any bytes give one of the four
// states; a read sidecar keeps the file's exact bytes, and only what parses is a recipe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "recetas/sidecar.hpp"
#include "../soporte_archivo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::recetas;
  const auto ruta = quill::fuzz::escribir_entrada("foto.jpg.qmv", datos, largo);
  const LecturaSidecar l = leer_sidecar(ruta);
  const std::string_view entrada(reinterpret_cast<const char*>(datos), largo);
  switch (l.estado) {
    case EstadoSidecar::Presente:
      if (!l.receta || !l.bytes || *l.bytes != entrada) std::abort();
      break;
    case EstadoSidecar::Roto:
      if (l.receta || !l.bytes || *l.bytes != entrada) std::abort();
      break;
    case EstadoSidecar::Ilegible:
      if (largo <= kMaxBytesSidecar) std::abort();
      break;
    case EstadoSidecar::Ausente:
      std::abort();  // the file is there
  }
  return 0;
}
