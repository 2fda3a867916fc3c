// The three people commands through the dispatcher.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "main/despachador.hpp"
#include "musculos/vision_personas/lienzo.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/crc32.hpp"

namespace quill {
namespace {

namespace fs = std::filesystem;
using vision::prueba::base64_png;
using vision::prueba::lienzo;
using vision::prueba::pintar;

// Sends JSON requests to the dispatcher with one context per test. The per-user data folder is
// redirected into the temporary folder, so requests without a root stay inside it.
class ComandosPersonas : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("LOCALAPPDATA", (carpeta / "datos").c_str(), 1); }
  Valor pedir(Valor p) { return despachar_comando(p, ctx); }
  // Only names the folder. A test that wants the agenda there must create it first, because a
  // missing root falls back to the per-user folder.
  std::string raiz() const { return (carpeta / "archivo").string(); }
  prueba::CarpetaTemporal carpeta{"quill-personas"};
  ContextoComandos ctx = contexto_nuevo();
};

// A 160 x 60 proxy (the working copy is the proxy itself) with one skin blob.
std::string proxy_con_rostro() {
  codec::Imagen img = lienzo(160, 60);
  // As fractions of 160 x 60 this block is x 60/160 = 0.375, y 10/60, width 24/160 = 0.15 and
  // height 30/60 = 0.5, the box expected in the first test.
  pintar(img, 60, 10, 24, 30);
  return base64_png(img);
}

TEST_F(ComandosPersonas, AnalisisRespondeRostrosYAgenda) {
  const Valor r = pedir({{"cmd", "vision_analizar_foto"}, {"data_url", proxy_con_rostro()}, {"raiz", ""}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  ASSERT_EQ(r["rostros"].size(), 1u);
  const Valor& f = r["rostros"][0];
  std::vector<std::string> claves;
  // Iteration follows the order of the reply's keys, so the comparison checks both the complete
  // set and its alphabetical order.
  for (auto it = f.begin(); it != f.end(); ++it) claves.push_back(it.key());
  EXPECT_EQ(claves, (std::vector<std::string>{"caja", "embedding", "es_persona", "foco_ocular", "ojo_der",
                                              "ojo_izq", "persona_id", "persona_nombre", "similitud"}));
  // Floats go out widened to 64 bits.
  EXPECT_EQ(f["caja"],
            (Valor{0.375, static_cast<double>(10.0f / 60), static_cast<double>(24.0f / 160), 0.5}));
  EXPECT_EQ(f["embedding"].size(), 64u);
  EXPECT_TRUE(f["foco_ocular"].is_number_unsigned());
  EXPECT_EQ(f["es_persona"], true);
  // With nobody in the agenda there is no match: id and name are null, not empty strings, and the
  // similarity is 0.
  EXPECT_TRUE(f["persona_id"].is_null());
  EXPECT_TRUE(f["persona_nombre"].is_null());
  EXPECT_EQ(f["similitud"], 0.0);
  EXPECT_EQ(f["ojo_izq"].size(), 2u);
  EXPECT_EQ(r["agenda"], (Valor{{"personas", Valor::array()}, {"schema", "quillmere.agenda_personas.v1"}}));
  // The same text behind a data-URL header gives the same reply.
  EXPECT_EQ(
      pedir({{"cmd", "vision_analizar_foto"}, {"data_url", "data:image/png;base64," + proxy_con_rostro()}}),
      r);
  // No skin: no faces, the agenda still comes.
  const Valor vacio = pedir({{"cmd", "vision_analizar_foto"}, {"data_url", base64_png(lienzo(160, 60))}});
  EXPECT_EQ(vacio["ok"], true);
  EXPECT_EQ(vacio["rostros"], Valor::array());
  EXPECT_TRUE(vacio.contains("agenda"));
}

TEST_F(ComandosPersonas, TextosQueNoSonImagen) {
  const std::string bien = proxy_con_rostro();
  // The prefix tells which stage refused: base64 or picture. In "QR==" the R is 17, binary 010001,
  // and only its top two bits belong to the byte, so the low four should be 0. Empty text is valid
  // base64 for no bytes and fails only as a picture.
  const std::pair<Valor, const char*> casos[] = {
      {bien.substr(0, bien.size() - 2), "Error decodificando proxy de visión: "},  // padding cut
      {"QR==", "Error decodificando proxy de visión: "},                           // unused bits set
      {bien.substr(0, 8) + "\n" + bien.substr(8), "Error decodificando proxy de visión: "},
      {"", "Error cargando imagen de visión: "},
      {"aG9sYQ==", "Error cargando imagen de visión: "},  // "hola"
      {5, "Error cargando imagen de visión: "},           // not a string: empty
  };
  for (const auto& [data_url, inicio] : casos) {
    const Valor r = pedir({{"cmd", "vision_analizar_foto"}, {"data_url", data_url}});
    EXPECT_EQ(r["ok"], false) << data_url;
    EXPECT_EQ(r["msg"].get<std::string>().rfind(inicio, 0), 0u) << r.dump();
  }
}

// Overwrites four bytes in place, most significant first, as PNG stores its integers: 16000
// becomes 00 00 3E 80. The string must already reach i + 4.
void poner_u32(std::string& s, std::size_t i, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s[i + k] = static_cast<char>(v >> (24 - 8 * k));
}

// A real 2-row PNG whose header then announces ancho x alto (its rows of zeros stop early).
std::string png_que_anuncia(std::uint32_t ancho, std::uint32_t alto) {
  // The real picture is at most 16000 wide and 2 high, so it stays cheap to build whatever size is
  // announced.
  std::string png = codec::codificar_png(lienzo(ancho < 16000 ? ancho : 16000, 2, {0, 0, 0})).valor();
  poner_u32(png, 16, ancho);  // IHDR data starts at byte 16, its CRC covers type and data
  poner_u32(png, 20, alto);
  // The checksum has to be computed after both sizes are patched. A stale one could get the file
  // refused for the wrong reason. The 17 bytes are 4 of type and 13 of data.
  poner_u32(png, 29, prueba::crc32(std::string_view(png).substr(12, 17)));
  return png;
}

// Pictures announcing gigapixels are refused from their header. The child runs with its
// address space capped, so a decoder that allocated first would fail this test, not swap.
TEST_F(ComandosPersonas, BombaDeDescompresionRechazadaPorSuCabecera) {
  // 16000 x 16000 is 256 megapixels, over the limit of 200 named in the message. For the larger
  // side only the prefix and the dimensions are required, as another check may answer first.
  const std::pair<std::uint32_t, const char*> casos[] = {{16000, "16000×16000"}, {100000, "100000×100000"}};
  for (const auto& [lado, texto] : casos) {
    const std::string proxy = codec::codificar_base64(png_que_anuncia(lado, lado));
    // The proxy is built before the fork, so the memory cap applies to the command and not to the
    // preparation.
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      // 512 MiB is 536,870,912 bytes, while 16000 x 16000 pixels at three bytes each need
      // 768,000,000.
      rlimit limite{512ull << 20, 512ull << 20};
      ::setrlimit(RLIMIT_AS, &limite);
      const Valor r = despachar_comando({{"cmd", "vision_analizar_foto"}, {"data_url", proxy}}, ctx);
      const std::string msg = r.value("msg", "");
      // The child cannot pass test failures to the parent, so it sums up its checks in the exit
      // code. _exit skips destructors and exit handlers, which keeps the child from tearing down
      // the parent's fixture.
      const bool bien = r["ok"] == false && msg.rfind("Error cargando imagen de visión: ", 0) == 0 &&
                        msg.find(texto) != std::string::npos &&
                        (lado > 20000 || msg.find("máximo 200 megapíxeles") != std::string::npos);
      ::_exit(bien ? 0 : 1);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    // A child killed by a signal, for instance after an uncaught bad_alloc, did not exit normally
    // and counts as a failure too.
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << texto;
  }
}

TEST_F(ComandosPersonas, GuardarListarYReconocer) {
  fs::create_directories(raiz());
  // Listing with no file: the empty agenda with the current schema.
  EXPECT_EQ(pedir({{"cmd", "agenda_listar_personas"}, {"raiz", raiz()}}),
            (Valor{{"agenda", {{"personas", Valor::array()}, {"schema", "quillmere.agenda_personas.v1"}}},
                   {"ok", true}}));
  const Valor analisis =
      pedir({{"cmd", "vision_analizar_foto"}, {"data_url", proxy_con_rostro()}, {"raiz", raiz()}});
  // The signature goes back just as the reply gave it, the round trip a client makes between
  // analysing and saving.
  const Valor firma = analisis["rostros"][0]["embedding"];
  // The name comes with spaces to show trimming, and apodo is a number to show that a value of the
  // wrong type is taken as empty.
  const Valor g = pedir({{"cmd", "agenda_guardar_persona"},
                         {"raiz", raiz()},
                         {"nombre", " Ana "},
                         {"apodo", 7},
                         {"ruta", "/fotos/a.jpg"},
                         {"embedding", firma}});
  ASSERT_EQ(g["ok"], true) << g.dump();
  EXPECT_EQ((std::vector<std::string>{g.begin().key(), std::next(g.begin()).key()}),
            (std::vector<std::string>{"agenda", "ok"}));
  const Valor& ana = g["agenda"]["personas"][0];
  EXPECT_EQ(ana["nombre"], "Ana");
  EXPECT_EQ(ana["apodo"], "");
  EXPECT_EQ(ana["fotos"], Valor{"/fotos/a.jpg"});
  EXPECT_EQ(ana["muestras"], 1);
  EXPECT_TRUE(fs::exists(fs::path(raiz()) / ".quillmere_personas.json"));
  // Listing reads the agenda back from disk, so equality shows that the save's reply matches what
  // was stored.
  EXPECT_EQ(pedir({{"cmd", "agenda_listar_personas"}, {"raiz", raiz()}})["agenda"], g["agenda"]);
  // The same face is recognised by its signature, and by the photo's path.
  const Valor otra =
      pedir({{"cmd", "vision_analizar_foto"}, {"data_url", proxy_con_rostro()}, {"raiz", raiz()}});
  EXPECT_EQ(otra["rostros"][0]["persona_nombre"], "Ana");
  // The tolerance allows for float rounding when a unit vector is compared with itself.
  EXPECT_NEAR(otra["rostros"][0]["similitud"].get<double>(), 1.0, 1e-5);
  const Valor por_ruta = pedir({{"cmd", "vision_analizar_foto"},
                                {"data_url", base64_png([] {
                                   codec::Imagen img = lienzo(160, 60);
                                   // Position, size and colour differ from Ana's proxy. What ties
                                   // this face to her is the ruta stored with her save, and such a
                                   // match gives exactly 1.0.
                                   pintar(img, 10, 10, 30, 30, {230, 160, 130});
                                   return img;
                                 }())},
                                {"ruta", "/fotos/a.jpg"},
                                {"raiz", raiz()}});
  EXPECT_EQ(por_ruta["rostros"][0]["persona_id"], ana["id"]);
  EXPECT_EQ(por_ruta["rostros"][0]["similitud"], 1.0);
}

TEST_F(ComandosPersonas, RaizVaciaYRechazos) {
  const fs::path junto = carpeta / "datos" / "Quillmere" / ".quillmere_personas.json";
  // An empty root and, two lines on, an absent one must reach the same per-user file.
  ASSERT_EQ(pedir({{"cmd", "agenda_guardar_persona"}, {"raiz", ""}, {"nombre", "Beto"}})["ok"], true);
  EXPECT_TRUE(fs::exists(junto));
  EXPECT_EQ(pedir({{"cmd", "agenda_listar_personas"}})["agenda"]["personas"][0]["nombre"], "Beto");
  const std::string antes = prueba::leer_archivo_entero(junto);
  // 1e39 is finite as a double but too large for a 32-bit float. A missing name is treated like a
  // blank one. The root "/tmp/.." is refused outright and does not fall back to the per-user
  // folder.
  const std::pair<Valor, const char*> casos[] = {
      {{{"cmd", "agenda_guardar_persona"}, {"nombre", "Cata"}, {"embedding", {0.5, 1e39}}},
       "Embedding inválido: valores no finitos"},
      {{{"cmd", "agenda_guardar_persona"}, {"nombre", "  "}}, "El nombre de la persona no puede estar vacío"},
      {{{"cmd", "agenda_guardar_persona"}}, "El nombre de la persona no puede estar vacío"},
      {{{"cmd", "agenda_guardar_persona"}, {"nombre", "Cata"}, {"raiz", "/tmp/.."}}, "Ruta vacía"},
  };
  for (const auto& [p, msg] : casos) {
    // Comparing the whole reply also shows that a refusal carries no agenda.
    EXPECT_EQ(pedir(p), (Valor{{"msg", msg}, {"ok", false}})) << p.dump();
    EXPECT_EQ(prueba::leer_archivo_entero(junto), antes);
  }
}

}  // namespace
}  // namespace quill
