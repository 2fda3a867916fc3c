#include "servicio_oxvel/puntuacion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

namespace quill::oxvel {
namespace {

TEST(Puntuacion, RedondeoADosDecimalesEnFloat) {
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
  const std::vector<float> q = {1, 0, 0, 5};
  EXPECT_FLOAT_EQ(similitud_coseno_ruta(q, std::vector<float>{2, 0}), 1.0f);  // over the first two only
  EXPECT_EQ(similitud_coseno_ruta(q, std::vector<float>{0, 0, 0, 0}), 0.0f);
  EXPECT_EQ(similitud_coseno_ruta(q, std::vector<float>{}), 0.0f);
  EXPECT_EQ(similitud_coseno_ruta(std::vector<float>{1e-5f}, std::vector<float>{1e-5f}), 0.0f);  // √ee·√qq = 1e-10
  EXPECT_FLOAT_EQ(similitud_coseno_ruta(std::vector<float>{1, 1}, std::vector<float>{-1, -1}), -1.0f);
}

TEST(Puntuacion, OrdenEstableRepetidosYLimite) {
  CacheEmbeddings cache = {{"/a", {1, 0}}, {"/b", {1, 1}}, {"/c", {0, 1}}, {"/d", {1, 0}}};
  const std::vector<Candidato> cand = {{"/c", ""}, {"/a", ""}, {"/x", ""}, {"/d", ""}, {"/b", ""}, {"/a", ""}};
  const auto pares = puntuar_semantica_local(cand, cache, std::vector<float>{1, 0});
  ASSERT_EQ(pares.size(), 5u);  // "/x" is not cached
  const auto orden = mejores_puntuados(pares);
  std::vector<std::string> rutas;
  for (const auto& p : orden) rutas.push_back(p.first);
  EXPECT_EQ(rutas, (std::vector<std::string>{"/a", "/d", "/a", "/b", "/c"}));

  std::vector<Puntuado> muchos;
  for (int i = 0; i < 50; ++i) muchos.emplace_back("/f" + std::to_string(i), static_cast<float>(i % 7));
  muchos.emplace_back("/nan", NAN);
  const auto mejores = mejores_puntuados(muchos);
  ASSERT_EQ(mejores.size(), 40u);
  EXPECT_EQ(mejores.front().first, "/f6");
  EXPECT_EQ(mejores[1].first, "/f13");
  for (const auto& p : mejores) EXPECT_NE(p.first, "/nan");
  EXPECT_EQ(resultados_a_valor(mejores, 40).size(), 40u);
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
  for (std::size_t i = 0; i < cand.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(pares[i].second),
              std::bit_cast<std::uint32_t>(similitud_coseno_ruta(q, cache.at(cand[i].ruta))));
}

}  // namespace
}  // namespace quill::oxvel
