/*
 * Checks the edit history, a single JSON file that maps a photo's path to its state, its versions
 * and the time of the last save. Tests write through historial_guardar, historial_mover_rutas and
 * historial_borrar, or put raw text in the file, then look at the loaded entries or at the bytes
 * on disk. A save reads the whole file, changes one entry and writes everything back, so many
 * tests check what happens to the other entries. The size cap outlives a test and has to be put
 * back.
 */
#include "historial/historial.hpp"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "soporte/carpeta_temporal.hpp"

namespace fs = std::filesystem;

namespace quill::historial {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

// GoogleTest builds a new fixture for each test, so each one gets its own folder object. archivo
// is built from d and must stay declared after it, as members are initialised in declaration
// order. The history file itself does not exist until a test writes it.
class Historial : public ::testing::Test {
 protected:
  CarpetaTemporal d;
  fs::path archivo = d / "historial_ediciones.qmvh";
};

TEST_F(Historial, IdaYVueltaConClavesOrdenadas) {
  const Valor estado = Valor::parse(R"({"b":1,"a":{"d":2.5,"c":[3,"x",null]},"ev":0.1})");
  const Valor versiones = Valor::parse(R"([{"nombre":"v1","snap":{"z":1,"y":2}}])");
  ASSERT_TRUE(historial_guardar(archivo, "/fotos/a.nef", estado, versiones).ok());
  const std::string texto = leer_archivo_entero(archivo);
  // rfind from position 0 is a prefix test. The text is checked in two pieces because the save
  // time between them changes from run to run. The entry's own fields keep a fixed order, while
  // keys inside estado and versiones are sorted.
  EXPECT_EQ(texto.rfind(R"({"/fotos/a.nef":{"ruta":"/fotos/a.nef","actualizado_seg":)", 0), 0u) << texto;
  EXPECT_NE(texto.find(R"("estado":{"a":{"c":[3,"x",null],"d":2.5},"b":1,"ev":0.1},"versiones":[{"nombre":"v1","snap":{"y":2,"z":1}}]}})"),
            std::string::npos)
      << texto;
  EXPECT_EQ(texto.find_first_of(" \n"), std::string::npos);

  auto e = historial_cargar(archivo, "/fotos/a.nef");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->estado, estado);
  EXPECT_EQ(e->versiones, versiones);
  EXPECT_GT(e->actualizado_seg, 1700000000u);
  // Paths are compared as exact strings: another letter case or a doubled slash is another photo.
  EXPECT_FALSE(historial_cargar(archivo, "/fotos/A.nef"));
  EXPECT_FALSE(historial_cargar(archivo, "/fotos//a.nef"));
  EXPECT_FALSE(historial_cargar(archivo, ""));
}

TEST_F(Historial, GuardarDosVecesYRutaVacia) {
  // An empty path is accepted and does nothing: the save succeeds without creating the file.
  ASSERT_TRUE(historial_guardar(archivo, "", Valor(1), Valor::array()).ok());
  EXPECT_FALSE(fs::exists(archivo));
  ASSERT_TRUE(historial_guardar(archivo, "a", Valor(1), Valor::array()).ok());
  const auto primero = historial_cargar(archivo, "a")->actualizado_seg;
  // A null state is a value like any other. It replaces the earlier state and the entry stays, so
  // null cannot be used to delete.
  ASSERT_TRUE(historial_guardar(archivo, "a", Valor(nullptr), Valor::array()).ok());
  auto e = historial_cargar(archivo, "a");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->estado.is_null());
  // Not strictly greater, because both saves can fall within the same second.
  EXPECT_GE(e->actualizado_seg, primero);
  EXPECT_EQ(leer_archivo_historial(archivo).mapa.size(), 1u);
}

TEST_F(Historial, MoverRutasLlevaLaEntradaASuNuevaRuta) {
  ASSERT_TRUE(historial_guardar(archivo, "/r/a.nef", Valor(1), Valor::array({"v"})).ok());
  ASSERT_TRUE(historial_guardar(archivo, "/r/b.jpg", Valor(2), Valor::array()).ok());
  // Pairs are old path, then new path. The second pair names a photo without history, which is
  // passed over without an error and creates nothing at its target.
  ASSERT_TRUE(historial_mover_rutas(archivo, {{"/r/a.nef", "/r/2024/a.nef"}, {"/r/falta.jpg", "/r/x.jpg"}}).ok());
  EXPECT_FALSE(historial_cargar(archivo, "/r/a.nef"));
  auto e = historial_cargar(archivo, "/r/2024/a.nef");
  ASSERT_TRUE(e);
  // The path is stored twice, as the key and inside the entry, and a move must change both.
  EXPECT_EQ(e->ruta, "/r/2024/a.nef");
  EXPECT_EQ(e->estado, Valor(1));
  EXPECT_EQ(e->versiones, Valor::array({"v"}));
  EXPECT_EQ(historial_cargar(archivo, "/r/b.jpg")->estado, Valor(2));
  EXPECT_FALSE(historial_cargar(archivo, "/r/x.jpg"));
  // And back again, as an undo does.
  ASSERT_TRUE(historial_mover_rutas(archivo, {{"/r/2024/a.nef", "/r/a.nef"}}).ok());
  EXPECT_EQ(historial_cargar(archivo, "/r/a.nef")->estado, Valor(1));
  // Still two entries after both moves: none was left behind under an old path.
  EXPECT_EQ(leer_archivo_historial(archivo).mapa.size(), 2u);
}

TEST_F(Historial, BorrarConYSinSidecar) {
  // The photo itself is not created here; history and sidecar are found from its path alone.
  const fs::path foto = d / "a.jpg";
  escribir_archivo(d / "a.jpg.qmv", "receta");
  ASSERT_TRUE(historial_guardar(archivo, foto.native(), Valor(1), Valor::array()).ok());
  ASSERT_TRUE(historial_guardar(archivo, "otra", Valor(2), Valor::array()).ok());

  // False means that there was no such entry, even when the sidecar was asked for as well.
  EXPECT_FALSE(historial_borrar(archivo, "no_esta", true));
  EXPECT_EQ(leer_archivo_historial(archivo).mapa.size(), 2u);

  EXPECT_TRUE(historial_borrar(archivo, foto.native(), false));
  EXPECT_TRUE(fs::exists(d / "a.jpg.qmv"));
  // The removal above took the entry away, so it is saved again before trying the variant that
  // deletes the sidecar too.
  ASSERT_TRUE(historial_guardar(archivo, foto.native(), Valor(1), Valor::array()).ok());
  EXPECT_TRUE(historial_borrar(archivo, foto.native(), true));
  EXPECT_FALSE(fs::exists(d / "a.jpg.qmv"));
  EXPECT_FALSE(historial_borrar(archivo, foto.native(), true));  // no sidecar: no error
  EXPECT_TRUE(historial_cargar(archivo, "otra"));
}

struct CasoLectura {
  const char* nombre;
  // A view with its own length, so that a case can hold a NUL byte in the middle.
  std::string_view texto;
  std::size_t entradas;
  bool ilegible;
};

// An array rather than a pointer, so sizeof knows the full length. Taking 1 off drops the closing
// NUL and keeps the one inside the JSON string; building a view from a plain pointer would stop at
// the inner one.
constexpr char kConNul[] = "{\"a\":[\"a\",1,\"\0\",[]]}";

TEST_F(Historial, LecturaDelArchivo) {
  // An entry may be an object or an array of exactly four items: path, time, state, versions. A
  // repeated photo keeps its last entry, but a repeated field inside an entry is refused. One bad
  // entry makes the whole file unreadable: in sin_versiones the good entry "a" is dropped as well.
  // The number in desborde is 2^64, one more than 64 unsigned bits can hold.
  const CasoLectura casos[] = {
      {"vacio", "{}", 0, false},
      {"arreglo", R"({"a":["a",5,{"x":1},[]]})", 1, false},
      {"extra", R"({"a":{"otro":1,"ruta":"a","actualizado_seg":5,"estado":null,"versiones":null}})", 1, false},
      {"repetida_gana_la_ultima", R"({"a":["a",1,1,[]],"a":["a",2,2,[]]})", 1, false},
      {"sin_versiones", R"({"a":["a",1,1,[]],"b":{"ruta":"b","actualizado_seg":5,"estado":null}})", 0, true},
      {"campo_repetido", R"({"a":{"ruta":"a","ruta":"a","actualizado_seg":5,"estado":1,"versiones":1}})", 0, true},
      {"negativo", R"({"a":["a",-1,1,[]]})", 0, true},
      {"fraccion", R"({"a":["a",1.5,1,[]]})", 0, true},
      {"no_objeto", "[]", 0, true},
      {"sobra", "{} {}", 0, true},
      {"bom", "\xEF\xBB\xBF{}", 0, true},
      {"no_json", "{historial", 0, true},
      {"coma_final", R"({"a":["a",1,{"x":1,},[]]})", 0, true},
      {"cero_inicial", R"({"a":["a",1,01,[]]})", 0, true},
      {"punto_solo", R"({"a":["a",1,1.,[]]})", 0, true},
      {"literal", R"({"a":["a",1,tru,[]]})", 0, true},
      {"surrogado", R"({"a":["a",1,"\ud800",[]]})", 0, true},
      {"escape", R"({"a":["a",1,"\q",[]]})", 0, true},
      {"control", "{\"a\":[\"a\",1,\"\t\",[]]}", 0, true},
      {"utf8", "{\"a\":[\"a\",1,\"\xFF\",[]]}", 0, true},
      {"nul", std::string_view(kConNul, sizeof kConNul - 1), 0, true},
      {"desborde", R"({"a":["a",18446744073709551616,1,[]]})", 0, true},
      {"cinco", R"({"a":["a",1,1,[],5]})", 0, true},
      {"ruta_numero", R"({"a":[5,1,1,[]]})", 0, true},
      {"par_surrogado", R"({"a":["a",1,"\ud83d\ude00",[]]})", 1, false},
      {"espacios", " {\n \"a\" : [ \"a\" , 1 , { \"x\" : [ 1 , 2 ] } , [ ] ] \n} \n", 1, false},
  };
  for (const auto& c : casos) {
    escribir_archivo(archivo, c.texto);
    const LecturaHistorial l = leer_archivo_historial(archivo);
    EXPECT_EQ(l.mapa.size(), c.entradas) << c.nombre;
    EXPECT_EQ(l.ilegible, c.ilegible) << c.nombre;
  }
  escribir_archivo(archivo, R"({"a":["a",1,1,[]],"a":["a",2,{"n":2},[]]})");
  EXPECT_EQ(historial_cargar(archivo, "a")->estado, Valor({{"n", 2}}));
  // A missing file is not an unreadable one: there is simply no history yet.
  fs::remove(archivo);
  EXPECT_FALSE(leer_archivo_historial(archivo).ilegible);
  // Unknown names inside an entry are gone after the next write.
  escribir_archivo(archivo, R"({"a":{"otro":1,"ruta":"a","actualizado_seg":5,"estado":null,"versiones":[]}})");
  // Saving "b" also rewrites "a", from the known fields alone.
  ASSERT_TRUE(historial_guardar(archivo, "b", Valor(1), Valor::array()).ok());
  EXPECT_EQ(leer_archivo_entero(archivo).find("otro"), std::string::npos);
}

TEST_F(Historial, ValoresEnOtraFormaSeReescribenOrdenados) {
  escribir_archivo(archivo, R"({"a": {"ruta": "a", "actualizado_seg": 7, "estado": {"b": 1, "a": {"y": 1, "y": 2}, "s": "\u00e9\n"}, "versiones": [ ]}})");
  // Saving another photo is enough to bring "a" to the usual form: spaces go, keys are sorted, the
  // last of the repeated y stays and the escaped é becomes plain UTF-8. Its time stays 7, since
  // "a" itself was not saved.
  ASSERT_TRUE(historial_guardar(archivo, "b", Valor(1), Valor::array()).ok());
  const std::string texto = leer_archivo_entero(archivo);
  EXPECT_NE(texto.find(R"({"a":{"ruta":"a","actualizado_seg":7,"estado":{"a":{"y":2},"b":1,"s":"é\n"},"versiones":[]})"),
            std::string::npos)
      << texto;
  EXPECT_EQ(historial_cargar(archivo, "a")->estado["s"], "é\n");
}

TEST_F(Historial, CambioExternoDelMismoTamanoSeVe) {
  ASSERT_TRUE(historial_guardar(archivo, "a", Valor(1), Valor::array()).ok());
  std::string texto = leer_archivo_entero(archivo);
  // Both texts are ten characters long, so the file size cannot give the change away. A reader
  // that trusted its size or inode would still return 1.
  texto.replace(texto.find("\"estado\":1"), 10, "\"estado\":2");
  escribir_archivo(archivo, texto);  // same size, same inode, at once
  EXPECT_EQ(historial_cargar(archivo, "a")->estado, Valor(2));
  // This save must start from what is on disk now. Starting from remembered entries would write
  // the old state of "a" back over the external change.
  ASSERT_TRUE(historial_guardar(archivo, "b", Valor(3), Valor::array()).ok());
  EXPECT_EQ(historial_cargar(archivo, "a")->estado, Valor(2));
}

// The scanner never accepts a text the value-tree reader refuses: truncations and random
// byte changes of a valid file.
TEST(EscanerHistorial, NuncaMasPermisivoQueElLectorJson) {
  MapaHistorial m;
  m["/f/a.nef"] = guardada_desde({"/f/a.nef", 5, Valor::parse(R"({"a":[1,-2.5e3,true,null],"b":"x\u00e9\"y","c":{}})"),
                                  Valor::parse(R"([{"n":"v1","s":{"z":0.25}}])")});
  m["b"] = guardada_desde({"b", 7, Valor(nullptr), Valor::array()});
  const std::string bien = historial_a_json(m);
  ASSERT_TRUE(historial_desde_json(bien).ok());
  // A fixed seed, so a failing text comes up again on the next run.
  std::mt19937 azar(12345);
  // JSON punctuation, digits, the letters of true, false and null, a control byte, and bytes that
  // form valid or broken UTF-8.
  const std::string bytes = "{}[]\":,0123456789.eE+-truefalsn \\\x01\xC3\xA9\xFF";
  // The first rounds cut the text to each length from 0 to one less than the whole; the other 2000
  // put a byte from the list at one position of a fresh copy.
  for (std::size_t i = 0; i < bien.size() + 2000; ++i) {
    std::string t = bien;
    if (i < bien.size()) {
      t.resize(i);
    } else {
      const std::size_t pos = azar() % t.size();
      t[pos] = bytes[azar() % bytes.size()];
    }
    // The check goes one way: a text the scanner refuses proves nothing. A change may also put
    // back the same byte, and then both readers accept it.
    if (historial_desde_json(t).ok()) {
      EXPECT_TRUE(parsear_valor(t, kProfundidadHistorial).ok()) << t;
    }
  }
}

TEST_F(Historial, ArchivoIlegibleSeApartaYNoSePierde) {
  const std::string corrupto = R"({"a":["a",1,{"mucho":"trabajo"},[]],"b":)";
  escribir_archivo(archivo, corrupto);
  // The save goes ahead from an empty history. The complete entry "a" in the damaged text is not
  // picked out; it survives in the file set aside.
  ASSERT_TRUE(historial_guardar(archivo, "nueva", Valor(1), Valor::array()).ok());
  EXPECT_EQ(leer_archivo_historial(archivo).mapa.size(), 1u);
  std::vector<fs::path> apartados;
  for (const auto& e : fs::directory_iterator(*d))
    if (e.path().filename().native().starts_with("historial_ediciones.qmvh.ilegible-")) apartados.push_back(e.path());
  ASSERT_EQ(apartados.size(), 1u);
  EXPECT_EQ(leer_archivo_entero(apartados[0]), corrupto);

  // A second bad file in the same second gets its own name; removals set it aside too.
  escribir_archivo(archivo, "basura");
  // Nothing is removed, hence false, yet the unreadable file is still moved out of the way.
  EXPECT_FALSE(historial_borrar(archivo, "x", false));
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(*d))
    n += e.path().filename().native().starts_with("historial_ediciones.qmvh.ilegible-");
  EXPECT_EQ(n, 2u);
}

TEST_F(Historial, GuardadosConcurrentesSeConservanTodos) {
  // 8 threads of 12 saves give 96 different paths, so no save replaces another. If two saves could
  // overlap between reading and writing, one would write back a file without the other's entry and
  // the count would fall short.
  constexpr int kHilos = 8, kPorHilo = 12;
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h)
    hilos.emplace_back([&, h] {
      for (int i = 0; i < kPorHilo; ++i) {
        const std::string ruta = "/f/" + std::to_string(h) + "_" + std::to_string(i) + ".nef";
        // Inside a thread, ASSERT_TRUE leaves just this lambda; the test itself goes on to the
        // joins.
        ASSERT_TRUE(historial_guardar(archivo, ruta, Valor{{"i", i}}, Valor::array()).ok());
      }
    });
  for (auto& t : hilos) t.join();
  const LecturaHistorial l = leer_archivo_historial(archivo);
  EXPECT_FALSE(l.ilegible);
  EXPECT_EQ(l.mapa.size(), static_cast<std::size_t>(kHilos * kPorHilo));
}

TEST_F(Historial, AnidamientoAceptadoPorLaPeticionSeLee) {
  std::string profundo;
  // One level is left for the object around the arrays, so the state is exactly as deep as a
  // request may be. The file adds the levels of the map and the entry around it, which the history
  // reader must allow for.
  for (int i = 0; i < kProfundidadJsonPeticion - 1; ++i) profundo += '[';
  for (int i = 0; i < kProfundidadJsonPeticion - 1; ++i) profundo += ']';
  auto estado = parsear_valor("{\"x\":" + profundo + "}");
  ASSERT_TRUE(estado.ok()) << estado.error();
  ASSERT_TRUE(historial_guardar(archivo, "a", *estado, Valor::array()).ok());
  auto e = historial_cargar(archivo, "a");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->estado, *estado);
}

TEST_F(Historial, FalloDeEscrituraDaElTextoDelSistema) {
  // The parent folder is missing and a save does not create it. The message gives the file name
  // without its folder, then the system's text.
  const fs::path sin_carpeta = d / "no" / "historial_ediciones.qmvh";
  auto r = historial_guardar(sin_carpeta, "a", Valor(1), Valor::array());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo escribir historial_ediciones.qmvh: No such file or directory");
}

}  // namespace
}  // namespace quill::historial

namespace quill::historial {
namespace {

TEST_F(Historial, GuardadoQuePasariaElTopeFallaYDejaElArchivo) {
  // Each save replies ok only when its file still reads back: past the reader's cap it fails,
  // the file is left as it was and every photo's history is still there.
  fijar_max_bytes_historial(4096);
  ASSERT_TRUE(historial_guardar(archivo, "/fotos/a.nef", Valor(std::string(1500, 'a')), Valor::array()).ok());
  ASSERT_TRUE(historial_guardar(archivo, "/fotos/b.nef", Valor(std::string(1500, 'b')), Valor::array()).ok());
  const std::string antes = leer_archivo_entero(archivo);
  auto r = historial_guardar(archivo, "/fotos/c.nef", Valor(std::string(1500, 'c')), Valor::array());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "El historial de ediciones superaría el tamaño máximo (256 MiB); no se guardó este cambio");
  EXPECT_EQ(leer_archivo_entero(archivo), antes);
  EXPECT_TRUE(historial_cargar(archivo, "/fotos/a.nef"));
  EXPECT_TRUE(historial_cargar(archivo, "/fotos/b.nef"));
  EXPECT_FALSE(historial_cargar(archivo, "/fotos/c.nef"));
  // A smaller save of a photo already there still fits.
  EXPECT_TRUE(historial_guardar(archivo, "/fotos/a.nef", Valor(1), Valor::array()).ok());
  // The cap is not part of the fixture, so later tests would run with 4096 bytes without this.
  fijar_max_bytes_historial(kMaxBytesHistorial);
}

}  // namespace
}  // namespace quill::historial
