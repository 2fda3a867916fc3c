// The main loop's handler: close, files dropped on the bare window, and the paced tick that
// measures frame telemetry and drains canal_scripts into the web view.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "comun/canal_scripts.hpp"
#include "main/telemetria.hpp"
#include "plataforma/vista_web.hpp"
#include "plataforma/ventana.hpp"

namespace quill {

// Drop ingest of one file: the path as delivered and a sender of its own for the result
// script. Starts its own thread and returns at once.
using ManejadorSoltar = std::function<void(std::string ruta, EmisorScripts emisor)>;

struct EstadoBucleEventos {
  EstadoBucleEventos(EmisorScripts emisor, ReceptorScripts receptor)
      : emisor_scripts(std::move(emisor)), receptor_scripts(std::move(receptor)) {}

  EmisorScripts emisor_scripts;
  ReceptorScripts receptor_scripts;
  plataforma::VistaWeb* vista_web = nullptr;  // none in browser mode; owned by start-up
  plataforma::Instante ultimo_tick;
  plataforma::Instante ultimo_frame;
  CalculoFrames calculo;
  std::shared_ptr<TelemetriaFrames> telemetria;
  ManejadorSoltar soltar;  // may be empty: drops are then ignored
  std::function<plataforma::Instante()> reloj = [] { return std::chrono::steady_clock::now(); };
};

// State for the loop: both ends of the channel, pacing from `refresco_hz`, clocks at now.
EstadoBucleEventos estado_bucle(CanalScripts canal, std::uint32_t refresco_hz,
                                std::shared_ptr<TelemetriaFrames> telemetria,
                                plataforma::VistaWeb* vista_web, ManejadorSoltar soltar);

// Called by the loop for every event, on the main thread.
void manejar_evento(EstadoBucleEventos& e, const plataforma::Evento& ev, plataforma::ControlBucle& control);

}  // namespace quill
