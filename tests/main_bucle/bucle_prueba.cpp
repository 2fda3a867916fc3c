/*
 * Drives the event loop and its frame telemetry with a fake view, a fake loop control and a clock
 * the tests move by hand, so no real window or waiting is involved. Banco joins them: scripts sent
 * through its sender wait in a channel until handling a wake-up event accepts a tick, which drains
 * them into the view and publishes the timing. A tick is accepted once 16 ms have passed since the
 * last one, so a test must advance the clock before it wakes the loop. Dropped files and close
 * requests go through the same handler.
 */
#include <gtest/gtest.h>

#include <vector>

#include "main/bucle_eventos.hpp"

namespace {

using namespace std::chrono;
using quill::plataforma::Evento;
using quill::plataforma::Instante;
using quill::plataforma::TipoEvento;

struct ControlFalso : quill::plataforma::ControlBucle {
  bool salio = false;
  std::vector<Instante> despertares;
  void salir() override { salio = true; }
  void despertar_en(Instante t) override { despertares.push_back(t); }
};

struct VistaFalsa : quill::plataforma::VistaWeb {
  std::vector<std::string> scripts;
  void evaluar_script(const std::string& s) override { scripts.push_back(s); }
};

// A loop state with a hand-driven clock.
struct Banco {
  Instante ahora{seconds(1000)};
  VistaFalsa vista;
  ControlFalso control;
  std::vector<std::pair<std::string, quill::EmisorScripts>> soltados;
  std::shared_ptr<quill::TelemetriaFrames> tel = std::make_shared<quill::TelemetriaFrames>();
  quill::EmisorScripts emisor;  // declared before e: crear() sets it
  quill::EstadoBucleEventos e;

  explicit Banco(bool con_vista = true) : e(crear(con_vista)) {}

  quill::EstadoBucleEventos crear(bool con_vista) {
    auto canal = quill::crear_canal_scripts();
    // The sender is taken before the channel is moved into the loop state on the next statement;
    // afterwards canal can no longer be relied on.
    emisor = canal.emisor;
    auto est = quill::estado_bucle(std::move(canal), 60, tel, con_vista ? &vista : nullptr,
                                   [this](std::string r, quill::EmisorScripts em) {
                                     soltados.emplace_back(std::move(r), std::move(em));
                                   });
    // This lambda and the drop callback keep a pointer to this Banco, so the object must stay at
    // one address while e is in use.
    est.reloj = [this] { return ahora; };
    // Both marks start at the fake present, so the first tick needs a full 16 ms and its sample is
    // exactly what the test added.
    est.ultimo_tick = est.ultimo_frame = ahora;
    return est;
  }
  void despertar() { quill::manejar_evento(e, Evento{TipoEvento::Despertar, {}}, control); }
};

TEST(Bucle, ElTickPasaCada16msYCadaDespertarReprograma) {
  Banco b;
  b.emisor.enviar("a()");
  b.ahora += milliseconds(5);
  b.despertar();  // gated: nothing measured or drained
  EXPECT_TRUE(b.vista.scripts.empty());
  EXPECT_EQ(b.tel->frame_ms_x100.load(), 1660u);
  b.ahora += milliseconds(10);
  b.despertar();  // still 15 ms since the last tick
  EXPECT_TRUE(b.vista.scripts.empty());
  ASSERT_EQ(b.control.despertares.size(), 2u);
  // The next wake-up is counted from the present, even when the tick is refused: 5 + 16 = 21 ms
  // after the start, not 16.
  EXPECT_EQ(b.control.despertares[0], Instante(seconds(1000)) + milliseconds(5 + 16));
  EXPECT_EQ(b.control.despertares[1], Instante(seconds(1000)) + milliseconds(15 + 16));

  b.ahora += milliseconds(1);
  b.despertar();  // 16 ms: accepted
  EXPECT_EQ(b.vista.scripts, std::vector<std::string>{"a()"});
  // Sample 16 ms from a smoothed 16.67 ms: 16.6 ms, which in 32-bit floats is 16.599998, so
  // its integer part ×100 is 1659; on time.
  EXPECT_EQ(b.tel->frame_ms_x100.load(), 1659u);
  EXPECT_EQ(b.tel->atp.load(), 1'000'000u);
  EXPECT_EQ(b.control.despertares.back(), b.ahora + milliseconds(16));

  // The sample is held to 100 ms, so the smoothed time becomes about 0.1 × 100 + 0.9 × 16.6 = 24.9
  // ms. That is above 20 and counts one arrhythmia; the late tick also costs 200 points.
  b.ahora += milliseconds(250);  // a stall
  b.despertar();
  EXPECT_EQ(b.tel->atp.load(), 999'800u);
  EXPECT_EQ(b.tel->arritmias_fps.load(), 1u);
}

TEST(Bucle, VaciaEnOrdenYSinVistaDescarta) {
  Banco b;
  // One accepted tick empties the whole queue, in sending order.
  for (const char* s : {"uno()", "dos()", "tres()"}) b.emisor.enviar(s);
  b.ahora += milliseconds(16);
  b.despertar();
  EXPECT_EQ(b.vista.scripts, (std::vector<std::string>{"uno()", "dos()", "tres()"}));

  Banco sin(false);
  sin.emisor.enviar("perdido()");
  sin.ahora += milliseconds(16);
  sin.despertar();
  // Without a view the tick still drains the channel, so attaching one later finds nothing left to
  // run.
  sin.e.vista_web = &sin.vista;  // a later view must not see the dropped script
  sin.ahora += milliseconds(16);
  sin.despertar();
  EXPECT_TRUE(sin.vista.scripts.empty());
}

TEST(Bucle, CierreSaleYSoltadoRecibeRutaYEmisorPropio) {
  Banco b;
  // The callback gets the path together with a sender into the same channel, which lets a slow
  // load answer the page later.
  quill::manejar_evento(b.e, Evento{TipoEvento::ArchivoSoltado, "/fotos/DSC_1.NEF"}, b.control);
  ASSERT_EQ(b.soltados.size(), 1u);
  EXPECT_EQ(b.soltados[0].first, "/fotos/DSC_1.NEF");
  EXPECT_TRUE(b.control.despertares.empty());  // other events leave the deadline alone
  // The drop's sender reaches the page on the next accepted tick.
  EXPECT_TRUE(b.soltados[0].second.enviar("window.__onFotoCargada({})"));
  b.ahora += milliseconds(16);
  b.despertar();
  EXPECT_EQ(b.vista.scripts, std::vector<std::string>{"window.__onFotoCargada({})"});

  EXPECT_FALSE(b.control.salio);
  quill::manejar_evento(b.e, Evento{TipoEvento::CierreSolicitado, {}}, b.control);
  EXPECT_TRUE(b.control.salio);
}

}  // namespace
