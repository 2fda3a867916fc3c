// The AI service's companions on this computer: its status, the busy flag with which the user
// pauses its use of the GPU, its tray program and its folder indexer.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "servicio_oxvel/ajustes.hpp"

namespace quill::oxvel {

// ajustes.bandera / ".oxvel_ocupada"; any entry there means "busy".
std::filesystem::path ruta_bandera(const AjustesOxvel& a);
bool bandera_presente(const AjustesOxvel& a);

// ajustes.herramientas / "Oxvel_Studio_Tray.exe" when it is a regular file (links followed).
std::optional<std::filesystem::path> buscar_tray_oxvel(const AjustesOxvel& a);

struct EstadoOxvel {
  bool activo = false;  // the service answered "/health", whatever the status
  std::uint16_t http_code = 0;
  Valor health;         // the reply body, untouched
  std::string msg;      // why it did not answer
  bool ocupada_manual = false;  // the busy flag, when it did not answer
  std::optional<std::filesystem::path> tray;
};
EstadoOxvel consultar_estado_oxvel(const AjustesOxvel& a);

struct CambioOcupada {
  bool ocupada = false;  // the flag's state after the change (as found when it failed)
  std::string msg;
};
// Creates the flag with "ocupada\n" when absent, else removes it.
CambioOcupada alternar_ocupada(const AjustesOxvel& a);

// Starts the tray program by its full path, no arguments, not waited for. Success: the started
// message; errors: "No se encontró …", "No se pudo iniciar …: {reason}".
Resultado<std::string> lanzar_tray_oxvel(const AjustesOxvel& a);

// Starts [python, script, carpeta] without waiting; the folder is not checked. Success: the
// "Indexando '{}' …" message; errors: the missing script, "No se pudo lanzar indexador …".
Resultado<std::string> lanzar_indexador_oxvel(const AjustesOxvel& a, const std::string& carpeta);

}  // namespace quill::oxvel
