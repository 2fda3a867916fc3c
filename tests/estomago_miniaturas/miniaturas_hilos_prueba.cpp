// Concurrent misses, hits, double stores and evictions of the thumbnail cache, built with
// ThreadSanitizer over the cache's own sources: any data race fails the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codec/codificar.hpp"
#include "estomago/miniaturas.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::estomago;

TEST(MiniaturasHilos, FallosConcurrentesYDesalojo) {
  char plantilla[] = "/tmp/quill-mini-hilos-XXXXXX";
  const fs::path dir = ::mkdtemp(plantilla);
  auto img = codec::crear_imagen(40, 30, 3, 8);
  for (std::size_t i = 0; i < img->datos.size(); ++i) img->datos[i] = static_cast<std::uint8_t>(i * 5);
  std::ofstream(dir / "a.jpg", std::ios::binary) << *codec::codificar_jpeg(*img, 90);
  // 360 spellings of one file: 360 keys, so the cache of 300 evicts while threads read it.
  std::vector<fs::path> rutas;
  std::string previo;
  for (int i = 0; i < 360; ++i) {
    rutas.push_back(dir.string() + "/" + previo + "a.jpg");
    previo += i % 2 ? "./" : "/";
  }
  const std::string referencia = *hacer_miniatura(dir / "a.jpg");
  constexpr int kHilos = 6;
  std::vector<std::thread> hilos;
  std::vector<int> distintos(kHilos, 0);
  for (int h = 0; h < kHilos; ++h)
    hilos.emplace_back([&, h] {
      std::vector<fs::path> orden = rutas;
      std::shuffle(orden.begin(), orden.end(), std::mt19937(h / 2));  // pairs of threads collide
      for (const auto& r : orden) {
        auto u = archivista_miniatura(r);
        if (!u || *u != referencia) ++distintos[h];
      }
    });
  for (auto& t : hilos) t.join();
  for (int h = 0; h < kHilos; ++h) EXPECT_EQ(distintos[h], 0) << h;
  auto& cache = cache_miniaturas();
  EXPECT_EQ(cache.entradas_lista(), kMaxMiniaturas);
  EXPECT_LE(cache.entradas_mapa(), cache.entradas_lista());
  fs::remove_all(dir);
}
