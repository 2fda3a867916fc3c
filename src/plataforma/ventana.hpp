// The native window and the main thread's event loop (GTK 3).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comun/resultado.hpp"

namespace quill::plataforma {

using Instante = std::chrono::steady_clock::time_point;

enum class TipoEvento {
  CierreSolicitado,  // the window's close button or the window manager's close command
  ArchivoSoltado,    // one file dropped on the bare window (one event per file)
  Despertar,         // the loop has handled what was pending and is about to wait
};

struct Evento {
  TipoEvento tipo = TipoEvento::Despertar;
  std::string ruta;  // ArchivoSoltado: the local path
};

// What a handler may ask of the loop.
class ControlBucle {
 public:
  virtual ~ControlBucle() = default;
  virtual void salir() = 0;
  // The loop wakes up at `t` (a Despertar event) if nothing else happens first.
  virtual void despertar_en(Instante t) = 0;
};

using ManejadorEventos = std::function<void(const Evento&, ControlBucle&)>;

struct ConfigVentana {
  std::string titulo;
  int ancho = 1480, alto = 900;          // restored inner size, logical pixels
  int ancho_min = 1024, alto_min = 640;  // minimum inner size
  bool maximizada = true;
};

// Creates the event loop: opens the display. Once, on the main thread, before anything else
// of this layer. The error is the display layer's own text.
Estado iniciar_bucle_eventos();

class Ventana {
 public:
  // Needs iniciar_bucle_eventos() first.
  static Resultado<std::unique_ptr<Ventana>> crear(const ConfigVentana& c);
  ~Ventana();
  Ventana(const Ventana&) = delete;
  Ventana& operator=(const Ventana&) = delete;

  // Current refresh rate of the monitor the window is on, in millihertz; nullopt when the
  // monitor or its rate cannot be read.
  std::optional<std::uint32_t> refresco_mhz() const;

  // Runs the loop until the handler calls salir(). The first Despertar comes at once; after
  // that the loop sleeps until an event or the last requested wake-up instant.
  void ejecutar(ManejadorEventos manejador);

  // The GtkWindow*, for the web view host of this layer.
  void* nativa() const;

  struct Impl;

 private:
  explicit Ventana(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill::plataforma
