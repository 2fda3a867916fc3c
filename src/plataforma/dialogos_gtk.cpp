// GTK 3 dialogs. GTK is only touched on the thread that runs the default main context: a
// caller on another thread posts the dialog there and waits; the dialog is shown without a
// nested loop and answers through its "response" signal, so several dialogs (and a modal
// message box of the main thread) can be up at once without blocking each other.
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "comun/plantilla.hpp"
#include "plataforma/dialogos.hpp"

namespace quill::plataforma {

namespace {

// How often a waiting caller checks that the main loop is still running.
constexpr auto kIntervaloVigilancia = std::chrono::milliseconds(250);

std::mutex g_backend_m;
BackendDialogos g_backend;

struct Tarea {
  PeticionDialogo peticion;
  std::mutex m;
  std::condition_variable cv;
  bool empezada = false;
  bool cancelada = false;  // the caller gave up before the dialog was shown
  bool hecha = false;
  std::optional<std::string> resultado;

  void terminar(std::optional<std::string> r) {
    {
      std::lock_guard l(m);
      resultado = std::move(r);
      hecha = true;
    }
    cv.notify_all();
  }
};

gboolean filtro_sin_mayusculas(const GtkFileFilterInfo* info, gpointer datos) {
  const auto* f = static_cast<const FiltroDialogo*>(datos);
  const char* nombre = info->display_name ? info->display_name : info->filename;
  if (!nombre) return FALSE;
  std::string base = nombre;
  if (auto barra = base.rfind('/'); barra != std::string::npos) base.erase(0, barra + 1);
  return coincide_filtro(base, *f) ? TRUE : FALSE;
}

void agregar_filtros(GtkFileChooser* chooser, const std::vector<FiltroDialogo>& filtros) {
  for (const FiltroDialogo& f : filtros) {
    GtkFileFilter* gf = gtk_file_filter_new();
    gtk_file_filter_set_name(gf, f.nombre.c_str());
    gtk_file_filter_add_custom(gf, static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME),
                               filtro_sin_mayusculas, new FiltroDialogo(f),
                               [](gpointer d) { delete static_cast<FiltroDialogo*>(d); });
    gtk_file_chooser_add_filter(chooser, gf);  // the chooser takes the floating reference
  }
}

bool preguntar(GtkWindow* padre, GtkMessageType tipo, GtkButtonsType botones, const std::string& texto) {
  GtkWidget* d = gtk_message_dialog_new(padre, GTK_DIALOG_MODAL, tipo, botones, "%s", texto.c_str());
  // Modal within its chooser's group only: other dialogs and windows keep working.
  if (padre) gtk_window_group_add_window(gtk_window_get_group(padre), GTK_WINDOW(d));
  const gint r = gtk_dialog_run(GTK_DIALOG(d));
  gtk_widget_destroy(d);
  return r == GTK_RESPONSE_YES;
}

std::optional<std::string> nombre_elegido(GtkFileChooser* chooser) {
  gchar* f = gtk_file_chooser_get_filename(chooser);  // null for places without a local path
  if (!f) return std::nullopt;
  std::string r = f;
  g_free(f);
  if (r.empty()) return std::nullopt;
  return r;
}

// Response of the chooser: returns false when the dialog must stay open.
bool aceptar(GtkWidget* w, Tarea& t, std::optional<std::string>& r) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
  auto elegido = nombre_elegido(chooser);
  if (!elegido) return true;
  std::error_code ec;
  switch (t.peticion.tipo) {
    case TipoDialogo::Abrir:
      if (!std::filesystem::is_regular_file(*elegido, ec)) {
        preguntar(GTK_WINDOW(w), GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                  rellenar(textos_dialogo::kNoExiste, *elegido));
        return false;
      }
      break;
    case TipoDialogo::Guardar: {
      elegido = nombre_guardado(*elegido, t.peticion.extension_defecto);
      if (std::filesystem::exists(*elegido, ec)) {
        const std::string nombre = std::filesystem::path(*elegido).filename().string();
        if (!preguntar(GTK_WINDOW(w), GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                       rellenar(textos_dialogo::kPreguntaReemplazar, nombre)))
          return false;
      }
      break;
    }
    case TipoDialogo::Carpeta:
      break;
  }
  r = std::move(elegido);
  return true;
}

void al_responder(GtkDialog* d, gint respuesta, gpointer datos) {
  auto& t = **static_cast<std::shared_ptr<Tarea>*>(datos);
  std::optional<std::string> r;
  if (respuesta == GTK_RESPONSE_ACCEPT && !aceptar(GTK_WIDGET(d), t, r)) return;
  t.terminar(std::move(r));
  gtk_widget_destroy(GTK_WIDGET(d));
}

// On the main loop's thread: shows the dialog; the answer arrives in al_responder.
void abrir_en_bucle(std::shared_ptr<Tarea> tarea) {
  if (!gdk_display_get_default()) {
    tarea->terminar(std::nullopt);
    return;
  }
  const PeticionDialogo& p = tarea->peticion;
  GtkFileChooserAction accion = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string_view boton = textos_dialogo::kBotonAbrir;
  if (p.tipo == TipoDialogo::Guardar) {
    accion = GTK_FILE_CHOOSER_ACTION_SAVE;
    boton = textos_dialogo::kBotonGuardar;
  } else if (p.tipo == TipoDialogo::Carpeta) {
    accion = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    boton = textos_dialogo::kBotonElegir;
  }
  const std::string cancelar(textos_dialogo::kBotonCancelar), aceptar_texto(boton);
  GtkWidget* d = gtk_file_chooser_dialog_new(p.titulo.c_str(), nullptr, accion, cancelar.c_str(),
                                             GTK_RESPONSE_CANCEL, aceptar_texto.c_str(),
                                             GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  // The overwrite question is asked by us, for the name with its extension added.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  if (p.tipo == TipoDialogo::Guardar && !p.nombre_inicial.empty())
    gtk_file_chooser_set_current_name(chooser, p.nombre_inicial.c_str());
  agregar_filtros(chooser, p.filtros);
  gtk_window_set_keep_above(GTK_WINDOW(d), TRUE);
  // A group of its own: the grab of a modal window elsewhere (the browser-mode message box,
  // another dialog's question) must not take this dialog's input away.
  GtkWindowGroup* grupo = gtk_window_group_new();
  gtk_window_group_add_window(grupo, GTK_WINDOW(d));
  g_object_unref(grupo);  // the window keeps its group alive
  g_signal_connect_data(d, "response", G_CALLBACK(al_responder), new std::shared_ptr<Tarea>(tarea),
                        [](gpointer datos, GClosure*) { delete static_cast<std::shared_ptr<Tarea>*>(datos); },
                        GConnectFlags(0));
  gtk_widget_show(d);
  gtk_window_present(GTK_WINDOW(d));
}

gboolean despachar(gpointer datos) {
  auto tarea = *static_cast<std::shared_ptr<Tarea>*>(datos);
  {
    std::lock_guard l(tarea->m);
    if (tarea->cancelada) return G_SOURCE_REMOVE;
    tarea->empezada = true;
  }
  abrir_en_bucle(tarea);
  return G_SOURCE_REMOVE;
}

// True while some thread runs the default main context (a running loop owns it).
bool bucle_en_marcha(GMainContext* ctx) {
  if (g_main_context_acquire(ctx)) {
    g_main_context_release(ctx);
    return false;
  }
  return true;
}

std::optional<std::string> esperar(const std::shared_ptr<Tarea>& t, GMainContext* ctx) {
  std::unique_lock l(t->m);
  while (!t->hecha) {
    if (t->cv.wait_for(l, kIntervaloVigilancia, [&] { return t->hecha; })) break;
    if (t->empezada) continue;
    l.unlock();
    const bool vivo = bucle_en_marcha(ctx);
    l.lock();
    if (!vivo && !t->empezada && !t->hecha) {
      t->cancelada = true;
      return std::nullopt;
    }
  }
  return t->resultado;
}

}  // namespace

void fijar_backend_dialogos(BackendDialogos f) {
  std::lock_guard l(g_backend_m);
  g_backend = std::move(f);
}

std::optional<std::string> mostrar_dialogo(const PeticionDialogo& p) {
  BackendDialogos backend;
  {
    std::lock_guard l(g_backend_m);
    backend = g_backend;
  }
  if (backend) return backend(p);

  auto tarea = std::make_shared<Tarea>();
  tarea->peticion = p;
  GMainContext* ctx = g_main_context_default();
  if (g_main_context_is_owner(ctx)) {
    // Already on the loop's thread: show it and iterate until it answers.
    tarea->empezada = true;
    abrir_en_bucle(tarea);
    while (!tarea->hecha) g_main_context_iteration(ctx, TRUE);
    return tarea->resultado;
  }
  if (!bucle_en_marcha(ctx)) return std::nullopt;
  // An idle source rather than g_main_context_invoke: invoke runs the call on this thread when
  // it can acquire the context (the loop just ended), and GTK must never run here.
  GSource* fuente = g_idle_source_new();
  g_source_set_priority(fuente, G_PRIORITY_DEFAULT);
  g_source_set_callback(fuente, despachar, new std::shared_ptr<Tarea>(tarea),
                        [](gpointer d) { delete static_cast<std::shared_ptr<Tarea>*>(d); });
  g_source_attach(fuente, ctx);
  g_source_unref(fuente);
  return esperar(tarea, ctx);
}

}  // namespace quill::plataforma
