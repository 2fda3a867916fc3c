// GTK 3 window and loop. The wake-up deadline is a GSource with a ready time on the monotonic
// clock, so the loop sleeps in poll() until an event or the deadline and never spins.
#include <gtk/gtk.h>

#include <clocale>
#include <deque>

#include "plataforma/ventana.hpp"

namespace quill::plataforma {

namespace {

bool g_iniciado = false;

struct FuenteDespertar {
  GSource base;
  Ventana::Impl* impl;
};

// Microseconds on GLib's monotonic clock (CLOCK_MONOTONIC, the same as steady_clock here),
// rounded up so the loop never wakes before the instant asked for.
gint64 a_tiempo_glib(Instante t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return static_cast<gint64>((ns + 999) / 1000);
}

}  // namespace

struct Ventana::Impl : ControlBucle {
  GtkWidget* ventana = nullptr;
  GMainLoop* bucle = nullptr;
  GSource* despertador = nullptr;
  ManejadorEventos manejador;
  std::deque<Evento> pendientes;  // arrived before the loop ran

  void salir() override {
    if (bucle) g_main_loop_quit(bucle);
  }
  void despertar_en(Instante t) override { g_source_set_ready_time(despertador, a_tiempo_glib(t)); }

  void entregar(Evento ev) {
    if (!manejador) {
      pendientes.push_back(std::move(ev));
      return;
    }
    manejador(ev, *this);
  }
};

namespace {

gboolean despertar_dispatch(GSource* s, GSourceFunc, gpointer) {
  auto* impl = reinterpret_cast<FuenteDespertar*>(s)->impl;
  g_source_set_ready_time(s, -1);  // until the handler asks again
  impl->entregar(Evento{TipoEvento::Despertar, {}});
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kFuncionesDespertar = {nullptr, nullptr, despertar_dispatch, nullptr, nullptr, nullptr};

gboolean al_cerrar(GtkWidget*, GdkEvent*, gpointer datos) {
  static_cast<Ventana::Impl*>(datos)->entregar(Evento{TipoEvento::CierreSolicitado, {}});
  return TRUE;  // the window is destroyed with its owner, after the loop
}

// GTK_DEST_DEFAULT_ALL also finishes the drag after this handler.
void al_recibir_soltado(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* datos_sel, guint, guint,
                        gpointer datos) {
  auto* impl = static_cast<Ventana::Impl*>(datos);
  gchar** uris = gtk_selection_data_get_uris(datos_sel);
  for (gchar** u = uris; u && *u; ++u) {
    gchar* ruta = g_filename_from_uri(*u, nullptr, nullptr);
    if (!ruta) continue;  // not a local file
    impl->entregar(Evento{TipoEvento::ArchivoSoltado, ruta});
    g_free(ruta);
  }
  g_strfreev(uris);
}

}  // namespace

Estado iniciar_bucle_eventos() {
  if (g_iniciado) return exito();
  // Numbers are printed and parsed the C way whatever the user's locale.
  gtk_disable_setlocale();
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  GError* e = nullptr;
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &e)) {
    std::string texto = e && e->message ? e->message : "no se pudo abrir la pantalla";
    if (e) g_error_free(e);
    if (texto.empty()) texto = "no se pudo abrir la pantalla";
    return error(texto);
  }
  g_iniciado = true;
  return exito();
}

Ventana::Ventana(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Ventana::~Ventana() {
  if (!impl_) return;
  if (impl_->despertador) {
    g_source_destroy(impl_->despertador);
    g_source_unref(impl_->despertador);
  }
  if (impl_->ventana) gtk_widget_destroy(impl_->ventana);
  if (impl_->bucle) g_main_loop_unref(impl_->bucle);
}

Resultado<std::unique_ptr<Ventana>> Ventana::crear(const ConfigVentana& c) {
  if (!g_iniciado || !gdk_display_get_default()) return error("el bucle de eventos no está iniciado");
  auto impl = std::make_unique<Impl>();
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!w) return error("GTK no creó la ventana");
  impl->ventana = w;
  gtk_window_set_title(GTK_WINDOW(w), c.titulo.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w), c.ancho, c.alto);
  GdkGeometry g{};
  g.min_width = c.ancho_min;
  g.min_height = c.alto_min;
  gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &g, GDK_HINT_MIN_SIZE);
  if (c.maximizada) gtk_window_maximize(GTK_WINDOW(w));

  static const GtkTargetEntry kDestinos[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(w, GTK_DEST_DEFAULT_ALL, kDestinos, 1, GDK_ACTION_COPY);
  g_signal_connect(w, "drag-data-received", G_CALLBACK(al_recibir_soltado), impl.get());
  g_signal_connect(w, "delete-event", G_CALLBACK(al_cerrar), impl.get());

  impl->bucle = g_main_loop_new(nullptr, FALSE);
  impl->despertador = g_source_new(&kFuncionesDespertar, sizeof(FuenteDespertar));
  reinterpret_cast<FuenteDespertar*>(impl->despertador)->impl = impl.get();
  g_source_set_ready_time(impl->despertador, -1);
  g_source_attach(impl->despertador, nullptr);

  gtk_widget_show_all(w);
  return std::unique_ptr<Ventana>(new Ventana(std::move(impl)));
}

std::optional<std::uint32_t> Ventana::refresco_mhz() const {
  GdkDisplay* d = gtk_widget_get_display(impl_->ventana);
  GdkWindow* gw = gtk_widget_get_window(impl_->ventana);
  GdkMonitor* m = nullptr;
  if (d && gw) m = gdk_display_get_monitor_at_window(d, gw);
  if (!m && d) m = gdk_display_get_primary_monitor(d);
  if (!m) return std::nullopt;
  const int mhz = gdk_monitor_get_refresh_rate(m);
  if (mhz <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(mhz);
}

void Ventana::ejecutar(ManejadorEventos manejador) {
  impl_->manejador = std::move(manejador);
  g_source_set_ready_time(impl_->despertador, 0);  // the first wake-up at once
  bool cerrar = false;
  while (!impl_->pendientes.empty()) {
    Evento ev = std::move(impl_->pendientes.front());
    impl_->pendientes.pop_front();
    cerrar = cerrar || ev.tipo == TipoEvento::CierreSolicitado;
    impl_->manejador(ev, *impl_);
  }
  if (!cerrar) g_main_loop_run(impl_->bucle);
  impl_->manejador = nullptr;
}

void* Ventana::nativa() const { return impl_->ventana; }

}  // namespace quill::plataforma
