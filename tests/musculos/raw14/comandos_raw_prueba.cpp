// decodificar_raw14 and auditar_verdad as commands: tier limits, the frame slot and its
// sequence number, the frame route serving what the command stored.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "main/comandos.hpp"
#include "main/servidor_http.hpp"
#include "musculos/raw14/decodificar_raw14.hpp"
#include "soporte/cliente_http.hpp"

using namespace quill;

namespace {

// The fake decoder: remembers its calls; "falla.nef" fails, anything else gives a frame
// whose long edge is the limit, in 3:2.
std::atomic<int> g_llamadas{0};
// Holds the limit of the latest call. SetUp clears only g_llamadas, so read this only after a
// decode made in the same test.
std::atomic<std::uint32_t> g_ultimo_limite{0};

Resultado<FrameRaw14> decodificador_falso(const std::string& ruta, std::uint32_t limite) {
  ++g_llamadas;
  g_ultimo_limite = limite;
  if (ruta == "falla.nef") return error("Error decodificando RAW 14-bit: Unsupported file format or not RAW file");
  FrameRaw14 f;
  f.ancho = limite == 2400 ? 2000 : limite;  // tier 1 on a 6000 × 4000 sensor bins by 3
  // Integer arithmetic: 1800 gives 1800 × 2 / 3 = 1200 and 3200 gives 2133. Tier 1 is spelled out
  // because its frame comes from 4000 / 3 = 1333, not from 2400 × 2 / 3 = 1600.
  f.alto = limite == 2400 ? 1333 : limite * 2 / 3;
  f.bits_sensor = 14;
  f.camara = "Nikon D850";
  f.cfa_patron = "RGGB";
  // 12.5 here and 2.25 below are exact in binary, so the replies can be compared with == after the
  // change from float to double.
  f.tiempo_ms = 12.5f;
  f.pixeles_headroom = 42;
  f.max_energia_lineal = 2.25f;
  f.pixeles_rgba.assign(std::size_t(f.ancho) * f.alto * 4, 1.0f);
  return f;
}

class ComandoRaw : public ::testing::Test {
 protected:
  void SetUp() override {
    // The decoder is swapped through a setter outside the context, so TearDown has to take the
    // fake out again or it would stay in place for later tests.
    fijar_decodificador_raw14(&decodificador_falso);
    g_llamadas = 0;
  }
  void TearDown() override { fijar_decodificador_raw14(nullptr); }

  // Only the tier is set; the rest of the profile keeps its defaults. Each test builds its own
  // context, which is why the first stored frame has serie 1.
  static ContextoComandos con_tier(std::uint8_t tier) {
    PerfilHardware p;
    p.tier = tier;
    return contexto_nuevo(std::move(p));
  }
};

TEST_F(ComandoRaw, LimitePorTier) {
  for (auto [tier, limite] : {std::pair{0, 3200u}, {1, 2400u}, {2, 1800u}}) {
    auto ctx = con_tier(std::uint8_t(tier));
    const Valor r = comandos::decodificar_raw14(Valor{{"cmd", "decodificar_raw14"}, {"ruta", "a.nef"}}, ctx);
    // The limit is what the decoder receives, not the size of the frame: tier 1 asks for 2400 and
    // the reply must report the 2000 × 1333 that came back.
    EXPECT_EQ(g_ultimo_limite.load(), limite) << tier;
    ASSERT_EQ(r["ok"], true);
    if (tier == 1) {
      EXPECT_EQ(r["raw14"]["ancho"], 2000);
      EXPECT_EQ(r["raw14"]["alto"], 1333);
    }
  }
}

TEST_F(ComandoRaw, RespuestaYSerie) {
  auto ctx = con_tier(2);
  const Valor p = {{"cmd", "decodificar_raw14"}, {"ruta", "a.nef"}};
  const Valor r = comandos::decodificar_raw14(p, ctx);
  const Valor esperado = {{"ok", true},
                          {"raw14",
                           {{"ancho", 1800},
                            {"alto", 1200},
                            {"bits_sensor", 14},
                            {"camara", "Nikon D850"},
                            {"cfa_patron", "RGGB"},
                            {"max_energia_lineal", 2.25},
                            {"pixeles_headroom", 42},
                            {"serie", 1},
                            {"tiempo_ms", 12.5}}}};
  // The whole object is compared, so a key added to the reply has to be added above as well.
  EXPECT_EQ(r, esperado);
  // Decoding the same path again still takes a new number: serie counts stored frames, not
  // distinct files.
  EXPECT_EQ(comandos::decodificar_raw14(p, ctx)["raw14"]["serie"], 2);
  std::lock_guard l(ctx.frame->m);
  EXPECT_EQ(ctx.frame->serie, 2u);
  ASSERT_TRUE(ctx.frame->frame.has_value());
  EXPECT_EQ(ctx.frame->frame->pixeles_rgba.size(), 1800u * 1200 * 4);
}

TEST_F(ComandoRaw, RutaVaciaNoLlamaAlDecodificador) {
  auto ctx = con_tier(0);
  // A missing path, an empty one and one that is not a string all get the same reply.
  for (const Valor& p : {Valor{{"cmd", "decodificar_raw14"}}, Valor{{"cmd", "decodificar_raw14"}, {"ruta", ""}},
                         Valor{{"cmd", "decodificar_raw14"}, {"ruta", 7}}}) {
    const Valor r = comandos::decodificar_raw14(p, ctx);
    EXPECT_EQ(r, (Valor{{"ok", false}, {"msg", "Primero abrí un archivo RAW (.NEF / .DNG / .CR2 / .ARW)"}}));
  }
  EXPECT_EQ(g_llamadas.load(), 0);
  EXPECT_FALSE(ctx.frame->frame.has_value());
}

TEST_F(ComandoRaw, FalloDejaElFrameAnterior) {
  auto ctx = con_tier(1);
  ASSERT_EQ(comandos::decodificar_raw14(Valor{{"ruta", "buena.nef"}}, ctx)["ok"], true);
  const Valor r = comandos::decodificar_raw14(Valor{{"ruta", "falla.nef"}}, ctx);
  EXPECT_EQ(r, (Valor{{"ok", false}, {"msg", "Error decodificando RAW 14-bit: Unsupported file format or not RAW file"}}));
  std::lock_guard l(ctx.frame->m);
  // The failed decode neither advances serie nor empties the slot, so a client holding number 1
  // can still ask for its frame.
  EXPECT_EQ(ctx.frame->serie, 1u);
  ASSERT_TRUE(ctx.frame->frame.has_value());
  EXPECT_EQ(ctx.frame->frame->ancho, 2000u);
}

TEST_F(ComandoRaw, AuditoriaConYSinFrame) {
  auto ctx = con_tier(2);
  Valor r = comandos::auditar_verdad(Valor{{"cmd", "auditar_verdad"}}, ctx);
  ASSERT_EQ(r["ok"], true);
  // The RAW check is found by position, so a check inserted before it shifts this index.
  EXPECT_EQ(r["informe"]["checks"][3]["medido"],
            "Sin RAW 14-bit activo aún (pulsá 'RAW 14-bit' sobre un RAW para medir su +EV físico)");
  EXPECT_EQ(r["informe"]["todo_ok"], true);
  EXPECT_EQ(r["informe"]["fps_reales"], 60.0);
  // The value passes through a float, and 16.6f widened to double is not equal to the literal
  // 16.6.
  EXPECT_EQ(r["informe"]["frame_ms"], double(16.6f));
  ctx.telemetria->arritmias_fps = 9;
  ASSERT_EQ(comandos::decodificar_raw14(Valor{{"ruta", "a.nef"}}, ctx)["ok"], true);
  r = comandos::auditar_verdad(Valor::object(), ctx);
  // From the fake's numbers: log2(2.25) = 1.17 EV, and 12.5 ms printed without decimals rounds
  // half to even, giving 12.
  EXPECT_EQ(r["informe"]["checks"][3]["medido"],
            "1800×1200 (14-bit) · Pico lineal 2.25 (+1.17 EV) · 42 px >1.0 · 12 ms");
  EXPECT_EQ(r["informe"]["arritmias_fps"], 9);
}

// Through the real server: the command stores the frame, the route serves it with its serie.
struct Cliente {
  std::uint16_t puerto;
  std::string pedir(const std::string& bytes) const { return prueba::pedir_http(puerto, bytes); }
};

TEST_F(ComandoRaw, LaRutaSirveElFrameConSuSerie) {
  auto ctx = con_tier(1);
  auto e = abrir_escucha();
  ASSERT_TRUE(e.ok());
  // The port must be read before the listener is moved into the server.
  Cliente c{e->puerto()};
  ASSERT_TRUE(lanzar_servidor(std::move(*e), ctx, ConfigServidor{"tok", "<p>doc</p>"}));
  const std::string cuerpo = R"({"cmd":"decodificar_raw14","ruta":"/fotos/a.nef"})";
  const std::string host = "Host: 127.0.0.1:" + std::to_string(c.puerto) + "\r\n";
  const std::string post = "POST /api HTTP/1.1\r\n" + host +
                           "Content-Type: application/json\r\nCookie: quillmere_sesion=tok\r\nContent-Length: " +
                           std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
  const std::string r = c.pedir(post);
  auto v = parsear_valor(r.substr(r.find("\r\n\r\n") + 4));
  ASSERT_TRUE(v.ok()) << r;
  ASSERT_EQ((*v)["ok"], true) << r;
  const std::uint64_t serie = (*v)["raw14"]["serie"];
  auto get = [&](const std::string& consulta) {
    return c.pedir("GET /api/raw14_frame?" + consulta + " HTTP/1.1\r\n" + host +
                   "Cookie: quillmere_sesion=tok\r\n\r\n");
  };
  const std::string frame = get("t=1&serie=" + std::to_string(serie));
  ASSERT_EQ(frame.rfind("HTTP/1.1 200", 0), 0u) << frame.substr(0, 200);
  // This offset is used again for the t=2 reply, which relies on both replies having headers of
  // the same length.
  const std::size_t cabeza = frame.find("\r\n\r\n") + 4;
  EXPECT_NE(frame.find("X-Frame-Serie: " + std::to_string(serie) + "\r\n"), std::string::npos);
  // Four floats of 4 bytes make 16 bytes per pixel.
  EXPECT_EQ(frame.size() - cabeza, 2000u * 1333 * 16);
  EXPECT_EQ(get("t=2").size() - cabeza, 2000u * 1333 * 16);  // no serie: the stored frame
  // A number that is not the stored one gets a 404 rather than whatever frame is there.
  EXPECT_EQ(get("serie=" + std::to_string(serie + 1)).rfind("HTTP/1.1 404", 0), 0u);
}

}  // namespace
