/*
 * Tests the file that keeps one vector per photo path, from its text form to its behaviour on
 * disk. cache_a_texto and leer_cache_texto must be exact inverses, down to the bits of each float,
 * and the reader must refuse malformed text as a whole. guardar_en_cache merges into whatever the
 * file holds at that moment, sets a damaged file aside before writing a new one, and leaves alone
 * anything that is not a regular file.
 */
#include "servicio_oxvel/cache_embeddings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <random>

#include "soporte/carpeta_temporal.hpp"

namespace fs = std::filesystem;

namespace quill::oxvel {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

// Bits are compared because == would treat 0.0 and -0.0 as equal. With equal sizes, finding each
// key of a in b is enough to show that both hold the same keys.
bool iguales_en_bits(const CacheEmbeddings& a, const CacheEmbeddings& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end() || it->second.size() != v.size()) return false;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (std::bit_cast<std::uint32_t>(v[i]) != std::bit_cast<std::uint32_t>(it->second[i])) return false;
  }
  return true;
}

TEST(CacheEmbeddings, IdaYVueltaBitABit) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 g(7);
  std::uniform_real_distribution<float> u(-1, 1);
  CacheEmbeddings c;
  for (int k = 0; k < 20; ++k) {
    std::vector<float> v(64);
    for (float& x : v) x = u(g);
    c["/fotos/IMG_" + std::to_string(k) + ".jpg"] = std::move(v);
  }
  // The key needs escaping for its quotes, backslash and control character. The values sit at the
  // edges of float: subnormals such as 1e-45, one close to the maximum, and negative zero, whose
  // sign must survive.
  c["/fotos/\"comillas\"\\ñ\x01.NEF"] = {1e-38f, 3.4e38f, -0.0f, 1.0f, 0.1f, 1e-45f};
  c["/vacio.jpg"] = {};
  const std::string texto = cache_a_texto(c);
  // No key here contains a space or a raw newline, so finding one would mean that the text is not
  // compact.
  EXPECT_EQ(texto.find_first_of(" \n"), std::string::npos);
  const auto leida = leer_cache_texto(texto);
  ASSERT_TRUE(leida);
  EXPECT_TRUE(iguales_en_bits(c, *leida));
  // Floats are printed with the fewest digits that read back the same, and whole numbers keep a
  // decimal part, so 1 is written as 1.0.
  EXPECT_EQ(cache_a_texto(CacheEmbeddings{{"a", {0.65f, 1.0f}}}), R"({"a":[0.65,1.0]})");
}

TEST(CacheEmbeddings, TablaDeLectura) {
  struct Caso {
    const char* texto;
    bool valida;
    std::size_t entradas;
  };
  // One bad element refuses the whole text, not just its entry. The grammar is strict JSON: no
  // leading zero, no bare .5, no trailing comma, nothing after the closing brace, no half of a
  // surrogate pair, and no raw newline or invalid UTF-8 inside a name.
  const Caso casos[] = {
      {"{}", true, 0},
      {" {\n \"a\" : [ 1 , 2.5e-1 , -3E2 ] ,\"b\":[]}\n", true, 2},
      {R"({"a":[1],"a":[2,3]})", true, 1},  // a repeated name keeps its later value
      {R"({"\u00f1\ud83d\ude00":[1]})", true, 1},
      {R"({"a":[1e-400]})", true, 1},  // underflows to zero
      {R"({"a":[null]})", false, 0},
      {R"({"a":[1e39]})", false, 0},
      {R"({"a":[1,]})", false, 0},
      {R"({"a":[01]})", false, 0},
      {R"({"a":[.5]})", false, 0},
      {R"({"a":[inf]})", false, 0},
      {R"({"a":["1"]})", false, 0},
      {R"({"a":1})", false, 0},
      {R"({"a":[1]} x)", false, 0},
      {R"({"a":[1]}{})", false, 0},
      {R"(["a"])", false, 0},
      {R"({"\ud83d":[1]})", false, 0},
      {"{\"a\xff\":[1]}", false, 0},
      {"{\"a\nb\":[1]}", false, 0},
      {"no es JSON", false, 0},
      {"", false, 0},
  };
  for (const Caso& c : casos) {
    const auto r = leer_cache_texto(c.texto);
    EXPECT_EQ(r.has_value(), c.valida) << c.texto;
    if (r) {
      EXPECT_EQ(r->size(), c.entradas) << c.texto;
    }
  }
  EXPECT_EQ(leer_cache_texto(R"({"a":[1],"a":[2,3]})")->at("a"), (std::vector<float>{2, 3}));
  EXPECT_EQ(leer_cache_texto(R"({"\u00f1\ud83d\ude00":[1]})")->begin()->first, "ñ😀");
}

TEST(CacheEmbeddings, GuardarFusionaConLoQueOtroEscribio) {
  CarpetaTemporal d{"quill-cache"};
  guardar_en_cache(*d, {{"/a.jpg", {1, 2}}});
  // Between this search's load and its save, the indexer adds an entry and changes another.
  const CacheEmbeddings cargada = cargar_cache(*d).cache;
  escribir_archivo(ruta_cache(*d), R"({"/a.jpg":[9],"/indexador.jpg":[5,5]})");
  // Saving reads the file again instead of trusting the earlier load. The result has three
  // entries: /a.jpg goes from 9 to 3, /indexador.jpg stays, and /nueva.jpg is added.
  guardar_en_cache(*d, {{"/a.jpg", {3}}, {"/nueva.jpg", {4}}});
  const auto final = leer_cache_texto(leer_archivo_entero(ruta_cache(*d)));
  ASSERT_TRUE(final);
  EXPECT_EQ(final->size(), 3u);
  EXPECT_EQ(final->at("/a.jpg"), std::vector<float>{3});
  EXPECT_EQ(final->at("/indexador.jpg"), (std::vector<float>{5, 5}));
  EXPECT_EQ(final->at("/nueva.jpg"), std::vector<float>{4});
  EXPECT_EQ(cargada.size(), 1u);
}

TEST(CacheEmbeddings, ArchivoDanadoSeApartaNuncaSeReemplaza) {
  CarpetaTemporal d{"quill-cache"};
  // The null makes the file unreadable, yet it may still hold costly work, so it must not be lost.
  escribir_archivo(ruta_cache(*d), R"({"/horas_de_gpu.jpg":[1,null]})");
  EXPECT_TRUE(cargar_cache(*d).danada);
  // The second load still finds the damaged file's name unused for valid data and returns no
  // entries; loading by itself repairs nothing.
  EXPECT_TRUE(cargar_cache(*d).cache.empty());
  guardar_en_cache(*d, {{"/b.jpg", {1}}});
  std::vector<std::string> apartados;
  // rfind with position 0 tests whether the name starts with the prefix. What follows it is not
  // fixed, so the file is found by search.
  for (const auto& e : fs::directory_iterator(*d))
    if (e.path().filename().string().rfind(".qmv_oxvel_idx.json.danado-", 0) == 0) apartados.push_back(e.path());
  ASSERT_EQ(apartados.size(), 1u);
  EXPECT_EQ(leer_archivo_entero(apartados[0]), R"({"/horas_de_gpu.jpg":[1,null]})");
  EXPECT_EQ(leer_archivo_entero(ruta_cache(*d)), R"({"/b.jpg":[1.0]})");
}

TEST(CacheEmbeddings, UnaTuberiaEnSuLugarNoBloqueaNiSeReemplaza) {
  CarpetaTemporal d{"quill-cache"};
  // Opening a pipe for reading normally waits for a writer, and none exists here. A load that
  // opened it plainly would never return.
  ASSERT_EQ(::mkfifo(ruta_cache(*d).c_str(), 0600), 0);
  EXPECT_TRUE(cargar_cache(*d).cache.empty());
  // A pipe is not a damaged cache, so it is not set aside. The save that follows leaves it in
  // place and its entry is not stored.
  EXPECT_FALSE(cargar_cache(*d).danada);
  guardar_en_cache(*d, {{"/b.jpg", {1}}});
  EXPECT_TRUE(fs::is_fifo(ruta_cache(*d)));
}

TEST(CacheEmbeddings, ReclavarSigueALasFotosMovidas) {
  CarpetaTemporal d{"quill-cache"};
  guardar_en_cache(*d, {{"/r/a.jpg", {1}}, {"/r/b.jpg", {2}}});
  // The first pair moves an entry to its new path with its vector intact. The second names a photo
  // that has no vector and must not create an entry, so the count stays at 2.
  reclavar_cache(*d, {{"/r/a.jpg", "/r/2024/a.jpg"}, {"/r/sin_vector.jpg", "/r/2024/x.jpg"}});
  const auto c = cargar_cache(*d).cache;
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.at("/r/2024/a.jpg"), std::vector<float>{1});
  EXPECT_EQ(c.at("/r/b.jpg"), std::vector<float>{2});
  EXPECT_FALSE(c.contains("/r/a.jpg"));
}

}  // namespace
}  // namespace quill::oxvel
