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

// Score order: higher first, NaN last, then the earlier index.
bool antes(const std::pair<float, std::size_t>& a, const std::pair<float, std::size_t>& b) {
  const bool na = std::isnan(a.first), nb = std::isnan(b.first);
  if (na != nb) return nb;
  if (!na && a.first != b.first) return a.first > b.first;
  return a.second < b.second;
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
  std::vector<const std::vector<float>*> vectores(candidatos.size(), nullptr);
  for (std::size_t i = 0; i < candidatos.size(); ++i) {
    auto it = cache.find(candidatos[i].ruta);
    if (it != cache.end()) vectores[i] = &it->second;
  }
  std::vector<float> puntos(candidatos.size(), 0.0f);
  en_paralelo(candidatos.size(), kPiezaPuntuacion, [&](std::size_t desde, std::size_t hasta) {
    for (std::size_t i = desde; i < hasta; ++i)
      if (vectores[i]) puntos[i] = similitud_coseno_ruta(q, *vectores[i]);
  });
  std::vector<Puntuado> r;
  r.reserve(candidatos.size());
  for (std::size_t i = 0; i < candidatos.size(); ++i)
    if (vectores[i]) r.emplace_back(candidatos[i].ruta, puntos[i]);
  return r;
}

std::vector<Puntuado> mejores_puntuados(std::vector<Puntuado> pares, std::size_t limite) {
  std::vector<std::pair<float, std::size_t>> orden(pares.size());
  for (std::size_t i = 0; i < pares.size(); ++i) orden[i] = {pares[i].second, i};
  const std::size_t k = std::min(limite, orden.size());
  std::partial_sort(orden.begin(), orden.begin() + static_cast<std::ptrdiff_t>(k), orden.end(), antes);
  std::vector<Puntuado> r;
  r.reserve(k);
  for (std::size_t i = 0; i < k; ++i) r.push_back(std::move(pares[orden[i].second]));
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
