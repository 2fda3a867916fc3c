// Fixed texts of the shell and command server.
#pragma once
#include <cstdint>
#include <string_view>

namespace quill::textos {

// Indexed by the tier number 0..2, so etiqueta_tier depends on the order of these entries.
inline constexpr std::string_view kTiers[] = {
    "TIER_RTX_APEX (f32 1:1 Full Power)",
    "TIER_DISCRETE_MID (f16 Equilibrado)",
    "TIER_INTEGRATED_SAFE (Proxy Adaptativo)",
};

// Numbers above 2 share the last entry: tier 7 reads kTiers[2], so no byte value reads past the
// table.
inline std::string_view etiqueta_tier(std::uint8_t tier) { return kTiers[tier < 3 ? tier : 2]; }

// Only 1 and 2 are settled states; 0 and every other value show the probing text.
inline std::string_view etiqueta_red(std::uint8_t conectividad) {
  switch (conectividad) {
    case 1: return "ONLINE (Sync disponible)";
    case 2: return "OFFLINE (100% Autónomo)";
    default: return "PROBANDO...";
  }
}

// Ends in a colon and a space, ready for a detail after it.
inline constexpr std::string_view kJsonInvalido = "JSON inválido: ";

// Refusals of the caller check (HTTP 403 / 415 bodies).
inline constexpr std::string_view kSesionInvalida =
    "Sesión no válida: esta dirección no es la de la sesión actual de Quillmere Studio "
    "(la sesión anterior terminó). Abrí la dirección nueva que usa el programa.";
inline constexpr std::string_view kOrigenNoPermitido =
    "Origen no permitido: Quillmere Studio solo atiende a su propia página.";
inline constexpr std::string_view kTipoNoPermitido =
    "Tipo de contenido no permitido: los comandos se envían como application/json.";

}  // namespace quill::textos
