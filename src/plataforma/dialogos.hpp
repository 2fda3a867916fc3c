// Native Open, Save and folder dialogs. Callable from any thread: the call is carried to the
// main loop and the caller waits for the answer. A test backend replaces the real dialogs.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quill::plataforma {

struct FiltroDialogo {
  std::string nombre;                  // "Fotos RAW"
  std::vector<std::string> patrones;   // {"*.nef", "*.dng"}; matched without regard to case
};

enum class TipoDialogo { Abrir, Guardar, Carpeta };

struct PeticionDialogo {
  TipoDialogo tipo = TipoDialogo::Abrir;
  std::string titulo;
  std::vector<FiltroDialogo> filtros;
  std::string nombre_inicial;      // Save: suggested file name
  std::string extension_defecto;   // Save: appended when the typed name has none ("png")
};

// The chosen path, or nullopt when the user cancelled (or no dialog could be shown).
std::optional<std::string> mostrar_dialogo(const PeticionDialogo& p);

// Test backend: every dialog is answered by `f` instead (nullptr restores the real one).
using BackendDialogos = std::function<std::optional<std::string>(const PeticionDialogo&)>;
void fijar_backend_dialogos(BackendDialogos f);

}  // namespace quill::plataforma
