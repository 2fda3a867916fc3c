// PerfilHardware: what start-up learns of the GPU, the processors and the network.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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

}  // namespace quill
