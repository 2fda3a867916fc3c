// WebKitGTK 4.1 host. The library is opened with dlopen and only the few functions used are
// looked up, so the program runs (in browser mode) where the runtime is not installed.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstring>

#include "plataforma/procesos.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/vista_web.hpp"

namespace quill::plataforma {

namespace {

constexpr const char* kBibliotecaWebKit = "libwebkit2gtk-4.1.so.0";

// WebKit's own enumerations, as its headers define them.
constexpr int kDecisionNavegacion = 0;  // WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
constexpr int kDecisionVentanaNueva = 1;  // WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
constexpr int kCargaConfirmada = 2;     // WEBKIT_LOAD_COMMITTED

// Objects travel as void* because no WebKit header is included. Each signature must match the
// library's own: dlsym checks no types, and a mismatch would break the call at run time.
struct ApiWebKit {
  void* (*data_manager_new)(const char* primera, ...) = nullptr;
  void* (*context_new_with_data_manager)(void* manager) = nullptr;
  GtkWidget* (*web_view_new_with_context)(void* context) = nullptr;
  void (*set_background_color)(void* view, const GdkRGBA* rgba) = nullptr;
  void (*load_uri)(void* view, const char* uri) = nullptr;
  void (*evaluate_javascript)(void* view, const char* script, gssize largo, const char* mundo,
                              const char* origen, void* cancelable, void* cb, void* datos) = nullptr;
  void (*run_javascript)(void* view, const char* script, void* cancelable, void* cb, void* datos) = nullptr;
  void* (*navigation_decision_get_action)(void* decision) = nullptr;
  void* (*navigation_action_get_request)(void* action) = nullptr;
  const char* (*uri_request_get_uri)(void* request) = nullptr;
  void (*decision_use)(void* decision) = nullptr;
  void (*decision_ignore)(void* decision) = nullptr;
};

// The field passed as `destino` fixes the type of the cast. A missing symbol leaves it null and
// gives false, which ends the && chain in cargar_api.
template <class F>
bool buscar(void* h, const char* nombre, F& destino) {
  destino = reinterpret_cast<F>(::dlsym(h, nombre));
  return destino != nullptr;
}

// Loaded once and kept for the process: the engine's threads outlive any view.
const ApiWebKit* cargar_api(std::string& error_texto) {
  // The initialiser of `cargada` runs once, on the first call. Later calls reuse its result, so a
  // failed load is not tried again and each caller gets the same stored reason.
  static ApiWebKit api;
  static std::string error_carga;
  static bool cargada = [] {
    // RTLD_NOW resolves the library's functions here, so a broken installation shows up as a load
    // error and not in the middle of a later call.
    void* h = ::dlopen(kBibliotecaWebKit, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      const char* e = ::dlerror();
      error_carga = std::string("no se pudo cargar ") + kBibliotecaWebKit + ": " + (e ? e : "?");
      return false;
    }
    const bool ok = buscar(h, "webkit_website_data_manager_new", api.data_manager_new) &&
                    buscar(h, "webkit_web_context_new_with_website_data_manager",
                           api.context_new_with_data_manager) &&
                    buscar(h, "webkit_web_view_new_with_context", api.web_view_new_with_context) &&
                    buscar(h, "webkit_web_view_set_background_color", api.set_background_color) &&
                    buscar(h, "webkit_web_view_load_uri", api.load_uri) &&
                    buscar(h, "webkit_navigation_policy_decision_get_navigation_action",
                           api.navigation_decision_get_action) &&
                    buscar(h, "webkit_navigation_action_get_request", api.navigation_action_get_request) &&
                    buscar(h, "webkit_uri_request_get_uri", api.uri_request_get_uri) &&
                    buscar(h, "webkit_policy_decision_use", api.decision_use) &&
                    buscar(h, "webkit_policy_decision_ignore", api.decision_ignore);
    // evaluate_javascript replaced run_javascript in 2.40; either serves.
    const bool script = buscar(h, "webkit_web_view_evaluate_javascript", api.evaluate_javascript) ||
                        buscar(h, "webkit_web_view_run_javascript", api.run_javascript);
    // The || stops at the first hit, so run_javascript stays null when evaluate_javascript exists;
    // evaluar_script chooses by that.
    if (!ok || !script) {
      error_carga = std::string(kBibliotecaWebKit) + " no ofrece las funciones que se usan";
      return false;
    }
    return true;
  }();
  if (!cargada) {
    error_texto = error_carga;
    return nullptr;
  }
  return &api;
}

// Ties the engine's signals to the callbacks in config_. The handlers receive `this` as their
// data, so the object must not move and must disconnect them before it goes.
class VistaWebKit final : public VistaWeb {
 public:
  VistaWebKit(const ApiWebKit& api, GtkWidget* vista, ConfigVistaWeb c)
      : api_(api), vista_(vista), config_(std::move(c)) {
    // Held besides the reference the container takes: if the window is destroyed first, vista_
    // still points to a live object when the destructor uses it.
    g_object_ref(vista_);
    g_signal_connect(vista_, "decide-policy", G_CALLBACK(al_decidir), this);
    g_signal_connect(vista_, "load-changed", G_CALLBACK(al_cambiar_carga), this);
    g_signal_connect(vista_, "web-process-terminated", G_CALLBACK(al_terminar_proceso), this);
  }

  ~VistaWebKit() override {
    // Disconnecting comes first, so that destroying the widget cannot call back into a
    // half-destroyed object.
    g_signal_handlers_disconnect_by_data(vista_, this);
    // A pending idle call holds `this` and would run after the object is gone.
    if (aviso_fallo_) g_source_remove(aviso_fallo_);
    gtk_widget_destroy(vista_);  // leaves the window
    g_object_unref(vista_);
  }

  void cargar() { api_.load_uri(vista_, config_.url.c_str()); }

  void evaluar_script(const std::string& script) override {
    // Set only when the web process ended before the first commit; from then on scripts are
    // dropped.
    if (muerta_) return;
    if (api_.evaluate_javascript)
      api_.evaluate_javascript(vista_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                               nullptr, nullptr, nullptr, nullptr);
    else
      api_.run_javascript(vista_, script.c_str(), nullptr, nullptr, nullptr);
  }

 private:
  // Returning TRUE tells WebKit the decision is taken here, so each path that does so must first
  // call decision_use or decision_ignore. FALSE leaves it to the default handler.
  static gboolean al_decidir(GtkWidget*, void* decision, int tipo, gpointer datos) {
    auto* self = static_cast<VistaWebKit*>(datos);
    if (tipo != kDecisionNavegacion && tipo != kDecisionVentanaNueva) return FALSE;  // responses: default
    const ApiWebKit& api = self->api_;
    void* accion = api.navigation_decision_get_action(decision);
    void* peticion = accion ? api.navigation_action_get_request(accion) : nullptr;
    const char* uri = peticion ? api.uri_request_get_uri(peticion) : nullptr;
    // Without an address there is nothing to judge, so the navigation is refused.
    if (!uri) {
      api.decision_ignore(decision);
      return TRUE;
    }
    switch (decidir_navegacion(uri, self->config_.origen)) {
      case DecisionNavegacion::Permitir:
        // Permission covers only navigation in this view: a data: address that asks for a new
        // window is Permitir too, yet it falls through to the ignore below.
        if (tipo == kDecisionNavegacion) {
          api.decision_use(decision);
          return TRUE;
        }
        api.decision_ignore(decision);  // no second window
        return TRUE;
      case DecisionNavegacion::NavegadorSistema:
        (void)abrir_en_navegador(uri);
        break;
      case DecisionNavegacion::Soltado:
        // al_soltar may be unset, and calling an empty std::function would throw through the
        // engine's C frames. The path is null when the URI does not name a local file.
        if (tipo == kDecisionNavegacion && self->config_.al_soltar) {
          if (gchar* ruta = g_filename_from_uri(uri, nullptr, nullptr)) {
            std::string r = ruta;
            g_free(ruta);
            self->config_.al_soltar(std::move(r));
          }
        }
        break;
      case DecisionNavegacion::Ignorar:
        break;
    }
    // Common ending for the cases that leave the view where it is: handed to the browser, handed
    // to al_soltar, or ignored.
    api.decision_ignore(decision);
    return TRUE;
  }

  // The flag is never cleared, so one committed page is enough for al_terminar_proceso to ignore
  // later ends of the web process.
  static void al_cambiar_carga(GtkWidget*, int evento, gpointer datos) {
    if (evento == kCargaConfirmada) static_cast<VistaWebKit*>(datos)->confirmada_ = true;
  }

  static void al_terminar_proceso(GtkWidget*, int, gpointer datos) {
    auto* self = static_cast<VistaWebKit*>(datos);
    // The second test keeps the failure from being reported twice.
    if (self->confirmada_ || self->muerta_) return;
    self->muerta_ = true;
    gtk_widget_hide(self->vista_);
    // Reported from the loop, not from inside the engine's signal.
    self->aviso_fallo_ = g_idle_add(
        [](gpointer d) -> gboolean {
          auto* s = static_cast<VistaWebKit*>(d);
          // Cleared before the callback because the source disappears on return; the destructor
          // would otherwise try to remove an id that is no longer valid.
          s->aviso_fallo_ = 0;
          if (s->config_.al_fallar_inicio) s->config_.al_fallar_inicio();
          return G_SOURCE_REMOVE;
        },
        self);
  }

  // Refers to the static table in cargar_api, which is not tied to any view.
  const ApiWebKit& api_;
  GtkWidget* vista_;
  ConfigVistaWeb config_;
  bool confirmada_ = false;
  bool muerta_ = false;
  // Id of the pending idle source; 0 when there is none.
  guint aviso_fallo_ = 0;
};

}  // namespace

Resultado<std::unique_ptr<VistaWeb>> crear_vista_web(Ventana& ventana, const ConfigVistaWeb& c) {
  std::string fallo;
  const ApiWebKit* api = cargar_api(fallo);
  if (!api) return error(fallo);

  const std::string datos = (c.carpeta_datos / "datos").string();
  const std::string cache = (c.carpeta_datos / "cache").string();
  // The property list is variadic and must end in nullptr. The paths are named locals so that
  // their c_str() pointers stay valid during the call.
  void* gestor = api->data_manager_new("base-data-directory", datos.c_str(), "base-cache-directory",
                                       cache.c_str(), nullptr);
  if (!gestor) return error("WebKitGTK no creó el gestor de datos");
  void* contexto = api->context_new_with_data_manager(gestor);
  // The context holds its own reference to the manager, so ours is dropped even when no context
  // was created.
  g_object_unref(gestor);
  if (!contexto) return error("WebKitGTK no creó el contexto web");
  GtkWidget* vista = api->web_view_new_with_context(contexto);
  g_object_unref(contexto);  // the view keeps its own reference
  if (!vista) return error("WebKitGTK no creó la vista web");

  // GdkRGBA channels go from 0 to 1, so 7 of 255 becomes about 0.027. It is set before the view is
  // shown, so the default background does not appear first.
  const GdkRGBA fondo{7.0 / 255.0, 7.0 / 255.0, 7.0 / 255.0, 1.0};
  api->set_background_color(vista, &fondo);
  auto host = std::make_unique<VistaWebKit>(*api, vista, c);
  gtk_container_add(GTK_CONTAINER(ventana.nativa()), vista);
  gtk_widget_show(vista);
  // Loading comes last: the constructor has connected the signals by then, so al_decidir also
  // judges the first address and al_cambiar_carga sees its commit.
  host->cargar();
  return std::unique_ptr<VistaWeb>(std::move(host));
}

}  // namespace quill::plataforma
