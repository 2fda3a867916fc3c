// Connectivity probe: one TCP connection attempt, on its own thread, that sets the profile's
// connectivity byte once.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "propiocepcion/perfil_hardware.hpp"

namespace quill {

inline constexpr std::string_view kHiloSondaRed = "druvo-sonda-red";
// Setting: numeric "ip:port" ("[v6]:port" for IPv6), never resolved by name.
inline constexpr const char* kAjusteSondaRed = "QUILLMERE_SONDA_RED";
inline constexpr std::string_view kSondaRedDefecto = "1.1.1.1:443";
inline constexpr std::chrono::milliseconds kLimiteSondaRed{800};

enum class DesenlaceSonda { Conectado, Rechazado, Agotado, Invalido };

// One connection attempt to `extremo` within `limite`; closed at once without sending.
DesenlaceSonda intentar_conexion(std::string_view extremo, std::chrono::milliseconds limite);

// The endpoint from the setting, or the default.
std::string extremo_sonda_red();

// Thread body: one attempt to extremo_sonda_red(); stores 1 (online) or 2 (offline).
void sondear_conectividad(Conectividad& c);

// Starts sondear_conectividad on "druvo-sonda-red"; false when the thread did not start.
bool lanzar_sonda_red(std::shared_ptr<Conectividad> c);

}  // namespace quill
