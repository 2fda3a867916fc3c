// The shared handles every command receives, in the order the server hands them over.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "lotes/ultimo_lote.hpp"
#include "main/telemetria.hpp"
#include "musculos/raw14/frame_raw14.hpp"
#include "propiocepcion/perfil_hardware.hpp"

namespace quill {

// The last decoded frame. `serie` numbers each stored frame (0: none stored yet).
struct RanuraFrame {
  std::mutex m;
  std::optional<FrameRaw14> frame;
  std::uint64_t serie = 0;
};

struct ContextoComandos {
  std::shared_ptr<const PerfilHardware> perfil;
  std::shared_ptr<TelemetriaFrames> telemetria;
  std::shared_ptr<RanuraUltimoLote> ultimo_lote;
  std::shared_ptr<RanuraFrame> frame;
};

// A context with fresh, empty shared objects (tests and start-up).
inline ContextoComandos contexto_nuevo(PerfilHardware perfil = {}) {
  return ContextoComandos{std::make_shared<const PerfilHardware>(std::move(perfil)),
                          std::make_shared<TelemetriaFrames>(),
                          std::make_shared<RanuraUltimoLote>(), std::make_shared<RanuraFrame>()};
}

}  // namespace quill
