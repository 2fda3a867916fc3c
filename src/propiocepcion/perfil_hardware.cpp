// Hardware profile: tier rules, processors, refresh cap; the probe thread is started here.
#include "propiocepcion/perfil_hardware.hpp"

#include <algorithm>

#include "comun/texto.hpp"
#include "plataforma/gpu_adaptador.hpp"
#include "plataforma/procesadores.hpp"
#include "propiocepcion/sonda_red.hpp"

namespace quill {

namespace {

// Names that mark a high-end adapter whatever its device type, tested in this order.
constexpr std::string_view kMarcasGamaAlta[] = {"RTX", "QUADRO", "ADA", "RX 7", "RX 8"};
constexpr std::string_view kMarcaNvidia = "NVIDIA";

constexpr std::uint8_t kTierAlto = 0, kTierMedio = 1, kTierIntegrado = 2;

// The switch has no default, so a compiler can warn about a new enumerator. The return after it
// serves Otro and any value outside the list.
TipoDispositivo tipo_de(plataforma::gpu::TipoAdaptador t) {
  using plataforma::gpu::TipoAdaptador;
  switch (t) {
    case TipoAdaptador::Discreta: return TipoDispositivo::Discreta;
    case TipoAdaptador::Integrada: return TipoDispositivo::Integrada;
    case TipoAdaptador::Virtual: return TipoDispositivo::Virtual;
    case TipoAdaptador::Cpu: return TipoDispositivo::Cpu;
    case TipoAdaptador::Otro: break;
  }
  return TipoDispositivo::Otro;
}

}  // namespace

DescripcionAdaptador adaptador_reserva() {
  return DescripcionAdaptador{std::string(kNombreGpuReserva), TipoDispositivo::Integrada, "Vulkan"};
}

DescripcionAdaptador describir_adaptador() {
  auto a = plataforma::gpu::sondear_adaptador();
  if (!a) return adaptador_reserva();
  return DescripcionAdaptador{a->nombre, tipo_de(a->tipo), "Vulkan"};
}

// Marks match anywhere in the upper-cased name and come before the device type: "Radeon RX 7600"
// contains "RX 7" and gives 0 even if reported as integrated.
std::uint8_t tier_gpu(const DescripcionAdaptador& d) {
  const std::string nombre = a_mayusculas(d.nombre);
  for (std::string_view marca : kMarcasGamaAlta)
    if (nombre.find(marca) != std::string::npos) return kTierAlto;
  // A discrete "NVIDIA GeForce GTX 1060" has no mark but gives 0 by its maker; a discrete "Radeon
  // RX 580" gives 1.
  if (d.tipo == TipoDispositivo::Discreta)
    return nombre.find(kMarcaNvidia) != std::string::npos ? kTierAlto : kTierMedio;
  return kTierIntegrado;
}

PerfilHardware armar_perfil(const DescripcionAdaptador& d, std::uint32_t refresco_hz,
                            std::uint64_t procesadores) {
  PerfilHardware p;
  p.tier = tier_gpu(d);
  p.hilos_cpu = procesadores == 0 ? kProcesadoresReserva : procesadores;
  // Only the top is limited: 300 becomes 240, 144 stays, and 0 stays 0.
  p.refresco_hz = std::min(refresco_hz, kRefrescoMaxHz);
  p.nombre_gpu = d.nombre;
  return p;
}

PerfilHardware perfil_hardware(const DescripcionAdaptador& d, std::uint32_t refresco_hz) {
  // The probe thread shares the atomic with `p` and its copies, so the profile returns at once
  // with 0 and the result appears in it later.
  PerfilHardware p = armar_perfil(d, refresco_hz, plataforma::procesadores_logicos());
  (void)lanzar_sonda_red(p.conectividad);  // a probe that cannot start leaves 0
  return p;
}

}  // namespace quill
