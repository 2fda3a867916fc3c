#include "comun/paralelo.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "comun/hilos.hpp"

namespace quill {

namespace {
std::atomic<long> g_libres{-1};

long leer_tope() {
  if (const char* v = std::getenv("QUILLMERE_HILOS")) {
    const long n = std::strtol(v, nullptr, 10);
    if (n >= 1 && n <= 256) return n;
  }
  const long cpu = ::sysconf(_SC_NPROCESSORS_ONLN);
  return std::clamp<long>(cpu, 1, 8);
}
}  // namespace

std::size_t hilos_de_calculo() {
  static const long tope = leer_tope();
  return static_cast<std::size_t>(tope);
}

void en_paralelo(std::size_t n, std::size_t minimo,
                 const std::function<void(std::size_t, std::size_t)>& trabajo) {
  if (n == 0) return;
  const long tope = static_cast<long>(hilos_de_calculo());
  long esperado = -1;
  g_libres.compare_exchange_strong(esperado, tope - 1);  // the calling thread is one worker
  minimo = std::max<std::size_t>(minimo, 1);
  std::size_t piezas = std::min<std::size_t>(static_cast<std::size_t>(tope), n / minimo);
  // Reserve extra workers from the shared budget.
  long extra = 0;
  if (piezas > 1) {
    long libres = g_libres.load();
    do {
      extra = std::min<long>(libres, static_cast<long>(piezas) - 1);
      if (extra <= 0) { extra = 0; break; }
    } while (!g_libres.compare_exchange_weak(libres, libres - extra));
  }
  piezas = static_cast<std::size_t>(extra) + 1;
  if (piezas == 1) {
    trabajo(0, n);
    return;
  }
  std::vector<std::thread> hilos;
  std::vector<std::exception_ptr> errores(piezas);
  const std::size_t paso = (n + piezas - 1) / piezas;
  for (std::size_t k = 1; k < piezas; ++k) {
    const std::size_t d = k * paso, h = std::min(n, d + paso);
    if (d >= h) continue;
    try {
      hilos.emplace_back([&, k, d, h] {
        nombrar_hilo_actual("druvo-calculo");
        try {
          trabajo(d, h);
        } catch (...) {
          errores[k] = std::current_exception();
        }
      });
    } catch (...) {
      trabajo(d, h);  // no thread: do that range here
    }
  }
  try {
    trabajo(0, std::min(n, paso));
  } catch (...) {
    errores[0] = std::current_exception();
  }
  for (auto& h : hilos) h.join();
  g_libres.fetch_add(extra);
  for (auto& e : errores)
    if (e) std::rethrow_exception(e);
}

}  // namespace quill
