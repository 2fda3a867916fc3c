// Test-only entry point: the program's loopback server with its real command dispatcher,
// serving the embedded interface document, with fake dialogs and no window.
//
// Environment: QUILLMERE_TOKEN (launch token, required), LOCALAPPDATA (a temporary data folder,
// set by the test), QUILL_DIALOGO_RESPUESTA (a file whose first line answers every native dialog;
// a missing or empty file is a cancelled dialog). Prints "PUERTO <n>" on stdout once listening.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "main/servidor_http.hpp"
#include "plataforma/dialogos.hpp"
#include "ui_embebido/documento_ui.hpp"

namespace {

std::optional<std::string> respuesta_dialogo(const quill::plataforma::PeticionDialogo&) {
  const char* archivo = std::getenv("QUILL_DIALOGO_RESPUESTA");
  if (!archivo || !*archivo) return std::nullopt;
  std::ifstream in(archivo);
  std::string linea;
  if (!in || !std::getline(in, linea) || linea.empty()) return std::nullopt;
  return linea;
}

}  // namespace

int main() {
  const char* token = std::getenv("QUILLMERE_TOKEN");
  if (!token || !*token) {
    std::fprintf(stderr, "QUILLMERE_TOKEN no definido\n");
    return 2;
  }
  quill::plataforma::fijar_backend_dialogos(respuesta_dialogo);
  quill::PerfilHardware perfil;
  perfil.nombre_gpu = "GPU de pruebas";
  perfil.tier = 2;
  perfil.hilos_cpu = 4;
  perfil.conectividad->store(2);
  auto escucha = quill::abrir_escucha();
  if (!escucha) {
    std::fprintf(stderr, "%s\n", escucha.error().c_str());
    return 1;
  }
  std::printf("PUERTO %u\n", static_cast<unsigned>(escucha->puerto()));
  std::fflush(stdout);
  quill::bucle_aceptar(std::move(*escucha), quill::contexto_nuevo(std::move(perfil)),
                       quill::ConfigServidor{token, quill::documento_ui()});
}
