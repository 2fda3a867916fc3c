// Which GPU adapter the compute layer would use (Vulkan, loaded at run time).
#pragma once
#include <optional>
#include <span>
#include <string>

namespace quill::plataforma::gpu {

enum class TipoAdaptador { Otro, Integrada, Discreta, Virtual, Cpu };

struct Adaptador {
  std::string nombre;  // as the driver reports it
  TipoAdaptador tipo = TipoAdaptador::Otro;
};

// The high-performance choice among `candidatos`: the first discrete adapter, else the first
// integrated, virtual, other, CPU one; nullopt when the list is empty.
std::optional<Adaptador> elegir_alto_rendimiento(std::span<const Adaptador> candidatos);

// Creates an instance, lists the physical devices, picks one with elegir_alto_rendimiento and
// releases everything. nullopt without a loader, a driver or a device. Never throws.
std::optional<Adaptador> sondear_adaptador();

}  // namespace quill::plataforma::gpu
