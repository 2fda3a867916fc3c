// The main loop's handler.
#include "main/bucle_eventos.hpp"

namespace quill {

// Builds the main loop's state and reacts to its events: a close request ends the loop, a dropped
// file goes to the drop handler, and a wake-up runs the tick. The tick measures the frame,
// publishes telemetry and hands queued scripts to the web view.
EstadoBucleEventos estado_bucle(CanalScripts canal, std::uint32_t refresco_hz,
                                std::shared_ptr<TelemetriaFrames> telemetria,
                                plataforma::VistaWeb* vista_web, ManejadorSoltar soltar) {
  EstadoBucleEventos e(std::move(canal.emisor), std::move(canal.receptor));
  e.vista_web = vista_web;
  e.calculo = calculo_inicial(refresco_hz);
  e.telemetria = std::move(telemetria);
  e.soltar = std::move(soltar);
  // Both clocks start from one reading, so the first sample counts from here and not from a
  // default instant.
  e.ultimo_tick = e.ultimo_frame = e.reloj();
  return e;
}

namespace {

void tick(EstadoBucleEventos& e, plataforma::ControlBucle& control) {
  const plataforma::Instante ahora = e.reloj();
  const auto desde_tick = ahora - e.ultimo_tick;
  if (desde_tick >= telemetria::kPeriodoTick) {
    e.ultimo_tick = ahora;
    const plataforma::Instante ahora2 = e.reloj();
    const auto muestra = std::chrono::duration_cast<std::chrono::nanoseconds>(ahora2 - e.ultimo_frame);
    e.ultimo_frame = ahora2;
    const TickPublicado p = avanzar_tick(e.calculo, muestra);
    if (e.telemetria) publicar_tick(*e.telemetria, p);
    // The queue is emptied even without a web view, so in browser mode scripts are discarded
    // instead of piling up.
    for (const std::string& script : e.receptor_scripts.vaciar())
      if (e.vista_web) e.vista_web->evaluar_script(script);
  }
  // Requested on early wake-ups too, counting from the reading at the top and not from the end of
  // the work.
  control.despertar_en(ahora + telemetria::kPeriodoTick);
}

}  // namespace

void manejar_evento(EstadoBucleEventos& e, const plataforma::Evento& ev, plataforma::ControlBucle& control) {
  switch (ev.tipo) {
    case plataforma::TipoEvento::CierreSolicitado:
      control.salir();
      break;
    case plataforma::TipoEvento::ArchivoSoltado:
      if (e.soltar) e.soltar(ev.ruta, e.emisor_scripts);
      break;
    case plataforma::TipoEvento::Despertar:
      tick(e, control);
      break;
  }
}

}  // namespace quill
