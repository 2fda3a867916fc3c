// Named detached threads whose body never lets an exception end the process.
#pragma once
#include <functional>
#include <string>

namespace quill {

// Starts a detached thread named `nombre` (the OS gets its first 15 bytes; a naming failure
// is ignored). Exceptions escaping `cuerpo` are absorbed. False when the thread could not start.
bool lanzar_hilo(const std::string& nombre, std::function<void()> cuerpo);

// Names the calling thread (truncated for the OS); failures ignored.
void nombrar_hilo_actual(const std::string& nombre);

}  // namespace quill
