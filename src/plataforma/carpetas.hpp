// Per-user folders: the local application-data folder and where the program keeps user data.
#pragma once
#include <filesystem>
#include <string>

namespace quill::plataforma {

// $HOME when set, else the account's home folder, else "/".
std::filesystem::path carpeta_personal();

// LOCALAPPDATA when set, else $XDG_DATA_HOME, else ~/.local/share; created with mode 0700.
std::filesystem::path carpeta_datos_locales();

// Folder "Quillmere" inside carpeta_datos_locales() (edit history, user data that the
// program would keep beside its executable elsewhere: the style library). Created 0700.
std::filesystem::path carpeta_quillmere();

// User data that would live beside the executable: carpeta_quillmere() / nombre.
std::filesystem::path carpeta_junto_al_programa(const std::string& nombre);

// Creates each missing component of `p` with mode 0700; existing folders are left as they
// are. Failures are silent: the caller's own use of the folder reports them.
void crear_carpeta_privada(const std::filesystem::path& p);

}  // namespace quill::plataforma
