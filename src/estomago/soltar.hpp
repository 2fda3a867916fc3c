// Drop ingest: a photo dropped on the window loads on its own thread and reaches the page as
// a script on canal_scripts.
#pragma once
#include <string>
#include <vector>

#include "comun/canal_scripts.hpp"

namespace quill::estomago {

// The script for a loaded photo (record form of FotoCargada) or for a failure (the error text
// as a JSON string). Both built by the JSON writers, never by pasting texts.
std::string script_foto_cargada(const std::string& registro_compacto);
std::string script_notificacion(const std::string& texto);

// The thread body: load, build the script, send it. Never throws.
void cargar_foto_y_notificar(const std::string& ruta, const EmisorScripts& emisor);

// Starts the thread "druvo-estomago-drop" for one path. A thread that cannot start is ignored.
void lanzar_hilo_soltar(std::string ruta, EmisorScripts emisor);

// A drop on the web view: only the first path loads. Always true (the event was handled).
bool manejar_soltar_archivos(const std::vector<std::string>& rutas, const EmisorScripts& emisor);

}  // namespace quill::estomago
