// The program's worker set: pieces, bounds, names, nesting and failures.
#include "comun/paralelo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comun/hilos.hpp"

using namespace quill;

namespace {

// Holds every piece until `cuantas` are inside at once (fails instead of hanging).
class Encuentro {
 public:
  explicit Encuentro(int cuantas) : cuantas_(cuantas) {}
  bool esperar() {
    std::unique_lock l(m_);
    if (++dentro_ >= cuantas_) cv_.notify_all();
    return cv_.wait_for(l, std::chrono::seconds(60), [&] { return dentro_ >= cuantas_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int dentro_ = 0;
  const int cuantas_;
};

int obreros_con_nombre() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(e.path() / "comm");
    std::string nombre;
    std::getline(f, nombre);
    if (nombre.rfind("druvo-calculo-", 0) == 0) ++n;
  }
  return n;
}

}  // namespace

// Every index once, in pieces of the size asked (the last one shorter), on one thread or many.
TEST(Paralelo, PiezasCubrenElIntervaloUnaVez) {
  struct Caso {
    std::size_t n, pieza, hilos;
  };
  const Caso casos[] = {{1, 1, 8}, {7, 3, 8}, {100, 7, 1}, {100, 7, 5}, {1000, 1, 16}, {5, 100, 8}, {0, 4, 8}};
  for (const auto& c : casos) {
    std::vector<std::atomic<int>> vistas(c.n);
    std::mutex m;
    std::vector<std::pair<std::size_t, std::size_t>> piezas;
    en_paralelo(
        c.n, c.pieza,
        [&](std::size_t d, std::size_t h) {
          for (std::size_t i = d; i < h; ++i) ++vistas[i];
          std::lock_guard l(m);
          piezas.emplace_back(d, h);
        },
        c.hilos);
    SCOPED_TRACE(testing::Message() << c.n << " " << c.pieza << " " << c.hilos);
    for (auto& v : vistas) ASSERT_EQ(v.load(), 1);
    std::sort(piezas.begin(), piezas.end());
    ASSERT_EQ(piezas.size(), (c.n + c.pieza - 1) / c.pieza);
    for (std::size_t k = 0; k < piezas.size(); ++k) {
      EXPECT_EQ(piezas[k].first, k * c.pieza);
      EXPECT_EQ(piezas[k].second, std::min(c.n, (k + 1) * c.pieza));
    }
  }
}

// Asked for four threads, four run at once (three named workers and the caller), never more.
TEST(Paralelo, HilosConNombreYAcotados) {
  Encuentro encuentro(4);
  std::atomic<int> dentro{0}, maximo{0}, fallos{0};
  std::mutex m;
  std::set<std::thread::id> hilos;
  en_paralelo(
      64, 1,
      [&](std::size_t d, std::size_t) {
        const int ahora = ++dentro;
        int previo = maximo.load();
        while (ahora > previo && !maximo.compare_exchange_weak(previo, ahora)) {
        }
        {
          std::lock_guard l(m);
          hilos.insert(std::this_thread::get_id());
        }
        if (d < 4 && !encuentro.esperar()) ++fallos;
        --dentro;
      },
      4);
  EXPECT_EQ(fallos.load(), 0);
  EXPECT_EQ(maximo.load(), 4);
  EXPECT_EQ(hilos.size(), 4u);
  EXPECT_GE(obreros_con_nombre(), 3);
  // By default every processor this process may use.
  if (!std::getenv("QUILLMERE_HILOS")) {
    EXPECT_EQ(hilos_de_calculo(), std::min<std::size_t>(procesadores_disponibles(), 256));
  }
}

// A piece may start its own parallel loop (the export's rows inside the decoder's bands), and
// several callers may share the set.
TEST(Paralelo, LlamadasAnidadasYSimultaneas) {
  std::atomic<long> suma{0};
  auto exterior = [&] {
    en_paralelo(
        16, 1,
        [&](std::size_t d, std::size_t) {
          en_paralelo(
              100, 9,
              [&](std::size_t a, std::size_t b) {
                for (std::size_t i = a; i < b; ++i) suma += long(d * 100 + i);
              },
              3);
        },
        4);
  };
  std::thread otro(exterior);
  exterior();
  otro.join();
  // Twice the sum of 0 .. 1599.
  EXPECT_EQ(suma.load(), 2L * 1599 * 1600 / 2);
}

// An exception in one piece reaches the caller after the other pieces ran.
TEST(Paralelo, ExcepcionTrasLasDemasPiezas) {
  {
    const std::size_t hilos = 4;
    std::atomic<int> hechas{0};
    EXPECT_THROW(en_paralelo(
                     20, 1,
                     [&](std::size_t i, std::size_t) {
                       ++hechas;
                       if (i == 5) throw std::runtime_error("pieza");
                     },
                     hilos),
                 std::runtime_error);
    EXPECT_EQ(hechas.load(), 20) << hilos;
  }
}
