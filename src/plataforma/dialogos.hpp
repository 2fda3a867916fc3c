// Native Open, Save and folder dialogs. Callable from any thread: the call is carried to the
// main loop and the caller waits for the answer. A test backend replaces the real dialogs.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// The chosen path, or nullopt when the user cancelled (or no dialog could be shown: no
// display, or no main loop running).
std::optional<std::string> mostrar_dialogo(const PeticionDialogo& p);

// Test backend: every dialog is answered by `f` instead (nullptr restores the real one).
using BackendDialogos = std::function<std::optional<std::string>(const PeticionDialogo&)>;
void fijar_backend_dialogos(BackendDialogos f);

// ---- The program's three dialogs -----------------------------------------------------------

namespace textos_dialogo {
inline constexpr std::string_view kTituloAbrir = "Quillmere Studio — Abrir RAW / DNG / Fotografía";
inline constexpr std::string_view kFiltroFotos =
    "Fotografías y RAW (*.nef;*.dng;*.cr2;*.cr3;*.arw;*.raf;*.jpg;*.png;*.tif;*.webp)";
inline constexpr std::string_view kPatronesFotos =
    "*.nef;*.dng;*.cr2;*.cr3;*.arw;*.raf;*.orf;*.rw2;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.webp";
inline constexpr std::string_view kFiltroTodos = "Todos los archivos (*.*)";
inline constexpr std::string_view kTituloGuardar = "Quillmere Studio — Exportar Fotografía";
inline constexpr std::string_view kFiltroImagen = "Imagen (*.{})";
inline constexpr std::string_view kFiltroTodosCorto = "Todos (*.*)";
inline constexpr std::string_view kTituloCarpetaFotos = "Seleccionar Carpeta de Fotografías RAW / JPG";
inline constexpr std::string_view kBotonAbrir = "_Abrir";
inline constexpr std::string_view kBotonGuardar = "_Guardar";
inline constexpr std::string_view kBotonElegir = "_Seleccionar";
inline constexpr std::string_view kBotonCancelar = "_Cancelar";
inline constexpr std::string_view kPreguntaReemplazar = "Ya existe un archivo llamado «{}». ¿Reemplazarlo?";
inline constexpr std::string_view kNoExiste = "El archivo «{}» no existe.";
}  // namespace textos_dialogo

// A suggested file name is cut to this many characters.
inline constexpr std::size_t kMaxCaracteresNombre = 4095;

// The photo Open dialog.
PeticionDialogo peticion_abrir();
// The folder picker with the caller's title.
PeticionDialogo peticion_carpeta(std::string titulo);
// The export Save dialog: suggested name "nombre.ext" with ext = `formato` lower-cased (A-Z).
PeticionDialogo peticion_guardar(std::string_view nombre, std::string_view formato);

std::optional<std::filesystem::path> dialogo_abrir();
std::optional<std::filesystem::path> elegir_carpeta(std::string titulo);
std::optional<std::filesystem::path> dialogo_guardar(std::string_view nombre, std::string_view formato);

// ---- Rules the dialogs apply (pure) ---------------------------------------------------------

// Glob match (* and ?) of a file name against one pattern, without regard to case; "*.*"
// matches every name, as it does on the systems the patterns come from.
bool coincide_patron(std::string_view nombre, std::string_view patron);
bool coincide_filtro(std::string_view nombre, const FiltroDialogo& f);
// "a;b;c" -> {"a", "b", "c"}.
std::vector<std::string> separar_patrones(std::string_view lista);
// The name a Save dialog writes: `escrito` plus "." + ext when its file name has no extension
// (and ext is not empty).
std::string nombre_guardado(std::string_view escrito, std::string_view extension_defecto);

}  // namespace quill::plataforma
