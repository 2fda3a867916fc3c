// Blending a style into a photo's recipe, and the ISO-adapted noise reduction. 32-bit float
// arithmetic step by step (built without contraction into fused multiply-adds).
#pragma once
#include <cstdint>
#include <optional>

#include "estilos/estilo.hpp"
#include "recetas/receta.hpp"

namespace quill::lotes {

// k = log2(max(ISO, 100) / 100) / 6, 1/3 when unknown, clamped to 0..1.5.
float factor_iso(std::optional<std::uint32_t> iso);

struct RuidoIso {
  float luma, croma;
};
// clamp((k + 0.5) × luma, 0, 1) and clamp((k + 0.6) × croma, 0, 1).
RuidoIso ruido_por_iso(std::optional<std::uint32_t> iso, float luma_estilo, float croma_estilo);

// The photo's recipe with the style blended in at `intensidad` (clamped to 0..1), module by
// module; `iso` is used only when the style adapts noise reduction to it.
recetas::RecetaRevelado mezclar_estilo(const recetas::RecetaRevelado& foto, const estilos::EstiloRevelado& estilo,
                                       float intensidad, std::optional<std::uint32_t> iso);

}  // namespace quill::lotes
