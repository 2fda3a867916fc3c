/*
 * Checks how a graphics adapter's description becomes a hardware profile. The first half feeds
 * hand-made descriptions to tier_gpu through a parameterised table. The second half builds whole
 * profiles with armar_perfil, passing the refresh rate and processor count as plain numbers so
 * that the results do not depend on the machine. The last two tests do ask the real system,
 * through describir_adaptador, once as it stands and once with the Vulkan drivers hidden.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "propiocepcion/perfil_hardware.hpp"

namespace {

using quill::DescripcionAdaptador;
using quill::TipoDispositivo;

struct CasoTier {
  const char* nombre;
  TipoDispositivo tipo;
  int tier;
};

class Tier : public ::testing::TestWithParam<CasoTier> {};

TEST_P(Tier, SegunNombreYTipo) {
  const auto& c = GetParam();
  EXPECT_EQ(quill::tier_gpu(DescripcionAdaptador{c.nombre, c.tipo, "Vulkan"}), c.tier) << c.nombre;
}

// The rows pin precedence as well as names. A Cpu or Virtual type gives 2 even when the name says
// NVIDIA, while a name that earns 0 outranks Integrada, as the RX 8800 row shows. A discrete card
// with an unrecognised name gets 1.
INSTANTIATE_TEST_SUITE_P(
    Tabla, Tier,
    ::testing::Values(CasoTier{"NVIDIA GeForce RTX 4070", TipoDispositivo::Discreta, 0},
                      CasoTier{"NVIDIA GeForce GTX 1080", TipoDispositivo::Discreta, 0},
                      CasoTier{"Quadro P1000", TipoDispositivo::Discreta, 0},
                      CasoTier{"AMD Radeon RX 7900 XTX", TipoDispositivo::Discreta, 0},
                      CasoTier{"AMD Radeon RX 8800", TipoDispositivo::Integrada, 0},
                      CasoTier{"AMD Radeon RX 6800", TipoDispositivo::Discreta, 1},
                      CasoTier{"Intel(R) Arc(TM) A770 Graphics", TipoDispositivo::Discreta, 1},
                      CasoTier{"Intel(R) UHD Graphics 630", TipoDispositivo::Integrada, 2},
                      CasoTier{"NVIDIA GeForce GTX 1080", TipoDispositivo::Cpu, 2},
                      CasoTier{"NVIDIA virtual", TipoDispositivo::Virtual, 2},
                      CasoTier{"llvmpipe (LLVM 15.0.6, 256 bits)", TipoDispositivo::Cpu, 2},
                      // Upper-casing first, so letter case does not matter.
                      CasoTier{"nvidia rtx a2000", TipoDispositivo::Otro, 0},
                      CasoTier{"quadro k620", TipoDispositivo::Integrada, 0},
                      // A plain substring test: "ADA" inside another word counts too.
                      CasoTier{"Placa de Canada", TipoDispositivo::Integrada, 0},
                      // Full Unicode upper-casing: dotless ı becomes I, so this is NVIDIA.
                      CasoTier{"nvıdıa geforce", TipoDispositivo::Discreta, 0},
                      CasoTier{"Gráfica genérica", TipoDispositivo::Discreta, 1}));

TEST(Perfil, ReservaSinAdaptador) {
  const auto p = quill::armar_perfil(quill::adaptador_reserva(), 60, 8);
  EXPECT_EQ(p.nombre_gpu, "GPU Estándar");
  EXPECT_EQ(p.tier, 2);
}

TEST(Perfil, RefrescoTopeYProcesadores) {
  const DescripcionAdaptador d{"Intel(R) UHD Graphics 630", TipoDispositivo::Integrada, "Vulkan"};
  // Rates above 240 are cut to 240 and lower ones pass unchanged, so 360 gives 240 and 144 stays
  // 144. The row at exactly 240 guards the edge.
  struct {
    std::uint32_t hz, esperado;
  } casos[] = {{360, 240}, {240, 240}, {144, 144}, {60, 60}};
  for (auto c : casos) EXPECT_EQ(quill::armar_perfil(d, c.hz, 8).refresco_hz, c.esperado) << c.hz;
  // A processor count of 0 stands for unknown and becomes 4 threads, while a real count such as 12
  // is kept.
  EXPECT_EQ(quill::armar_perfil(d, 60, 0).hilos_cpu, 4u);
  EXPECT_EQ(quill::armar_perfil(d, 60, 12).hilos_cpu, 12u);
  EXPECT_EQ(quill::armar_perfil(d, 60, 12).nombre_gpu, "Intel(R) UHD Graphics 630");
  // The shared connectivity value starts at 0, meaning that no probe has reported yet.
  EXPECT_EQ(quill::armar_perfil(d, 60, 12).conectividad->load(), 0);
}

TEST(Perfil, DescribirAdaptadorDaNombre) {
  // lavapipe, a real GPU, or the fallback: never an empty name.
  EXPECT_FALSE(quill::describir_adaptador().nombre.empty());
}

TEST(Perfil, SinControladorVulkanUsaLaReserva) {
  // The Vulkan loader finds no driver: no device, hence the fallback description.
  ::setenv("VK_DRIVER_FILES", "/nonexistent/quill_icd.json", 1);
  ::setenv("VK_ICD_FILENAMES", "/nonexistent/quill_icd.json", 1);
  // The call has to sit between setting and unsetting the variables, because the loader looks them
  // up while it searches for drivers.
  const auto d = quill::describir_adaptador();
  ::unsetenv("VK_DRIVER_FILES");
  ::unsetenv("VK_ICD_FILENAMES");
  EXPECT_EQ(d.nombre, "GPU Estándar");
  EXPECT_EQ(d.tipo, TipoDispositivo::Integrada);
  EXPECT_EQ(quill::tier_gpu(d), 2);
}

}  // namespace
