/*
 * Turns the styles just read from the folder into the reply value.
 */
#include "estilos/lista_estilos.hpp"

#include "estilos/biblioteca.hpp"

namespace quill::estilos {

Valor lista_para_listo() { return estilos_a_valor(listar_estilos()); }

}  // namespace quill::estilos
