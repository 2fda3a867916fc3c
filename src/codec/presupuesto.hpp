// The process-wide budget of decode buffers: every decoder reserves the bytes of its full-size
// buffers here before allocating them, so that several large pictures decoded at once (three
// thumbnails of a 20000 x 20000 PNG, a photo opening meanwhile) wait for each other instead of
// taking more memory than the machine has.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "comun/resultado.hpp"

namespace quill::codec {

class PresupuestoMemoria;

// Bytes taken from a budget; given back when the reservation goes. Move-only.
class ReservaMemoria {
 public:
  ReservaMemoria() = default;
  ReservaMemoria(ReservaMemoria&& o) noexcept;
  ReservaMemoria& operator=(ReservaMemoria&& o) noexcept;
  ReservaMemoria(const ReservaMemoria&) = delete;
  ReservaMemoria& operator=(const ReservaMemoria&) = delete;
  ~ReservaMemoria();

  // Gives back what exceeds `bytes` (temporary buffers freed, the picture kept).
  void reducir_a(std::uint64_t bytes);

 private:
  friend class PresupuestoMemoria;
  ReservaMemoria(PresupuestoMemoria* p, std::uint64_t bytes, std::thread::id hilo)
      : presupuesto_(p), bytes_(bytes), hilo_(hilo) {}
  void soltar();

  PresupuestoMemoria* presupuesto_ = nullptr;
  std::uint64_t bytes_ = 0;
  std::thread::id hilo_;
};

// A byte budget shared by threads. Requests are served in arrival order: a request that does
// not fit waits (on a condition variable) until earlier holders give enough back, and later
// requests wait behind it, so a large picture is not starved by a stream of small ones.
// A thread that already holds a reservation never waits: its request is granted at once,
// even beyond the limit, because it could otherwise wait for bytes only it can give back (or
// two such threads for each other's). A single request above the whole limit is refused.
class PresupuestoMemoria {
 public:
  explicit PresupuestoMemoria(std::uint64_t limite) : limite_(limite) {}
  PresupuestoMemoria(const PresupuestoMemoria&) = delete;
  PresupuestoMemoria& operator=(const PresupuestoMemoria&) = delete;

  // Takes `bytes`, waiting while they do not fit. Error: textos::kPresupuestoExcedido (the
  // bytes asked for and the limit, in MB) when `bytes` alone exceed the limit.
  Resultado<ReservaMemoria> reservar(std::uint64_t bytes);

  // Changes the limit; waiting requests are looked at again (those now above it are refused).
  void fijar_limite(std::uint64_t limite);
  std::uint64_t limite() const;
  std::uint64_t en_uso() const;
  // The most ever held at once since the last reiniciar_pico.
  std::uint64_t pico() const;
  void reiniciar_pico();
  // Returns once at least `n` requests wait, or false after `plazo`.
  bool esperar_esperando(std::size_t n, std::chrono::milliseconds plazo) const;

 private:
  friend class ReservaMemoria;
  void devolver(std::uint64_t bytes, std::thread::id hilo, bool fin);
  void tomar(std::uint64_t bytes, std::thread::id hilo);

  mutable std::mutex m_;
  mutable std::condition_variable cambio_;
  std::uint64_t limite_;
  std::uint64_t en_uso_ = 0;
  std::uint64_t pico_ = 0;
  std::uint64_t siguiente_turno_ = 0;
  std::deque<std::uint64_t> cola_;                           // turns of the waiting requests
  std::unordered_map<std::thread::id, std::size_t> por_hilo_;  // live reservations per thread
};

// Megabytes of QUILLMERE_DECODIFICACION_MAX_MB that are accepted.
inline constexpr std::uint64_t kPresupuestoMinimoMb = 64;
inline constexpr std::uint64_t kPresupuestoMaximoMb = 1048576;
// Without the setting: half the machine's memory, at most this (a 4 GiB picture, the largest
// the pixel limit lets through, still fits twice); 4096 MB when the memory is not known.
inline constexpr std::uint64_t kPresupuestoTopeMb = 8192;
inline constexpr std::uint64_t kPresupuestoSinDatoMb = 4096;

// The limit in bytes for the setting's text (null: unset) and the machine's memory in bytes
// (0: unknown). An unreadable or out-of-range setting counts as unset.
std::uint64_t limite_presupuesto(const char* ajuste, std::uint64_t memoria_fisica);

// The decoders' budget, created on first use from QUILLMERE_DECODIFICACION_MAX_MB.
PresupuestoMemoria& presupuesto_decodificacion();

}  // namespace quill::codec
