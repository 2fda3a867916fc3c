// Starting other programs: an argument vector, never a shell; children reaped by their pid.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "comun/resultado.hpp"

namespace quill::plataforma {

// Starts argv[0] (looked up in PATH when it has no '/') with `argv`, without waiting. A
// background thread reaps exactly this child. The error names the program and the system's
// reason.
Resultado<pid_t> lanzar_programa(const std::vector<std::string>& argv);
// As lanzar_programa, with the system's reason alone as the error (for callers that put it in
// a message of their own).
Resultado<pid_t> lanzar_proceso(const std::vector<std::string>& argv);

// The system browser command: the setting QUILLMERE_NAVEGADOR, default "xdg-open".
std::string comando_navegador();

// Opens `url` with comando_navegador() as its only argument.
Estado abrir_en_navegador(const std::string& url);

// Raises this process's soft limit of open files to `cuantos` (never above the hard limit,
// never lowering it). Failures are ignored.
void ampliar_archivos_abiertos(unsigned cuantos);

}  // namespace quill::plataforma
