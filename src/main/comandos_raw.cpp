// decodificar_raw14 (decode into the frame slot) and auditar_verdad (the truth audit).
#include <array>
#include <cmath>
#include <mutex>

#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "musculos/raw14/auditoria_verdad.hpp"
#include "musculos/raw14/decodificar_raw14.hpp"
#include "musculos/raw14/textos.hpp"

namespace quill::comandos {
namespace {

// Long-edge limit of the RAW frame by GPU tier: weaker GPUs get smaller textures.
constexpr std::array<std::uint16_t, 3> kLimiteLadoPorTier = {3200, 2400, 1800};

// The index is capped at the last entry, so higher tiers share the smallest limit: tier 0 gives
// 3200, tier 2 gives 1800, and tier 7 becomes min(7, 2) = 2, also 1800.
std::uint32_t limite_de_tier(std::uint8_t tier) {
  return kLimiteLadoPorTier[std::min<std::size_t>(tier, kLimiteLadoPorTier.size() - 1)];
}

// JSON has no number for NaN or infinity, so such a float is sent as null.
Valor flotante(float f) { return std::isfinite(f) ? Valor(double(f)) : Valor(nullptr); }

}  // namespace

// The decode runs without the slot's lock, which is taken only to store the result, so the frame
// route is not blocked meanwhile.
Valor decodificar_raw14(const Valor& peticion, ContextoComandos& ctx) {
  const auto ruta = peticion::ruta_o_vacia(peticion, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  if (ruta->empty()) return respuesta_error(std::string(textos_raw14::kPrimeroAbriRaw));
  // With no hardware profile the lowest limit applies, 1800 on the long edge.
  const std::uint8_t tier = ctx.perfil ? ctx.perfil->tier : 2;
  auto r = decodificar_raw14_vigente(*ruta, limite_de_tier(tier));
  if (!r) return respuesta_error(r.error());

  // f refers into r, so the reply fields must be filled before the frame is moved into the slot
  // below.
  const FrameRaw14& f = r.valor();
  Valor raw14 = {{"ancho", f.ancho},
                 {"alto", f.alto},
                 {"bits_sensor", f.bits_sensor},
                 {"pixeles_headroom", f.pixeles_headroom},
                 {"camara", f.camara},
                 {"cfa_patron", f.cfa_patron},
                 {"tiempo_ms", flotante(f.tiempo_ms)},
                 {"max_energia_lineal", flotante(f.max_energia_lineal)}};
  std::uint64_t serie = 0;
  // Number and frame change under one lock, so the frame route cannot pair a new serie with old
  // pixels. The first stored frame gets 1; without a slot the reply says 0.
  if (ctx.frame) {
    std::lock_guard l(ctx.frame->m);
    serie = ++ctx.frame->serie;
    ctx.frame->frame = std::move(r.valor());
  }
  raw14["serie"] = serie;
  return Valor{{"ok", true}, {"raw14", std::move(raw14)}};
}

// The counters are read one by one with relaxed order, so they may belong to slightly different
// moments.
Valor auditar_verdad(const Valor&, ContextoComandos& ctx) {
  LecturaTelemetria t;
  if (ctx.telemetria) {
    t.atp = ctx.telemetria->atp.load(std::memory_order_relaxed);
    t.fps_x10 = ctx.telemetria->fps_x10.load(std::memory_order_relaxed);
    t.frame_ms_x100 = ctx.telemetria->frame_ms_x100.load(std::memory_order_relaxed);
    t.arritmias_fps = ctx.telemetria->arritmias_fps.load(std::memory_order_relaxed);
  }
  // The quill:: prefix is needed: inside this namespace the bare name finds the handler itself.
  if (!ctx.frame) return Valor{{"ok", true}, {"informe", auditoria_a_valor(quill::auditar_verdad(t, nullptr))}};
  // The frame stays locked for the whole audit, reply built included.
  std::lock_guard l(ctx.frame->m);
  // An empty slot is passed as a null frame, the same as having no slot.
  const FrameRaw14* f = ctx.frame->frame ? &*ctx.frame->frame : nullptr;
  return Valor{{"ok", true}, {"informe", auditoria_a_valor(quill::auditar_verdad(t, f))}};
}

}  // namespace quill::comandos
