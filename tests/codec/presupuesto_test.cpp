// The decoders' memory budget: decodes that do not fit wait in line and then all succeed, a
// picture above the whole budget is refused before anything is allocated, and a thread that
// holds a reservation is never made to wait for itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "codec/ayudas.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/presupuesto.hpp"

namespace quill::codec {
namespace {

constexpr std::uint64_t kMb = 1u << 20;
// Long enough for any machine under load; reaching it means a request never started waiting.
constexpr std::chrono::minutes kPlazo{2};

// Sets the process's decode budget for one test and puts the previous limit back.
class PresupuestoDePrueba {
 public:
  explicit PresupuestoDePrueba(std::uint64_t limite) : anterior_(presupuesto_decodificacion().limite()) {
    presupuesto_decodificacion().fijar_limite(limite);
    presupuesto_decodificacion().reiniciar_pico();
  }
  ~PresupuestoDePrueba() { presupuesto_decodificacion().fijar_limite(anterior_); }

 private:
  std::uint64_t anterior_;
};

TEST(Presupuesto, AjusteYMemoriaDeLaMaquina) {
  struct Caso {
    const char* ajuste;
    std::uint64_t memoria;
    std::uint64_t esperado;
  };
  const std::uint64_t g = 1024 * kMb;
  const Caso casos[] = {
      {nullptr, 16 * g, 8 * g},     // half the memory...
      {nullptr, 64 * g, 8 * g},     // ...at most 8 GiB
      {nullptr, 6 * g, 3 * g},
      {nullptr, 0, 4096 * kMb},     // memory unknown
      {"100", 16 * g, 100 * kMb},
      {"64", 16 * g, 64 * kMb},     // the smallest accepted
      {"1048576", 16 * g, 1048576 * kMb},
      {"63", 16 * g, 8 * g},        // out of range, ignored
      {"1048577", 16 * g, 8 * g},
      {"", 16 * g, 8 * g},
      {"-100", 16 * g, 8 * g},
      {"100MB", 16 * g, 8 * g},
      {"mucho", 6 * g, 3 * g},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(limite_presupuesto(c.ajuste, c.memoria), c.esperado) << (c.ajuste ? c.ajuste : "(sin ajuste)");
}

TEST(Presupuesto, UnaImagenMayorQueTodoElPresupuestoSeRechazaConSuTexto) {
  PresupuestoDePrueba p(3 * kMb);
  // Flat (all-zero) pictures encode at once; the transparent alpha keeps WebP's alpha plane.
  auto plana = [](std::uint32_t ancho, int canales, int bits) { return crear_imagen(ancho, 1000, canales, bits).valor(); };
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::string mb;
  };
  const Caso casos[] = {
      {"PNG", codificar_png(plana(1000, 3, 16)).valor(), "6"},  // 6 000 000 bytes, 5.7 MiB
      {"TIFF", codificar_tiff(plana(1000, 3, 16)).valor(), "6"},
      {"WebP", codificar_webp_sin_perdida(plana(1000, 4, 8)).valor(), "4"},
      {"JPEG", codificar_jpeg(plana(2000, 3, 8), 90).valor(), "6"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto r = decodificar(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string(c.nombre) + ": imagen demasiado grande para la memoria de decodificación: necesita " +
                             c.mb + " MB y el límite es 3 MB (QUILLMERE_DECODIFICACION_MAX_MB)");
  }
  EXPECT_EQ(presupuesto_decodificacion().pico(), 0u);  // refused before any byte was taken
  // The same picture at 8 bits (3 000 000 bytes) fits.
  EXPECT_TRUE(decodificar(codificar_png(plana(1000, 3, 8)).valor()));
}

TEST(Presupuesto, DecodificacionesQueNoCabenEsperanYTodasTerminan) {
  const std::uint64_t limite = 5 * kMb;
  PresupuestoDePrueba p(limite);
  // 2 400 000 bytes each: two fit at once, never three.
  const Imagen img = prueba::patron(800, 500, 3, 16, 7);
  const std::string png = codificar_png(img).valor();
  const std::string tiff = codificar_tiff(img).valor();
  // Held by the test: nothing else fits until it goes.
  auto ocupado = presupuesto_decodificacion().reservar(limite - kMb);
  ASSERT_TRUE(ocupado);

  constexpr int kHilos = 6;
  std::vector<std::thread> hilos;
  std::vector<int> bien(kHilos, 0);
  std::atomic<int> terminados{0};
  for (int i = 0; i < kHilos; ++i)
    hilos.emplace_back([&, i] {
      auto d = decodificar(i % 2 ? png : tiff);
      bien[i] = d && prueba::iguales(d->imagen, img);
      ++terminados;
    });
  ASSERT_TRUE(presupuesto_decodificacion().esperar_esperando(kHilos, kPlazo));
  EXPECT_EQ(terminados.load(), 0);
  EXPECT_EQ(presupuesto_decodificacion().en_uso(), limite - kMb);

  ocupado = Resultado<ReservaMemoria>(ReservaMemoria());  // given back: the line moves
  for (auto& h : hilos) h.join();
  for (int i = 0; i < kHilos; ++i) EXPECT_EQ(bien[i], 1) << "decodificación " << i;
  EXPECT_LE(presupuesto_decodificacion().pico(), limite);
  EXPECT_EQ(presupuesto_decodificacion().en_uso(), 0u);
}

TEST(Presupuesto, UnHiloQueYaReservaNoEsperaASiMismo) {
  const std::uint64_t limite = 4 * kMb;
  PresupuestoDePrueba p(limite);
  const Imagen img = prueba::patron(800, 500, 3, 16, 9);  // 2 400 000 bytes
  // The first picture is kept while the second is decoded on the same thread: together they
  // pass the limit, and only this thread could give the first one back.
  auto primera = decodificar(codificar_png(img).valor());
  ASSERT_TRUE(primera) << primera.error();
  auto segunda = decodificar(codificar_tiff(img).valor());
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_TRUE(prueba::iguales(segunda->imagen, img));
  EXPECT_EQ(presupuesto_decodificacion().en_uso(), 2 * img.datos.size());
  primera = error("soltada");
  segunda = error("soltada");
  EXPECT_EQ(presupuesto_decodificacion().en_uso(), 0u);
}

TEST(Presupuesto, LaFilaSeAtiendeEnOrdenDeLlegada) {
  PresupuestoMemoria p(10);
  auto ocupado = p.reservar(6);
  ASSERT_TRUE(ocupado);
  std::vector<int> orden;
  std::mutex m;
  auto pedir = [&](int id, std::uint64_t bytes) {
    auto r = p.reservar(bytes);
    std::lock_guard l(m);
    orden.push_back(r ? id : -id);
  };
  std::thread grande(pedir, 1, 8);
  ASSERT_TRUE(p.esperar_esperando(1, kPlazo));
  // 3 would fit beside the 6 held, but it came after the 8 and waits behind it.
  std::thread pequena(pedir, 2, 3);
  ASSERT_TRUE(p.esperar_esperando(2, kPlazo));
  EXPECT_EQ(p.en_uso(), 6u);
  ocupado = Resultado<ReservaMemoria>(ReservaMemoria());
  grande.join();  // its reservation went when its thread's call returned
  pequena.join();
  EXPECT_EQ(orden, (std::vector<int>{1, 2}));
  EXPECT_EQ(p.en_uso(), 0u);

  // A request waiting when the limit drops below it is refused, and the one behind it served.
  auto lleno = p.reservar(6);
  ASSERT_TRUE(lleno);
  std::thread refusada(pedir, 3, 8);
  ASSERT_TRUE(p.esperar_esperando(1, kPlazo));
  std::thread servida(pedir, 4, 1);
  ASSERT_TRUE(p.esperar_esperando(2, kPlazo));
  p.fijar_limite(7);
  refusada.join();
  servida.join();
  ASSERT_EQ(orden.size(), 4u);
  EXPECT_EQ(std::multiset<int>(orden.begin() + 2, orden.end()), (std::multiset<int>{-3, 4}));
}

}  // namespace
}  // namespace quill::codec
