// Built with -ffp-contract=off: each product and sum is rounded as written, so every machine
// and every split over threads gives the same scores.
#include "servicio_oxvel/puntuacion.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "comun/paralelo.hpp"

namespace quill::oxvel {

namespace {

// Below this many candidates one thread is faster than handing out pieces.
constexpr std::size_t kPiezaPuntuacion = 2048;
// Vectors of the same length scored side by side: their sums are independent, so the
// processor overlaps them, and each one is still added in index order.
constexpr std::size_t kCarriles = 4;

using Orden = std::pair<float, std::size_t>;  // score, candidate index

// Score order: higher first, NaN last, then the earlier index.
bool antes(const Orden& a, const Orden& b) {
  const bool na = std::isnan(a.first), nb = std::isnan(b.first);
  if (na != nb) return nb;
  if (!na && a.first != b.first) return a.first > b.first;
  return a.second < b.second;
}

// √qq over the first n components of q, for every n from 0 to |q|, summed as
// similitud_coseno_ruta sums it.
std::vector<float> raices_qq(std::span<const float> q) {
  std::vector<float> r(q.size() + 1);
  float qq = 0;
  r[0] = std::sqrt(qq);
  for (std::size_t i = 0; i < q.size(); ++i) {
    qq += q[i] * q[i];
    r[i + 1] = std::sqrt(qq);
  }
  return r;
}

// similitud_coseno_ruta(q, e[l]) for each lane, every e[l] read over its first n components.
void coseno_carriles(const float* q, const float* const (&e)[kCarriles], std::size_t n, float raiz_qq,
                     float (&salida)[kCarriles]) {
  float dot[kCarriles] = {}, ee[kCarriles] = {};
  for (std::size_t i = 0; i < n; ++i) {
    const float a = q[i];
    for (std::size_t l = 0; l < kCarriles; ++l) {
      const float x = e[l][i];
      dot[l] += a * x;
      ee[l] += x * x;
    }
  }
  for (std::size_t l = 0; l < kCarriles; ++l) {
    const float d = std::sqrt(ee[l]) * raiz_qq;
    salida[l] = d > 1e-8f ? dot[l] / d : 0.0f;
  }
}

// Each candidate the cache holds with its score, in candidate order; no path is copied.
std::vector<Orden> puntuar_indices(const std::vector<Candidato>& candidatos, const CacheEmbeddings& cache,
                                   std::span<const float> q) {
  const std::vector<float> raiz_qq = raices_qq(q);
  std::vector<float> puntos(candidatos.size(), 0.0f);
  std::vector<unsigned char> hay(candidatos.size(), 0);
  en_paralelo(candidatos.size(), kPiezaPuntuacion, [&](std::size_t desde, std::size_t hasta) {
    const float* e[kCarriles] = {};
    std::size_t indices[kCarriles] = {};
    std::size_t llenos = 0, largo = 0;
    const auto vaciar = [&] {
      if (llenos == 0) return;
      for (std::size_t l = llenos; l < kCarriles; ++l) e[l] = e[0];  // idle lanes repeat the first
      float s[kCarriles];
      coseno_carriles(q.data(), e, largo, raiz_qq[largo], s);
      for (std::size_t l = 0; l < llenos; ++l) puntos[indices[l]] = s[l];
      llenos = 0;
    };
    for (std::size_t i = desde; i < hasta; ++i) {
      const auto it = cache.find(candidatos[i].ruta);
      if (it == cache.end()) continue;
      hay[i] = 1;
      const std::size_t n = std::min(q.size(), it->second.size());
      if (llenos > 0 && n != largo) vaciar();
      largo = n;
      e[llenos] = it->second.data();
      indices[llenos] = i;
      if (++llenos == kCarriles) vaciar();
    }
    vaciar();
  });
  std::vector<Orden> r;
  r.reserve(candidatos.size());
  for (std::size_t i = 0; i < candidatos.size(); ++i)
    if (hay[i]) r.emplace_back(puntos[i], i);
  return r;
}

// Puts the best `limite` first, in order, and returns how many there are.
std::size_t ordenar_mejores(std::vector<Orden>& orden, std::size_t limite) {
  const std::size_t k = std::min(limite, orden.size());
  std::partial_sort(orden.begin(), orden.begin() + static_cast<std::ptrdiff_t>(k), orden.end(), antes);
  return k;
}

}  // namespace

float similitud_coseno_ruta(std::span<const float> q, std::span<const float> e) {
  const std::size_t n = std::min(q.size(), e.size());
  float dot = 0, qq = 0, ee = 0;
  for (std::size_t i = 0; i < n; ++i) {
    dot += q[i] * e[i];
    qq += q[i] * q[i];
    ee += e[i] * e[i];
  }
  const float d = std::sqrt(ee) * std::sqrt(qq);
  return d > 1e-8f ? dot / d : 0.0f;
}

std::vector<Puntuado> puntuar_semantica_local(const std::vector<Candidato>& candidatos, const CacheEmbeddings& cache,
                                              std::span<const float> q) {
  const std::vector<Orden> puntos = puntuar_indices(candidatos, cache, q);
  std::vector<Puntuado> r;
  r.reserve(puntos.size());
  for (const auto& [s, i] : puntos) r.emplace_back(candidatos[i].ruta, s);
  return r;
}

std::vector<Puntuado> mejores_puntuados(std::vector<Puntuado> pares, std::size_t limite) {
  std::vector<Orden> orden(pares.size());
  for (std::size_t i = 0; i < pares.size(); ++i) orden[i] = {pares[i].second, i};
  const std::size_t k = ordenar_mejores(orden, limite);
  std::vector<Puntuado> r;
  r.reserve(k);
  for (std::size_t i = 0; i < k; ++i) r.push_back(std::move(pares[orden[i].second]));
  return r;
}

std::vector<Puntuado> mejores_semantica_local(const std::vector<Candidato>& candidatos, const CacheEmbeddings& cache,
                                              std::span<const float> q, std::size_t limite) {
  std::vector<Orden> orden = puntuar_indices(candidatos, cache, q);
  const std::size_t k = ordenar_mejores(orden, limite);
  std::vector<Puntuado> r;
  r.reserve(k);
  for (std::size_t i = 0; i < k; ++i) r.emplace_back(candidatos[orden[i].second].ruta, orden[i].first);
  return r;
}

Valor resultados_a_valor(const std::vector<Puntuado>& pares, std::size_t limite) {
  Valor lista = Valor::array();
  for (std::size_t i = 0; i < pares.size() && i < limite; ++i) {
    const float s = std::round(pares[i].second * 100.0f) / 100.0f;
    Valor e = Valor::object();
    e["ruta"] = pares[i].first;
    if (std::isfinite(s)) {
      e["score"] = static_cast<double>(s);
    } else {
      e["score"] = nullptr;
    }
    lista.push_back(std::move(e));
  }
  return lista;
}

}  // namespace quill::oxvel
