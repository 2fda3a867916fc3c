#include "comun/paralelo.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "comun/hilos.hpp"

namespace quill {
namespace {

constexpr std::size_t kMaxHilos = 256;

std::size_t leer_tope() {
  if (const char* v = std::getenv("QUILLMERE_HILOS")) {
    char* fin = nullptr;
    const long n = std::strtol(v, &fin, 10);
    if (fin != v && *fin == '\0' && n >= 1 && n <= long(kMaxHilos)) return std::size_t(n);
  }
  return std::clamp<std::size_t>(procesadores_disponibles(), 1, kMaxHilos);
}

// One call of en_paralelo: its pieces are taken in order by whoever is free.
struct Trabajo {
  std::size_t n = 0, pieza = 1, piezas = 0;
  const std::function<void(std::size_t, std::size_t)>* cuerpo = nullptr;
  std::atomic<std::size_t> siguiente{0};
  std::size_t hechas = 0;     // under Conjunto::m_
  std::exception_ptr fallo;   // under Conjunto::m_
  std::size_t ayudantes_max = 0;
  std::size_t ayudantes = 0;  // under Conjunto::m_
};

class Conjunto {
 public:
  static Conjunto& instancia() {
    static Conjunto* c = new Conjunto();  // never destroyed: the workers are detached
    return *c;
  }

  void correr(Trabajo& t) {
    // The job lives on the caller's stack: it leaves the queue before this returns, and a
    // worker only touches it between taking it (under m_) and counting its last piece.
    {
      std::lock_guard l(m_);
      asegurar_obreros(t.ayudantes_max);
      cola_.push_back(&t);
    }
    hay_trabajo_.notify_all();
    ejecutar(t);
    std::unique_lock l(m_);
    quitar(&t);
    terminado_.wait(l, [&] { return t.hechas == t.piezas && t.ayudantes == 0; });
    if (t.fallo) std::rethrow_exception(t.fallo);
  }

 private:
  // Takes pieces until none is left; counts each finished one.
  void ejecutar(Trabajo& t) {
    for (;;) {
      const std::size_t i = t.siguiente.fetch_add(1);
      if (i >= t.piezas) return;
      std::exception_ptr e;
      try {
        const std::size_t d = i * t.pieza;
        (*t.cuerpo)(d, std::min(t.n, d + t.pieza));
      } catch (...) {
        e = std::current_exception();
      }
      std::lock_guard l(m_);
      if (e && !t.fallo) t.fallo = e;
      if (++t.hechas == t.piezas) terminado_.notify_all();
    }
  }

  void asegurar_obreros(std::size_t cuantos) {
    cuantos = std::min(cuantos, kMaxHilos - 1);
    while (obreros_ < cuantos) {
      const std::string nombre = "druvo-calculo-" + std::to_string(obreros_ + 1);
      if (!lanzar_hilo(nombre, [this] { obrero(); })) break;
      ++obreros_;
    }
  }

  void obrero() {
    std::unique_lock l(m_);
    for (;;) {
      hay_trabajo_.wait(l, [&] { return elegible() != nullptr; });
      Trabajo* t = elegible();
      ++t->ayudantes;
      l.unlock();
      ejecutar(*t);
      l.lock();
      quitar(t);  // nothing left to take
      if (--t->ayudantes == 0 && t->hechas == t->piezas) terminado_.notify_all();
    }
  }

  // First queued job with pieces left and room for one more helper (under m_).
  Trabajo* elegible() {
    for (Trabajo* t : cola_)
      if (t->ayudantes < t->ayudantes_max && t->siguiente.load() < t->piezas) return t;
    return nullptr;
  }

  void quitar(Trabajo* t) {
    auto it = std::find(cola_.begin(), cola_.end(), t);
    if (it != cola_.end()) cola_.erase(it);
  }

  std::mutex m_;
  std::condition_variable hay_trabajo_;
  std::condition_variable terminado_;
  std::deque<Trabajo*> cola_;
  std::size_t obreros_ = 0;
};

}  // namespace

std::size_t hilos_de_calculo() {
  static const std::size_t tope = leer_tope();
  return tope;
}

void en_paralelo(std::size_t n, std::size_t pieza,
                 const std::function<void(std::size_t, std::size_t)>& trabajo, std::size_t hilos) {
  if (n == 0) return;
  pieza = std::max<std::size_t>(pieza, 1);
  const std::size_t piezas = (n + pieza - 1) / pieza;
  hilos = std::min({hilos, piezas, kMaxHilos});
  if (hilos <= 1) {
    for (std::size_t d = 0; d < n; d += pieza) trabajo(d, std::min(n, d + pieza));
    return;
  }
  Trabajo t;
  t.n = n;
  t.pieza = pieza;
  t.piezas = piezas;
  t.cuerpo = &trabajo;
  t.ayudantes_max = hilos - 1;
  Conjunto::instancia().correr(t);
}

}  // namespace quill
