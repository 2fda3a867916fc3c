// PerfilHardware: what start-up learns of the GPU, the processors and the network.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quill {

enum class TipoDispositivo { Otro, Integrada, Discreta, Virtual, Cpu };

struct DescripcionAdaptador {
  std::string nombre;
  TipoDispositivo tipo = TipoDispositivo::Integrada;
  std::string backend;  // "Vulkan", ...
};

// 0 = no result yet, 1 = online, 2 = offline.
using Conectividad = std::atomic<std::uint8_t>;

struct PerfilHardware {
  std::string nombre_gpu;
  std::uint8_t tier = 2;
  std::uint64_t hilos_cpu = 4;
  std::uint32_t refresco_hz = 60;
  std::shared_ptr<Conectividad> conectividad = std::make_shared<Conectividad>(0);
};

inline constexpr std::string_view kNombreGpuReserva = "GPU Estándar";
inline constexpr std::uint32_t kRefrescoMaxHz = 240;
inline constexpr std::uint64_t kProcesadoresReserva = 4;  // when the system reports 0

// The description used when the GPU API offers no adapter: "GPU Estándar", integrated.
DescripcionAdaptador adaptador_reserva();

// Asks the GPU layer for the high-performance adapter; the fallback without one.
DescripcionAdaptador describir_adaptador();

// Tier: 0 when the upper-cased name contains RTX, QUADRO, ADA, RX 7 or RX 8; else for a
// discrete GPU 0 with NVIDIA in the name and 1 without; 2 for every other device type.
std::uint8_t tier_gpu(const DescripcionAdaptador& d);

// The profile without starting anything: tier, processors (0 gives 4), rate capped at 240.
PerfilHardware armar_perfil(const DescripcionAdaptador& d, std::uint32_t refresco_hz,
                            std::uint64_t procesadores);

// armar_perfil with the machine's processor count, and the connectivity probe started on
// its thread (a probe that cannot start leaves the byte at 0). Never fails.
PerfilHardware perfil_hardware(const DescripcionAdaptador& d, std::uint32_t refresco_hz);

}  // namespace quill
