// Yes/no box: GtkMessageDialog without a parent, run modally.
#include <gtk/gtk.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "plataforma/caja_mensaje.hpp"

namespace quill::plataforma {

namespace {
constexpr const char* kAjustePrueba = "QUILLMERE_PRUEBA_CAJA";  // "si" | "no"

// Guards g_backend, which tests may set from a thread other than the one asking.
std::mutex g_m;
BackendCaja g_backend;
}  // namespace

void fijar_backend_caja(BackendCaja f) {
  std::lock_guard l(g_m);
  g_backend = std::move(f);
}

RespuestaCaja preguntar_si_no(const std::string& titulo, const std::string& texto) {
  {
    std::lock_guard l(g_m);
    // The backend runs with g_m held, and std::mutex is not recursive, so `f` must not call
    // preguntar_si_no or fijar_backend_caja.
    if (g_backend) return g_backend(titulo, texto);
  }
  // An empty value counts as unset; any other text than exactly "si", "SI" included, answers No.
  if (const char* v = std::getenv(kAjustePrueba); v && *v)
    return std::string_view(v) == "si" ? RespuestaCaja::Si : RespuestaCaja::No;
  if (!gdk_display_get_default()) return RespuestaCaja::No;

  // The "%s" keeps percent signs in `texto` from being read as format directives.
  GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                        GTK_BUTTONS_YES_NO, "%s", texto.c_str());
  gtk_window_set_title(GTK_WINDOW(d), titulo.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
  const gint r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  // Closing the window without pressing a button also ends here as No.
  return r == GTK_RESPONSE_YES ? RespuestaCaja::Si : RespuestaCaja::No;
}

}  // namespace quill::plataforma
