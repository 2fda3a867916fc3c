// The keyring through libsecret's blocking calls, each run on a thread of its own so that the
// caller can stop waiting: past the limit the call is cancelled and left to end by itself.
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "plataforma/llavero.hpp"

namespace quill::plataforma {

namespace {

const SecretSchema* esquema() {
  static const SecretSchema s = {
      "org.quillmere.Studio.ClaveAsistente",
      SECRET_SCHEMA_NONE,
      {{"servicio", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}
constexpr const char* kServicio = "asistente";
constexpr const char* kEtiqueta = "Quillmere Studio: clave del asistente";

// Without a session bus address and without the per-user bus socket, GLib would try to start
// a bus of its own (dbus-launch); the program never leaves such a daemon behind.
bool hay_bus_de_sesion() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return run && *run && std::filesystem::exists(std::filesystem::path(run) / "bus", ec);
}

struct Cancelable {
  GCancellable* c = g_cancellable_new();
  ~Cancelable() { g_object_unref(c); }
};

// Runs `tarea(cancelable)` on its own thread; nullopt when it did not end within the limit.
template <typename T, typename F>
std::optional<T> con_limite(F tarea) {
  auto cancelable = std::make_shared<Cancelable>();
  auto promesa = std::make_shared<std::promise<T>>();
  std::future<T> futuro = promesa->get_future();
  std::thread([cancelable, promesa, tarea = std::move(tarea)]() mutable {
    promesa->set_value(tarea(cancelable->c));
  }).detach();
  if (futuro.wait_for(kLimiteLlavero) != std::future_status::ready) {
    g_cancellable_cancel(cancelable->c);
    return std::nullopt;
  }
  return futuro.get();
}

}  // namespace

bool llavero_guardar_clave_ia(std::string_view clave) {
  if (!hay_bus_de_sesion()) return false;
  std::string copia(clave);
  auto r = con_limite<bool>([copia = std::move(copia)](GCancellable* c) {
    GError* error = nullptr;
    gboolean ok;
    if (copia.empty()) {
      secret_password_clear_sync(esquema(), c, &error, "servicio", kServicio, nullptr);
      ok = error == nullptr;
    } else {
      ok = secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, kEtiqueta, copia.c_str(),
                                      c, &error, "servicio", kServicio, nullptr);
    }
    if (error) g_error_free(error);
    return ok == TRUE;
  });
  return r.value_or(false);
}

std::optional<std::string> llavero_leer_clave_ia() {
  if (!hay_bus_de_sesion()) return std::nullopt;
  auto r = con_limite<std::optional<std::string>>([](GCancellable* c) -> std::optional<std::string> {
    GError* error = nullptr;
    gchar* clave = secret_password_lookup_sync(esquema(), c, &error, "servicio", kServicio, nullptr);
    if (error) {
      g_error_free(error);
      if (clave) secret_password_free(clave);
      return std::nullopt;
    }
    std::string texto = clave ? clave : "";
    if (clave) secret_password_free(clave);
    return texto;
  });
  return r ? *r : std::nullopt;
}

}  // namespace quill::plataforma
