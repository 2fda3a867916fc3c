/*
 * Checks the scoring path from cached vectors to JSON: similitud_coseno_ruta scores one pair,
 * puntuar_semantica_local applies it to the cached candidates in their given order,
 * mejores_puntuados ranks and cuts the list, and resultados_a_valor writes the rounded scores.
 * mejores_semantica_local scores and selects in one call, so its result is held to that of the two
 * separate steps, bit for bit. The random data comes from fixed seeds, so a failure can be
 * repeated.
 */
#include "servicio_oxvel/puntuacion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace quill::oxvel {
namespace {

TEST(Puntuacion, RedondeoADosDecimalesEnFloat) {
  // The long decimals are the rounded float widened to double: 0.8734 becomes 0.87f, printed as
  // 0.8700000047683716. 0.125 is exact in binary, so 12.5 hundredths is a true tie; it must go
  // away from zero to 0.13, where half-to-even would give 0.12. JSON has no NaN or infinity, hence
  // null.
  const std::pair<float, const char*> casos[] = {
      {0.8734f, "0.8700000047683716"}, {0.876f, "0.8799999952316284"}, {0.125f, "0.12999999523162842"},
      {-0.125f, "-0.12999999523162842"}, {1.0f, "1.0"}, {0.0f, "0.0"}, {NAN, "null"}, {INFINITY, "null"},
  };
  for (const auto& [s, texto] : casos) {
    const Valor v = resultados_a_valor({{"/a.jpg", s}});
    EXPECT_EQ(serializar_compacto(v[0]["score"]), texto) << s;
  }
}

TEST(Puntuacion, CosenoLongitudComunCerosYDenominador) {
  // Against {2, 0} only the first two values count: 2 / (1 · 2) = 1. If the norm of q took in its
  // final 5, the result would be about 0.196.
  const std::vector<float> q = {1, 0, 0, 5};
  EXPECT_FLOAT_EQ(similitud_coseno_ruta(q, std::vector<float>{2, 0}), 1.0f);  // over the first two only
  EXPECT_EQ(similitud_coseno_ruta(q, std::vector<float>{0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(similitud_coseno_ruta(q, std::vector<float>{}), 0.0f);
  // The vectors are equal, so a plain cosine would be 1; a product of norms this small must count
  // as zero instead.
  EXPECT_EQ(similitud_coseno_ruta(std::vector<float>{1e-5f}, std::vector<float>{1e-5f}), 0.0f);  // √ee·√qq = 1e-10
  EXPECT_FLOAT_EQ(similitud_coseno_ruta(std::vector<float>{1, 1}, std::vector<float>{-1, -1}), -1.0f);
}

TEST(Puntuacion, OrdenEstableRepetidosYLimite) {
  CacheEmbeddings cache = {{"/a", {1, 0}}, {"/b", {1, 1}}, {"/c", {0, 1}}, {"/d", {1, 0}}};
  const std::vector<Candidato> cand = {{"/c", ""}, {"/a", ""}, {"/x", ""}, {"/d", ""}, {"/b", ""}, {"/a", ""}};
  const auto pares = puntuar_semantica_local(cand, cache, std::vector<float>{1, 0});
  ASSERT_EQ(pares.size(), 5u);  // "/x" is not cached
  // Scores against {1, 0} are /a and /d 1, /b about 0.707, /c 0. Ties keep the candidates' order,
  // so /d stands between the two /a entries, and a repeated path is kept as often as it was given.
  const auto orden = mejores_puntuados(pares);
  std::vector<std::string> rutas;
  for (const auto& p : orden) rutas.push_back(p.first);
  EXPECT_EQ(rutas, (std::vector<std::string>{"/a", "/d", "/a", "/b", "/c"}));

  std::vector<Puntuado> muchos;
  // i % 7 reaches its top value 6 first at i = 6 and then at 13, which fixes the two leading
  // places checked below.
  for (int i = 0; i < 50; ++i) muchos.emplace_back("/f" + std::to_string(i), static_cast<float>(i % 7));
  // NaN compares false with everything, so a plain < on scores would break the ordering that
  // std::sort requires. It must not take one of the 40 places.
  muchos.emplace_back("/nan", NAN);
  const auto mejores = mejores_puntuados(muchos);
  ASSERT_EQ(mejores.size(), 40u);
  EXPECT_EQ(mejores.front().first, "/f6");
  EXPECT_EQ(mejores[1].first, "/f13");
  for (const auto& p : mejores) EXPECT_NE(p.first, "/nan");
  EXPECT_EQ(resultados_a_valor(mejores, 40).size(), 40u);
  // With no limit passed, the 51 entries are cut to 40 here as well.
  EXPECT_EQ(resultados_a_valor(muchos).size(), 40u);
}

TEST(Puntuacion, MuchosCandidatosEnHilosIgualQueEnSerie) {
  std::mt19937 g(3);
  std::normal_distribution<float> n;
  CacheEmbeddings cache;
  std::vector<Candidato> cand;
  for (int i = 0; i < 9000; ++i) {
    std::vector<float> v(96);
    for (float& x : v) x = n(g);
    cand.push_back({"/p" + std::to_string(i), ""});
    cache[cand.back().ruta] = std::move(v);
  }
  std::vector<float> q(96);
  for (float& x : q) x = n(g);
  const auto pares = puntuar_semantica_local(cand, cache, q);
  ASSERT_EQ(pares.size(), cand.size());
  // Each path is cached, so pares[i] belongs to cand[i]. Comparing bits is stricter than ==: it
  // tells 0.0 from -0.0 and allows no rounding difference between the bulk result and the single
  // call.
  for (std::size_t i = 0; i < cand.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(pares[i].second),
              std::bit_cast<std::uint32_t>(similitud_coseno_ruta(q, cache.at(cand[i].ruta))));
}

// Vectors of mixed lengths (shorter than, as long as and longer than the query, empty ones),
// repeated and missing paths, ties, over one thread's piece and many.
TEST(Puntuacion, MejoresSinCopiarIgualQueTodosOrdenados) {
  struct Caso {
    const char* nombre;
    int candidatos;
    std::vector<std::size_t> largos;  // drawn for each cached vector
    int valores;                      // 0: normal draws; else small integers in [-v, v], many ties
    std::size_t limite;
  };
  const Caso casos[] = {
      {"pocos, largos variados", 37, {0, 1, 3, 31, 32, 33}, 0, kMaxResultados},
      {"pocos, empates", 50, {32}, 1, kMaxResultados},
      {"limite cero", 20, {32}, 0, 0},
      {"limite mayor que todos", 30, {5, 32}, 2, 1000},
      {"en hilos, largos variados", 9000, {0, 2, 31, 32, 40}, 0, kMaxResultados},
      {"en hilos, empates", 9000, {32, 31}, 1, 500},
  };
  for (const Caso& c : casos) {
    std::mt19937 g(11);
    std::normal_distribution<float> n;
    // With valores 0 the range is [0, 0], which is valid but not drawn from, since dato then takes
    // the normal distribution.
    std::uniform_int_distribution<int> entero(-c.valores, c.valores);
    const auto dato = [&] { return c.valores ? static_cast<float>(entero(g)) : n(g); };
    CacheEmbeddings cache;
    std::vector<Candidato> cand;
    for (int i = 0; i < c.candidatos; ++i) {
      const std::string ruta = "/p" + std::to_string(g() % static_cast<unsigned>(c.candidatos));  // repeats
      cand.push_back({ruta, ""});
      // A path skipped here may be drawn again and cached later, so which candidates are missing
      // is known only after the loop. A path already cached keeps its first vector.
      if (g() % 5 == 0 || cache.contains(ruta)) continue;  // some are not cached
      std::vector<float> v(c.largos[g() % c.largos.size()]);
      for (float& x : v) x = dato();
      cache[ruta] = std::move(v);
    }
    std::vector<float> q(32);
    for (float& x : q) x = dato();

    const auto todos = puntuar_semantica_local(cand, cache, q);
    std::size_t j = 0;
    for (const Candidato& k : cand) {
      if (!cache.contains(k.ruta)) continue;
      ASSERT_LT(j, todos.size()) << c.nombre;
      EXPECT_EQ(todos[j].first, k.ruta) << c.nombre;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(todos[j].second),
                std::bit_cast<std::uint32_t>(similitud_coseno_ruta(q, cache.at(k.ruta))))
          << c.nombre << " " << k.ruta;
      ++j;
    }
    EXPECT_EQ(j, todos.size()) << c.nombre;

    const auto esperado = mejores_puntuados(todos, c.limite);
    const auto mejores = mejores_semantica_local(cand, cache, q, c.limite);
    ASSERT_EQ(mejores.size(), esperado.size()) << c.nombre;
    for (std::size_t i = 0; i < mejores.size(); ++i) {
      EXPECT_EQ(mejores[i].first, esperado[i].first) << c.nombre << " " << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(mejores[i].second), std::bit_cast<std::uint32_t>(esperado[i].second))
          << c.nombre << " " << i;
    }
    EXPECT_EQ(serializar_compacto(resultados_a_valor(mejores)), serializar_compacto(resultados_a_valor(esperado)))
        << c.nombre;
  }
}

TEST(Puntuacion, MejoresSinCopiarConRepetidosYAusentes) {
  CacheEmbeddings cache = {{"/a", {1, 0}}, {"/b", {1, 1}}, {"/c", {0, 1}}, {"/d", {1, 0}}};
  const std::vector<Candidato> cand = {{"/c", ""}, {"/a", ""}, {"/x", ""}, {"/d", ""}, {"/b", ""}, {"/a", ""}};
  std::vector<std::string> rutas;
  // Same data as in OrdenEstableRepetidosYLimite, so the single call must keep the same ties and
  // repeats and leave out "/x".
  for (const auto& p : mejores_semantica_local(cand, cache, std::vector<float>{1, 0})) rutas.push_back(p.first);
  EXPECT_EQ(rutas, (std::vector<std::string>{"/a", "/d", "/a", "/b", "/c"}));
}

}  // namespace
}  // namespace quill::oxvel
