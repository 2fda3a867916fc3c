/*
 * Spreads numbered tasks over the calling thread and a set of detached workers. en_paralelo trims
 * the thread count and either loops on the caller or passes the job to the pool, which queues it,
 * works on it from the calling thread too and waits for the last task. Threads claim indices
 * through an atomic counter, while the queue, the completion count and the stored exception are
 * guarded by the pool's mutex.
 */
#include "musculos/raw14/pool_raw14.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "comun/hilos.hpp"

namespace quill {
namespace {

// Upper bound on workers: beyond this the passes are memory-bound anyway.
constexpr unsigned kMaxHilosPorDefecto = 8;
constexpr unsigned kMaxHilosAjuste = 64;

// Shared ownership lets a worker hold the job after correr has returned. The tarea pointer belongs
// to the caller and is only followed for a claimed index below n, which correr waits for.
struct Trabajo {
  std::size_t n = 0;
  const std::function<void(std::size_t)>* tarea = nullptr;
  std::atomic<std::size_t> siguiente{0};
  std::size_t hechas = 0;  // under Pool::m_
  std::exception_ptr fallo;
  unsigned ayudantes_max = 0;
  unsigned ayudantes = 0;  // under Pool::m_
};

class Pool {
 public:
  static Pool& instancia() {
    static Pool* p = new Pool();  // never destroyed: workers are detached
    return *p;
  }

  void correr(std::size_t n, unsigned hilos, const std::function<void(std::size_t)>& tarea) {
    auto t = std::make_shared<Trabajo>();
    t->n = n;
    t->tarea = &tarea;
    t->ayudantes_max = hilos - 1;
    {
      std::lock_guard l(m_);
      asegurar_obreros(hilos - 1);
      cola_.push_back(t);
    }
    hay_trabajo_.notify_all();
    // The caller works too, so the job finishes even if no worker could be started.
    ejecutar(*t);
    std::unique_lock l(m_);
    auto it = std::find(cola_.begin(), cola_.end(), t);
    if (it != cola_.end()) cola_.erase(it);
    terminado_.wait(l, [&] { return t->hechas == t->n; });
    if (t->fallo) std::rethrow_exception(t->fallo);
  }

 private:
  // Takes indices until none is left; counts each finished one.
  void ejecutar(Trabajo& t) {
    for (;;) {
      // Each call yields a different index. The counter runs past n as threads find nothing left,
      // which is harmless.
      std::size_t i = t.siguiente.fetch_add(1);
      if (i >= t.n) return;
      std::exception_ptr e;
      try {
        (*t.tarea)(i);
      } catch (...) {
        e = std::current_exception();
      }
      std::lock_guard l(m_);
      // Only the first exception is kept, and the remaining indices still run.
      if (e && !t.fallo) t.fallo = e;
      // Counted after a failed task as well; otherwise the wait in correr would never end.
      if (++t.hechas == t.n) terminado_.notify_all();
    }
  }

  void asegurar_obreros(unsigned cuantos) {
    // Workers are added up to the largest number asked for so far and never removed.
    cuantos = std::min(cuantos, kMaxHilosAjuste);
    while (obreros_ < cuantos) {
      std::string nombre = "druvo-raw14-" + std::to_string(obreros_ + 1);
      if (!lanzar_hilo(nombre, [this] { obrero(); })) break;
      // Counts only threads that started, so a later job tries again after a failed launch.
      ++obreros_;
    }
  }

  void obrero() {
    std::unique_lock l(m_);
    for (;;) {
      hay_trabajo_.wait(l, [&] { return elegible() != nullptr; });
      std::shared_ptr<Trabajo> t = elegible();
      ++t->ayudantes;
      l.unlock();
      ejecutar(*t);
      l.lock();
      auto it = std::find(cola_.begin(), cola_.end(), t);
      if (it != cola_.end()) cola_.erase(it);  // nothing left to take
    }
  }

  // First queued job with indices left and room for one more helper (under m_).
  std::shared_ptr<Trabajo> elegible() {
    for (auto& t : cola_)
      if (t->ayudantes < t->ayudantes_max && t->siguiente.load() < t->n) return t;
    return nullptr;
  }

  std::mutex m_;
  std::condition_variable hay_trabajo_;
  std::condition_variable terminado_;
  std::deque<std::shared_ptr<Trabajo>> cola_;
  unsigned obreros_ = 0;
};

}  // namespace

unsigned hilos_raw14_por_defecto() {
  if (const char* v = std::getenv("QUILLMERE_RAW14_HILOS")) {
    char* fin = nullptr;
    long n = std::strtol(v, &fin, 10);
    if (fin != v && *fin == '\0' && n >= 1 && n <= long(kMaxHilosAjuste)) return unsigned(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into
  // 1.
  return std::clamp(n, 1u, kMaxHilosPorDefecto);
}

void en_paralelo(std::size_t n, unsigned hilos, const std::function<void(std::size_t)>& tarea) {
  if (n == 0) return;
  // No more threads than tasks: n = 3 with hilos = 8 gives 3, the caller and two helpers.
  hilos = unsigned(std::min<std::size_t>(std::min(hilos, kMaxHilosAjuste), n));
  if (hilos <= 1) {
    for (std::size_t i = 0; i < n; ++i) tarea(i);
    return;
  }
  Pool::instancia().correr(n, hilos, tarea);
}

}  // namespace quill
