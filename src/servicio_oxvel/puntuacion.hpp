// Ranking photos against a description's vector: cosine in 32-bit floats, best first.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "comun/json.hpp"
#include "servicio_oxvel/cache_embeddings.hpp"

namespace quill::oxvel {

inline constexpr std::size_t kMaxResultados = 40;

struct Candidato {
  std::string ruta;   // the cache key, exactly as received
  std::string texto;  // descriptive words
};

using Puntuado = std::pair<std::string, float>;

// Over the first min(|q|, |e|) components in index order, in 32-bit floats: dot / (√ee·√qq)
// when that denominator exceeds 1e-8, else 0.
float similitud_coseno_ruta(std::span<const float> q, std::span<const float> e);

// One pair per candidate the cache holds, in candidate order (repeats included); the others
// give none. Many candidates are scored on the shared workers, with the same result.
std::vector<Puntuado> puntuar_semantica_local(const std::vector<Candidato>& candidatos, const CacheEmbeddings& cache,
                                              std::span<const float> q);

// The best `limite` pairs, highest score first; equal scores keep their order (as a stable
// sort would), and a score that is not a number goes last.
std::vector<Puntuado> mejores_puntuados(std::vector<Puntuado> pares, std::size_t limite = kMaxResultados);

// The same as mejores_puntuados(puntuar_semantica_local(candidatos, cache, q), limite), bit for
// bit and in the same order, but only the winners' paths are copied.
std::vector<Puntuado> mejores_semantica_local(const std::vector<Candidato>& candidatos, const CacheEmbeddings& cache,
                                              std::span<const float> q, std::size_t limite = kMaxResultados);

// The first `limite` pairs as [{"ruta", "score"}], each score rounded to two decimals in
// 32-bit floats (half away from zero) and widened; null when not finite.
Valor resultados_a_valor(const std::vector<Puntuado>& pares, std::size_t limite = kMaxResultados);

}  // namespace quill::oxvel
