#include "estilos/lista_estilos.hpp"

namespace quill::estilos {

// Until the style library is built, the list is empty.
Valor lista_para_listo() { return Valor::array(); }

}  // namespace quill::estilos
