// Fuzz target for RAW files: LibRaw's open and unpack and our passes, through the adapter the
// program uses, with a memory cap below the fuzzer's own limit so that a file announcing a
// huge sensor trips our refusal and not the fuzzer. Any bytes give a frame or an error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "musculos/raw14/libraw_adaptador.hpp"
#include "../soporte_archivo.hpp"

namespace {
// Far below the 2 GiB the campaign gives each process, sanitizer shadow included; small
// enough that a header announcing a full-size sensor is refused before LibRaw unpacks it
// (a cut file would otherwise decode seconds of zeros under the sanitizers).
constexpr std::uint64_t kTopeMemoria = 32u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const auto ruta = quill::fuzz::escribir_entrada("foto.dng", datos, largo);
  quill::OpcionesDecodificacion op;
  op.max_bytes = kTopeMemoria;
  op.hilos = 1;
  const auto r = quill::decodificar_raw14_con(ruta.string(), 512, op);
  if (!r) {
    if (r.error().empty()) std::abort();
    return 0;
  }
  if (r->ancho == 0 || r->alto == 0 || r->pixeles_rgba.size() != std::size_t{r->ancho} * r->alto * 4) std::abort();
  return 0;
}
