// A yes/no message box without an owner window (GtkMessageDialog), with a test backend.
#pragma once
#include <functional>
#include <string>

namespace quill::plataforma {

enum class RespuestaCaja { Si, No };

// Modal on the calling (main) thread until answered. With the setting QUILLMERE_PRUEBA_CAJA
// ("si" or "no") nothing is shown and that is the answer; without a display the answer is No.
RespuestaCaja preguntar_si_no(const std::string& titulo, const std::string& texto);

// Test backend: every box is answered by `f` instead (nullptr restores the real one).
using BackendCaja = std::function<RespuestaCaja(const std::string& titulo, const std::string& texto)>;
void fijar_backend_caja(BackendCaja f);

}  // namespace quill::plataforma
