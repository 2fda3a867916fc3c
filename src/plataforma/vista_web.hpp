// The web view that hosts the interface document (WebKitGTK 4.1, loaded at run time so a
// machine without it runs in browser mode).
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "comun/resultado.hpp"

namespace quill::plataforma {

class Ventana;

class VistaWeb {
 public:
  virtual ~VistaWeb() = default;
  // Queues `script` for the page; the outcome is not awaited and failures are ignored.
  virtual void evaluar_script(const std::string& script) = 0;
};

struct ConfigVistaWeb {
  std::filesystem::path carpeta_datos;  // the web engine's data and cache folder
  std::string url;                      // initial address
  std::string origen;                   // "http://127.0.0.1:{port}/": addresses kept in the view
  // First local path of files dropped on the view (the engine would navigate to it).
  std::function<void(std::string ruta)> al_soltar;
  // The web process ended before the first page was committed: the view is dead, the caller
  // falls back to browser mode. Called on the main thread from the running loop.
  std::function<void()> al_fallar_inicio;
};

// Creates the view filling `ventana`, background 7/7/7, and starts loading `url`. Fails when
// the runtime library is missing or the view cannot be created. Main thread only.
Resultado<std::unique_ptr<VistaWeb>> crear_vista_web(Ventana& ventana, const ConfigVistaWeb& c);

// Navigation policy, pure.
enum class DecisionNavegacion {
  Permitir,          // stays in the view: our own origin, blob:, data:, about:
  NavegadorSistema,  // other http(s): handed to the system browser, the view stays
  Soltado,           // file: the engine's navigation to a dropped file; handed to al_soltar
  Ignorar,           // everything else
};
DecisionNavegacion decidir_navegacion(std::string_view uri, std::string_view origen);

}  // namespace quill::plataforma
