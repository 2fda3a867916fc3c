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

// A stored frame is immutable and shared: the frame route sends its bytes after releasing
// the slot's lock, while a new decode may already have replaced it.
class FrameCompartido {
 public:
  FrameCompartido& operator=(FrameRaw14&& f) {
    p_ = std::make_shared<const FrameRaw14>(std::move(f));
    return *this;
  }
  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const FrameRaw14* operator->() const { return p_.get(); }
  const FrameRaw14& operator*() const { return *p_; }
  std::shared_ptr<const FrameRaw14> compartido() const { return p_; }
  void reset() { p_.reset(); }

 private:
  std::shared_ptr<const FrameRaw14> p_;
};

// The last decoded frame. `serie` numbers each stored frame (0: none stored yet).
struct RanuraFrame {
  std::mutex m;
  FrameCompartido frame;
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
