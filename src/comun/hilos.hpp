// Named detached threads whose body never lets an exception end the process, and the
// processors they may run on.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace quill {

// Starts a detached thread named `nombre` (the OS gets its first 15 bytes; a naming failure
// is ignored). Exceptions escaping `cuerpo` are absorbed. False when the thread could not start.
bool lanzar_hilo(const std::string& nombre, std::function<void()> cuerpo);

// Names the calling thread (truncated for the OS); failures ignored.
void nombrar_hilo_actual(const std::string& nombre);

// Processors this process may run on (its affinity mask, which a container or `taskset` may
// narrow); the online count when the mask cannot be read; at least 1.
std::size_t procesadores_disponibles();

}  // namespace quill
