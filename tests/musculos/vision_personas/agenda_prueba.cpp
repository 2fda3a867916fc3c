/*
 * Checks the people agenda at three levels: merging a save into a list in memory, turning that
 * list into JSON and back, and keeping it as one file on disk. A save on disk uses all three: the
 * input is checked, the file is read strictly, the person is merged and the file is written again.
 * Identity follows the name, ids follow the millisecond passed in, and the centroid is a weighted
 * mean. Loading hides errors behind an empty agenda, while saving reports them and leaves the file
 * as it was.
 */
#include "musculos/vision_personas/agenda.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>

#include "comun/archivo.hpp"
#include "musculos/vision_personas/agenda_archivo.hpp"
#include "musculos/vision_personas/textos.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace quill::vision {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;

// Only two of the 64 axes are used, so means and norms can be worked out by hand. The result is
// not normalised: (3, 4) has length 5.
std::vector<float> firma(float a, float b) {
  std::vector<float> v(64, 0.0f);
  v[0] = a;
  v[1] = b;
  return v;
}

// The parameter order differs from the order in the struct below, and four of the five are
// strings, so a swapped pair would still compile.
DatosPersona datos(std::string nombre, std::string ruta = "", std::vector<float> e = {},
                   std::string apodo = "", std::string contacto = "") {
  return DatosPersona{std::move(nombre), std::move(apodo), std::move(contacto), std::move(ruta),
                      std::move(e)};
}

// Saves in order on one agenda; the table checks the persons that result.
TEST(AgendaFusion, TablaDeGuardados) {
  AgendaPersonas a;
  const DatosPersona pasos[] = {
      datos("  Ana\u00A0", "/f/1.jpg", firma(1, 0), " la flaca ", "ana@x"),  // 0: new, trimmed
      datos("ANA", "/f/2.jpg", firma(0, 1)),                                 // 1: ASCII case merges, 1:1
      datos("ana", "/f/2.jpg", firma(1, 0), ""),                             // 2: photo once, 2:1, apodo kept
      datos("Ána"),                                                          // 3: accented: a new person
      datos("Beto", "/f/3.jpg"),                                             // 4: no signature
      datos("beto", "/f/4.jpg", firma(1, 0), "B", "b@x"),                    // 5: lengths differ
      datos("Cero", "", std::vector<float>(64, 0.0f)),                       // 6: all zeros
  };
  // The clock advances one millisecond per step, so Ana, created at step 0, carries 1000 in her
  // id. Later merges at 1001 and 1002 must not change it.
  std::uint64_t ms = 1000;
  for (const DatosPersona& d : pasos) ASSERT_TRUE(fusionar_persona(a, d, ms++));
  // Steps 0 to 2 land on Ana, 3 makes Ána, 4 and 5 share Beto and 6 makes Cero. Persons stay in
  // order of first appearance, which the indexes below rely on.
  ASSERT_EQ(a.personas.size(), 4u);
  const PersonaAgendada& ana = a.personas[0];
  EXPECT_EQ(ana.id, "per_1000");
  EXPECT_EQ(ana.nombre, "Ana");
  EXPECT_EQ(ana.apodo, "la flaca");
  EXPECT_EQ(ana.contacto, "ana@x");
  EXPECT_EQ(ana.fotos, (std::vector<std::string>{"/f/1.jpg", "/f/2.jpg"}));
  EXPECT_EQ(ana.muestras, 3u);
  // After (1,0) and (0,1): (0.5, 0.5) normalised = (0.7071, 0.7071). Then weights 2:1 with (1,0):
  // (2 * 0.7071 + 1) / 3 = 0.8047 and 2 * 0.7071 / 3 = 0.4714, normalised: 0.8629, 0.5055.
  ASSERT_EQ(ana.centroide.size(), 64u);
  EXPECT_NEAR(ana.centroide[0], 0.86285f, 1e-4f);
  EXPECT_NEAR(ana.centroide[1], 0.50544f, 1e-4f);
  EXPECT_EQ(a.personas[1].nombre, "Ána");
  EXPECT_EQ(a.personas[1].muestras, 0u);
  const PersonaAgendada& beto = a.personas[2];
  // Beto began without a signature, so his centroid has length 0. The 64 values of step 5 do not
  // match that length and are left out, yet the same save still fills in apodo and contacto and
  // adds its photo.
  EXPECT_TRUE(beto.centroide.empty());
  EXPECT_EQ(beto.muestras, 0u);
  EXPECT_EQ(beto.apodo, "B");
  EXPECT_EQ(beto.contacto, "b@x");
  EXPECT_EQ(beto.fotos, (std::vector<std::string>{"/f/3.jpg", "/f/4.jpg"}));
  // A zero vector has norm 0 and cannot be scaled to unit length. It is stored as zeros, not as
  // NaN from a division by 0, and still counts as one sample.
  EXPECT_EQ(a.personas[3].centroide, std::vector<float>(64, 0.0f));
  EXPECT_EQ(a.personas[3].muestras, 1u);
  EXPECT_EQ(a.personas[3].fotos, std::vector<std::string>{});
}

TEST(AgendaFusion, RechazosIdsYCuentaSaturada) {
  AgendaPersonas a;
  // Trimming goes beyond ASCII: the ideographic space U+3000 counts as blank too. Neither refusal
  // may leave a half-made person in the list.
  EXPECT_EQ(fusionar_persona(a, datos(" \t\u3000"), 5).error(), textos::kNombreVacio);
  EXPECT_EQ(fusionar_persona(a, datos("X", "", firma(INFINITY, 0)), 5).error(), textos::kEmbeddingNoFinito);
  EXPECT_TRUE(a.personas.empty());
  // Two persons in one millisecond: the second takes the next free one.
  ASSERT_TRUE(fusionar_persona(a, datos("Uno"), 7));
  // Dos asks for 7, which Uno holds, and gets 8. Tres then asks for 8, finds it taken and moves on
  // to 9.
  ASSERT_TRUE(fusionar_persona(a, datos("Dos"), 7));
  ASSERT_TRUE(fusionar_persona(a, datos("Tres"), 8));
  EXPECT_EQ(a.personas[1].id, "per_8");
  EXPECT_EQ(a.personas[2].id, "per_9");
  a.personas[0].centroide = firma(1, 0);
  // This is 2^32 - 1, the largest 32-bit count. One more sample would wrap it to 0 and wipe out
  // the weight of the old centroid, so it has to stay at the top.
  a.personas[0].muestras = 4294967295u;
  ASSERT_TRUE(fusionar_persona(a, datos("uno", "", firma(0, 1)), 9));
  EXPECT_EQ(a.personas[0].muestras, 4294967295u);
}

// The exact bytes expected from the writer: two-space indent, a fixed member order that is not
// alphabetical, empty arrays on one line, accented letters unescaped and no newline at the end.
constexpr const char* kDorada = R"({
  "schema": "otro.v9",
  "personas": [
    {
      "id": "per_1",
      "nombre": "Ana",
      "apodo": "",
      "contacto": "a@b",
      "centroide": [
        0.65,
        1.0,
        -1e-07
      ],
      "fotos": [],
      "muestras": 3
    },
    {
      "id": "per_2",
      "nombre": "Beto",
      "apodo": "B",
      "contacto": "",
      "centroide": [],
      "fotos": [
        "/f/á.jpg",
        "/f/\"b\".jpg"
      ],
      "muestras": 0
    }
  ]
})";

TEST(AgendaArchivo, FormatoDoradoIdaYVuelta) {
  AgendaPersonas a;
  a.schema = "otro.v9";
  // Floats are written with just enough digits to give the same 32-bit value back: 0.65f becomes
  // 0.65, not 0.6499999761581421, and a whole value keeps its ".0".
  a.personas.push_back({"per_1", "Ana", "", "a@b", {0.65f, 1.0f, -1e-7f}, {}, 3});
  a.personas.push_back({"per_2", "Beto", "B", "", {}, {"/f/á.jpg", "/f/\"b\".jpg"}, 0});
  auto texto = escribir_agenda(a);
  ASSERT_TRUE(texto) << texto.error();
  EXPECT_EQ(*texto, kDorada);
  auto leida = leer_agenda(*texto);
  ASSERT_TRUE(leida) << leida.error();
  // Writing again what was read shows that the reader loses nothing, not even a schema name other
  // than the current one.
  EXPECT_EQ(escribir_agenda(*leida).valor(), kDorada);
  // JSON has no NaN, so the writer must fail rather than put out something its own reader would
  // refuse.
  a.personas[0].centroide[1] = NAN;
  EXPECT_EQ(escribir_agenda(a).error(), std::string(textos::kErrorSerializar) + textos::kValoresNoFinitos);
  // The reply value: keys sorted, floats widened.
  const Valor v = agenda_a_valor(*leida);
  EXPECT_EQ(v["schema"], "otro.v9");
  EXPECT_EQ(v["personas"][0]["centroide"][0].get<double>(), static_cast<double>(0.65f));
  EXPECT_EQ(v["personas"][1]["muestras"], 0);
  // Sorted keys put "apodo" first here, whereas the file form starts each person with "id".
  EXPECT_EQ(v["personas"][0].begin().key(), "apodo");
}

TEST(AgendaArchivo, LectorEstricto) {
  const std::string persona = R"("id":"p","nombre":"A","apodo":"","contacto":"","fotos":[])";
  // Both arguments are pasted in as raw JSON text, so a case can pass values of the wrong type or
  // range that a typed parameter could not hold.
  const auto con = [&](std::string centroide, std::string muestras) {
    return R"({"schema":"s","personas":[{)" + persona + R"(,"centroide":)" + centroide + R"(,"muestras":)" +
           muestras + "}]}";
  };
  // The count must be a whole number from 0 to 4294967295, so that value passes and 4294967296
  // fails. The array form gives the values by position, in the member order of kDorada, and must
  // be complete.
  const std::pair<std::string, bool> casos[] = {
      {con("[0.5]", "1"), true},
      {con("[]", "4294967295"), true},
      {R"({"otra":1,"schema":"s","personas":[]})", true},  // unknown key skipped
      {R"(["s",[["p","A","","",[0.5],[],1]]])", true},     // array form
      {"  " + con("[0.5]", "1") + " \n", true},
      {con("[0.5]", "-1"), false},
      {con("[0.5]", "2.5"), false},
      {con("[0.5]", "4294967296"), false},
      {con("[null]", "1"), false},
      {con("[1e39]", "1"), false},  // beyond the 32-bit range
      {con("[\"0.5\"]", "1"), false},
      {R"({"schema":"s"})", false},                             // missing personas
      {R"({"schema":"s","personas":[],"schema":"t"})", false},  // repeated
      {R"({"schema":"s","personas":[{"id":"p","nombre":"A","apodo":"","contacto":"","centroide":[],"fotos":[]}]})",
       false},                                         // a person without muestras
      {R"(["s",[["p","A","","",[0.5],[]]]])", false},  // short array form
      {con("[0.5]", "1") + "x", false},
      {"", false},
  };
  for (const auto& [texto, valido] : casos) EXPECT_EQ(static_cast<bool>(leer_agenda(texto)), valido) << texto;
}

// A temporary per-user data folder, so the agenda "beside the program" lives in the test's folder.
class AgendaEnDisco : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("LOCALAPPDATA", (carpeta / "datos").c_str(), 1); }
  // TearDown also runs after a failed ASSERT, so the simulated write error cannot leak into the
  // next test.
  void TearDown() override { fijar_fallo_escritura(nullptr); }
  fs::path en_raiz() const { return *carpeta / kArchivoAgenda; }
  CarpetaTemporal carpeta{"quill-agenda"};
};

// A root is used only if it is an existing folder. No root, an empty one, a plain file and a
// missing path all lead to the per-user folder.
TEST_F(AgendaEnDisco, UbicacionYCargaSilenciosa) {
  const fs::path junto = *carpeta / "datos" / "Quillmere" / kArchivoAgenda;
  prueba::escribir_archivo(*carpeta / "archivo.txt", "x");
  EXPECT_EQ(ruta_agenda((*carpeta).string()), en_raiz());
  EXPECT_EQ(ruta_agenda(std::nullopt), junto);
  EXPECT_EQ(ruta_agenda(std::string()), junto);
  EXPECT_EQ(ruta_agenda((*carpeta / "archivo.txt").string()), junto);
  EXPECT_EQ(ruta_agenda((*carpeta / "no_existe").string()), junto);
  // Missing, invalid and oversized files load as the empty agenda.
  EXPECT_TRUE(cargar_agenda((*carpeta).string()).personas.empty());
  EXPECT_EQ(cargar_agenda((*carpeta).string()).schema, kEsquemaAgenda);
  prueba::escribir_archivo(en_raiz(), R"({"schema":"s","personas":[{"id":"p"}]})");
  EXPECT_TRUE(cargar_agenda((*carpeta).string()).personas.empty());
}

TEST_F(AgendaEnDisco, GuardadoCreaArchivoPrivadoYConservaModo) {
  // The last argument replaces the clock, which makes the id predictable.
  auto a =
      agenda_guardar_persona((*carpeta).string(), datos("Ana", "/f/1.jpg", firma(3, 4)), [] { return 42; });
  ASSERT_TRUE(a) << a.error();
  struct stat st {};
  ASSERT_EQ(::stat(en_raiz().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The returned agenda must match the file byte for byte, so a caller can use it without loading
  // again.
  EXPECT_EQ(prueba::leer_archivo_entero(en_raiz()), escribir_agenda(*a).valor());
  // The first signature is normalised when stored: (3, 4) has length 5, and 3 / 5 = 0.6.
  EXPECT_NEAR(cargar_agenda((*carpeta).string()).personas.at(0).centroide[0], 0.6f, 1e-6f);
  ::chmod(en_raiz().c_str(), 0640);
  // A new file starts at 0600, but a later save must keep the mode the file already has, here
  // 0640.
  ASSERT_TRUE(agenda_guardar_persona((*carpeta).string(), datos("Beto"), [] { return 43; }));
  ASSERT_EQ(::stat(en_raiz().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Beside the program when no root is given.
  ASSERT_TRUE(agenda_guardar_persona(std::nullopt, datos("Cata"), [] { return 44; }));
  // Cata is at index 0 because this is a separate agenda; in the root's file she would come after
  // Ana and Beto.
  EXPECT_EQ(cargar_agenda(std::nullopt).personas.at(0).id, "per_44");
}

TEST_F(AgendaEnDisco, RechazosDejanElArchivoIntacto) {
  struct Caso {
    const char* que;
    std::string contenido;  // empty: keep what the last case left
    DatosPersona datos;
    std::string inicio_error;
  };
  const std::string invalido = R"({"schema":"s","personas":[{"id":"p","nombre":"A"}]})";
  // The last two rows also start from an unreadable file, yet expect the error about the name or
  // the embedding. This pins the order: input is checked before the file is judged.
  const Caso casos[] = {
      {"invalid file", invalido, datos("Ana"), textos::kAgendaIlegible},
      {"trailing characters", R"({"schema":"s","personas":[]} x)", datos("Ana"), textos::kAgendaIlegible},
      {"oversized file", std::string(kMaxBytesAgenda + 1, ' '), datos("Ana"), textos::kAgendaIlegible},
      {"blank name", invalido, datos(" "), textos::kNombreVacio},
      {"non-finite embedding", invalido, datos("Ana", "", firma(NAN, 1)), textos::kEmbeddingNoFinito},
  };
  for (const Caso& c : casos) {
    prueba::escribir_archivo(en_raiz(), c.contenido);
    auto r = agenda_guardar_persona((*carpeta).string(), c.datos);
    ASSERT_FALSE(r) << c.que;
    // rfind with position 0 tests for a prefix, since details may follow the fixed text.
    EXPECT_EQ(r.error().rfind(c.inicio_error, 0), 0u) << c.que << ": " << r.error();
    EXPECT_TRUE(prueba::leer_archivo_entero(en_raiz()) == c.contenido) << c.que;
  }
  // The file still holds the invalid text of the last row, so this save fails too, and its message
  // must name the path.
  EXPECT_NE(agenda_guardar_persona((*carpeta).string(), datos("Ana")).error().find(en_raiz().string()),
            std::string::npos);
  // A FIFO in the agenda's place is never opened for reading nor replaced.
  fs::remove(en_raiz());
  // Opening a FIFO for reading normally blocks until a writer appears, so code that did so here
  // would hang instead of failing.
  ASSERT_EQ(::mkfifo(en_raiz().c_str(), 0600), 0);
  EXPECT_TRUE(cargar_agenda((*carpeta).string()).personas.empty());
  auto fifo = agenda_guardar_persona((*carpeta).string(), datos("Ana"));
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().rfind(textos::kAgendaIlegible, 0), 0u) << fifo.error();
  EXPECT_TRUE(fs::is_fifo(en_raiz()));
  // The FIFO has to go before the next write, which would otherwise block waiting for a reader.
  fs::remove(en_raiz());
  // A failed write keeps the old file and says so.
  const std::string valido = R"({"schema":"s","personas":[]})";
  prueba::escribir_archivo(en_raiz(), valido);
  // The hook's text stands for the system's error and must reach the caller after the fixed
  // prefix.
  fijar_fallo_escritura([](const fs::path&) { return std::string("disco lleno"); });
  auto r = agenda_guardar_persona((*carpeta).string(), datos("Ana"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind(textos::kErrorGuardar, 0), 0u) << r.error();
  EXPECT_NE(r.error().find("disco lleno"), std::string::npos);
  EXPECT_EQ(prueba::leer_archivo_entero(en_raiz()), valido);
}

// Each save reads, merges and rewrites the same file. If two overlapped, the later write would
// drop the other's person and fewer than eight would remain.
TEST_F(AgendaEnDisco, OchoHilosGuardanOchoNombres) {
  std::vector<std::thread> hilos;
  for (int i = 0; i < 8; ++i)
    hilos.emplace_back([&, i] {
      auto r = agenda_guardar_persona((*carpeta).string(), datos("Persona " + std::to_string(i)),
                                      [] { return 100; });
      EXPECT_TRUE(r) << r.error();
    });
  for (auto& h : hilos) h.join();
  const AgendaPersonas a = cargar_agenda((*carpeta).string());
  ASSERT_EQ(a.personas.size(), 8u);
  std::set<std::string> ids;
  // All threads pass the same millisecond, 100, so distinct ids depend on each merge seeing the
  // persons saved before it.
  for (const auto& p : a.personas) ids.insert(p.id);
  EXPECT_EQ(ids.size(), 8u);
}

}  // namespace
}  // namespace quill::vision
