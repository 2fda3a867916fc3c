// canal_scripts: unbounded multi-producer, single-consumer channel of page scripts.
#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quill {

namespace detalle {
// Shared by both ends through shared_ptr, so it lasts until the last of them is gone. The mutex
// guards both other fields.
struct EstadoCanal {
  std::mutex m;
  std::deque<std::string> cola;
  bool receptor_vivo = true;
};
}  // namespace detalle

class EmisorScripts {
 public:
  // An emitter made this way has no channel, and enviar returns false on it.
  EmisorScripts() = default;
  explicit EmisorScripts(std::shared_ptr<detalle::EstadoCanal> c) : c_(std::move(c)) {}
  // Never blocks; false (and nothing queued) once the receiver is gone.
  bool enviar(std::string script) const {
    if (!c_) return false;
    std::lock_guard l(c_->m);
    // Tested under the same lock as the push, so the receiver cannot go away in between and leave
    // a script queued that nobody will take.
    if (!c_->receptor_vivo) return false;
    c_->cola.push_back(std::move(script));
    return true;
  }

 private:
  std::shared_ptr<detalle::EstadoCanal> c_;
};

class ReceptorScripts {
 public:
  explicit ReceptorScripts(std::shared_ptr<detalle::EstadoCanal> c) : c_(std::move(c)) {}
  // Moving leaves the source's pointer null, and its destructor then returns early instead of
  // closing the channel.
  ReceptorScripts(ReceptorScripts&&) = default;
  ReceptorScripts& operator=(ReceptorScripts&&) = default;
  ~ReceptorScripts() {
    if (!c_) return;
    std::lock_guard l(c_->m);
    c_->receptor_vivo = false;
    c_->cola.clear();
  }
  // Every waiting script, oldest first.
  std::vector<std::string> vaciar() {
    std::lock_guard l(c_->m);
    std::vector<std::string> r(std::make_move_iterator(c_->cola.begin()),
                               std::make_move_iterator(c_->cola.end()));
    // The strings were moved from but still sit in the queue; without this the next call would
    // return them again.
    c_->cola.clear();
    return r;
  }

 private:
  std::shared_ptr<detalle::EstadoCanal> c_;
};

struct CanalScripts {
  EmisorScripts emisor;
  ReceptorScripts receptor;
};

inline CanalScripts crear_canal_scripts() {
  auto c = std::make_shared<detalle::EstadoCanal>();
  return CanalScripts{EmisorScripts(c), ReceptorScripts(c)};
}

}  // namespace quill
