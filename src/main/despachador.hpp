// despachar_comando: routes a request by its `cmd` to one of the 35 commands.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "comun/json.hpp"
#include "main/contexto.hpp"

namespace quill {

// Always an object with `ok`; never throws.
Valor despachar_comando(const Valor& peticion, ContextoComandos& ctx);

// The command name of a request: `cmd` when it is a string, else "".
std::string nombre_comando(const Valor& peticion);

// The routed names, in table order.
std::span<const std::string_view> nombres_comandos();

}  // namespace quill
