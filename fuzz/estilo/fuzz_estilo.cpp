// Fuzz target for the style library reader through its folder: a style file of any bytes
// is listed or skipped, never more than one style comes of it, and a listed style survives
// its own written form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "estilos/biblioteca.hpp"
#include "estilos/estilo.hpp"
#include "../soporte_archivo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace quill::estilos;
  quill::fuzz::escribir_entrada("Mate.qmvstyle", datos, largo);
  const auto lista = listar_estilos(quill::fuzz::carpeta_fuzz());
  if (lista.size() > 1) std::abort();
  if (lista.empty()) return 0;
  const auto texto = escribir_estilo_legible(lista[0]);
  if (!texto) return 0;  // a number the written form cannot hold
  const auto otra = estilo_desde_json(*texto);
  if (!otra) std::abort();
  const auto otra_vez = escribir_estilo_legible(*otra);
  if (!otra_vez || *otra_vez != *texto) std::abort();
  return 0;
}
