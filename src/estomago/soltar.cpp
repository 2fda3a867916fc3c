/*
 * Loads a dropped photo on a separate thread and reports the outcome to the page as a JavaScript
 * call. The drop handler hands the first path to that thread, which turns either the loaded record
 * or an error text into one script and sends it through the emitter. Each script tests for its
 * callback first, so a page that has not defined it ignores the call.
 */
#include "estomago/soltar.hpp"

#include "comun/hilos.hpp"
#include "comun/json.hpp"
#include "comun/registro_json.hpp"
#include "estomago/cargar_foto.hpp"
#include "estomago/foto_cargada.hpp"
#include "estomago/textos.hpp"

namespace quill::estomago {

namespace {
const std::string kHiloSoltar = "druvo-estomago-drop";
}

// The argument goes into the script unquoted, so it must already be complete JSON.
std::string script_foto_cargada(const std::string& registro_compacto) {
  return "if(window.__onFotoCargada)window.__onFotoCargada(" + registro_compacto + ");";
}

std::string script_notificacion(const std::string& texto) {
  return "if(window.__onNotificacion)window.__onNotificacion(" + serializar_compacto(Valor(texto)) + ");";
}

void cargar_foto_y_notificar(const std::string& ruta, const EmisorScripts& emisor) {
  try {
    std::string script;
    // The inner try turns a failed load into a notification; the outer one also covers building
    // and sending that notification.
    try {
      auto foto = cargar_foto(ruta);
      script = foto ? script_foto_cargada(registro::escribir(foto_a_registro(*foto), registro::Forma::Compacta))
                    : script_notificacion(foto.error());
    } catch (const std::exception& e) {
      script = script_notificacion(std::string(textos_miniaturas::kErrorSoltada) + ": " + e.what());
    } catch (...) {
      script = script_notificacion(std::string(textos_miniaturas::kErrorSoltada));
    }
    (void)emisor.enviar(std::move(script));  // a closed channel: the page is gone
  } catch (...) {
    // Even the notification could not be built or queued (no memory): nothing to show it with.
  }
}

// The closure owns the path and the emitter, so neither depends on the caller's variables once the
// thread runs.
void lanzar_hilo_soltar(std::string ruta, EmisorScripts emisor) {
  (void)lanzar_hilo(kHiloSoltar, [ruta = std::move(ruta), emisor = std::move(emisor)] {
    cargar_foto_y_notificar(ruta, emisor);
  });
}

bool manejar_soltar_archivos(const std::vector<std::string>& rutas, const EmisorScripts& emisor) {
  if (!rutas.empty()) lanzar_hilo_soltar(rutas.front(), emisor);
  return true;
}

}  // namespace quill::estomago
