/*
 * Keeps the count of bytes held by live reservations and makes threads wait when a request does
 * not fit. `reservar` either grants at once or queues a turn and sleeps until that turn is first
 * and fits; the reservation it returns hands its bytes back through `devolver` when shrunk,
 * overwritten or destroyed. The counters, the queue and the limit share one mutex, and changes
 * that could let a waiter go on are announced on one condition variable, after which waiters test
 * their own condition again.
 */
#include "codec/presupuesto.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "codec/detalle.hpp"
#include "codec/textos.hpp"
#include "plataforma/memoria.hpp"

namespace quill::codec {

namespace {

constexpr std::uint64_t kMb = 1u << 20;

// Rounds up without adding first, which could overflow: 1048577 bytes give 2, and 1 byte gives 1
// rather than 0.
std::uint64_t mb_hacia_arriba(std::uint64_t bytes) { return bytes / kMb + (bytes % kMb != 0); }

}  // namespace

// The source is emptied so that its destructor does not give the same bytes back again.
ReservaMemoria::ReservaMemoria(ReservaMemoria&& o) noexcept
    : presupuesto_(o.presupuesto_), bytes_(o.bytes_), hilo_(o.hilo_) {
  o.presupuesto_ = nullptr;
  o.bytes_ = 0;
}

ReservaMemoria& ReservaMemoria::operator=(ReservaMemoria&& o) noexcept {
  if (this != &o) {
    // The bytes held so far go back first, or they would stay counted for good.
    soltar();
    presupuesto_ = o.presupuesto_;
    bytes_ = o.bytes_;
    hilo_ = o.hilo_;
    o.presupuesto_ = nullptr;
    o.bytes_ = 0;
  }
  return *this;
}

ReservaMemoria::~ReservaMemoria() { soltar(); }

void ReservaMemoria::soltar() {
  if (presupuesto_) presupuesto_->devolver(bytes_, hilo_, true);
  presupuesto_ = nullptr;
  bytes_ = 0;
}

void ReservaMemoria::reducir_a(std::uint64_t bytes) {
  // Only shrinks: going from 100 to 60 gives back 40, while a larger value changes nothing. The
  // reservation still counts for its thread.
  if (!presupuesto_ || bytes >= bytes_) return;
  presupuesto_->devolver(bytes_ - bytes, hilo_, false);
  bytes_ = bytes;
}

// The caller must hold `m_`.
void PresupuestoMemoria::tomar(std::uint64_t bytes, std::thread::id hilo) {
  en_uso_ += bytes;
  pico_ = std::max(pico_, en_uso_);
  ++por_hilo_[hilo];
}

// `hilo` is the thread that reserved, which may not be the one giving back. `fin` is true only
// when the whole reservation ends.
void PresupuestoMemoria::devolver(std::uint64_t bytes, std::thread::id hilo, bool fin) {
  {
    std::lock_guard l(m_);
    en_uso_ -= std::min(en_uso_, bytes);
    if (fin) {
      auto it = por_hilo_.find(hilo);
      // Erased at zero because `reservar` takes the mere presence of an entry as a live
      // reservation.
      if (it != por_hilo_.end() && --it->second == 0) por_hilo_.erase(it);
    }
  }
  cambio_.notify_all();
}

Resultado<ReservaMemoria> PresupuestoMemoria::reservar(std::uint64_t bytes) {
  if (bytes == 0) return ReservaMemoria();
  const std::thread::id hilo = std::this_thread::get_id();
  std::unique_lock l(m_);
  const auto excedido = [&] {
    return error(detalle::rellenar(textos::kPresupuestoExcedido, mb_hacia_arriba(bytes), limite_ / kMb));
  };
  if (bytes > limite_) return excedido();
  const bool ya_reserva = por_hilo_.count(hilo) != 0;
  // With a limit of 100 and 70 in use, a request for 40 waits; a later one for 20 would fit but
  // queues behind it.
  if (!ya_reserva && (!cola_.empty() || en_uso_ + bytes > limite_)) {
    const std::uint64_t turno = siguiente_turno_++;
    cola_.push_back(turno);
    cambio_.notify_all();  // esperar_esperando
    // A lowered limit also ends the wait, otherwise a request that can no longer fit would block
    // the queue forever.
    cambio_.wait(l, [&] { return bytes > limite_ || (cola_.front() == turno && en_uso_ + bytes <= limite_); });
    // Searched for, since a refused request may leave from the middle of the queue.
    cola_.erase(std::find(cola_.begin(), cola_.end(), turno));
    if (bytes > limite_) {
      l.unlock();
      cambio_.notify_all();  // the next in line may fit now
      return excedido();
    }
  }
  tomar(bytes, hilo);
  l.unlock();
  cambio_.notify_all();  // the next in line may fit too
  return ReservaMemoria(this, bytes, hilo);
}

void PresupuestoMemoria::fijar_limite(std::uint64_t limite) {
  {
    std::lock_guard l(m_);
    limite_ = limite;
  }
  cambio_.notify_all();
}

std::uint64_t PresupuestoMemoria::limite() const {
  std::lock_guard l(m_);
  return limite_;
}

std::uint64_t PresupuestoMemoria::en_uso() const {
  std::lock_guard l(m_);
  return en_uso_;
}

std::uint64_t PresupuestoMemoria::pico() const {
  std::lock_guard l(m_);
  return pico_;
}

void PresupuestoMemoria::reiniciar_pico() {
  std::lock_guard l(m_);
  // Restarts from what is held now, not from zero.
  pico_ = en_uso_;
}

bool PresupuestoMemoria::esperar_esperando(std::size_t n, std::chrono::milliseconds plazo) const {
  std::unique_lock l(m_);
  return cambio_.wait_for(l, plazo, [&] { return cola_.size() >= n; });
}

std::uint64_t limite_presupuesto(const char* ajuste, std::uint64_t memoria_fisica) {
  if (ajuste && *ajuste) {
    char* fin = nullptr;
    const unsigned long long mb = std::strtoull(ajuste, &fin, 10);
    // strtoull accepts a minus sign and wraps the value, so it is ruled out here; "64x" fails
    // because text is left over.
    if (*ajuste != '-' && fin != ajuste && *fin == '\0' && mb >= kPresupuestoMinimoMb && mb <= kPresupuestoMaximoMb)
      return mb * kMb;
  }
  if (memoria_fisica == 0) return kPresupuestoSinDatoMb * kMb;
  // 12 GiB of memory give 6 GiB; 32 GiB would give 16 and are capped at 8.
  return std::min(memoria_fisica / 2, kPresupuestoTopeMb * kMb);
}

PresupuestoMemoria& presupuesto_decodificacion() {
  // Process-wide and never destroyed: reservations may outlive static destruction order.
  static auto* p = new PresupuestoMemoria(
      limite_presupuesto(std::getenv("QUILLMERE_DECODIFICACION_MAX_MB"), plataforma::memoria_fisica()));
  return *p;
}

}  // namespace quill::codec
