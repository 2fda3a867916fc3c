// The style list as the `listo` reply carries it.
#pragma once
#include "comun/json.hpp"

namespace quill::estilos {

// estilos_a_valor(listar_estilos()): the style folder read afresh.
Valor lista_para_listo();

}  // namespace quill::estilos
