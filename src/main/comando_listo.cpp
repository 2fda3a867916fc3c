// listo: the page's start-up handshake.
#include "estilos/lista_estilos.hpp"
#include "main/comandos.hpp"
#include "main/textos_shell.hpp"

namespace quill::comandos {

// Answers the page's handshake with the hardware profile, the frame telemetry and the style list.
// The network state and `atp` are relaxed atomic loads, so each is just its value at the moment of
// the call.
Valor listo(const Valor&, ContextoComandos& ctx) {
  const PerfilHardware& p = *ctx.perfil;
  Valor hardware = {
      {"gpu", p.nombre_gpu},
      {"tier", textos::etiqueta_tier(p.tier)},
      {"cpu", p.hilos_cpu},
      {"red", textos::etiqueta_red(p.conectividad->load(std::memory_order_relaxed))},
      {"atp", ctx.telemetria->atp.load(std::memory_order_relaxed)},
  };
  return Valor{{"ok", true}, {"hardware", std::move(hardware)}, {"estilos", estilos::lista_para_listo()}};
}

}  // namespace quill::comandos
