#include <gtest/gtest.h>

#include <vector>

#include "plataforma/gpu_adaptador.hpp"

namespace {

using quill::plataforma::gpu::Adaptador;
using quill::plataforma::gpu::elegir_alto_rendimiento;
using T = quill::plataforma::gpu::TipoAdaptador;

TEST(GpuAdaptador, PrefiereDiscretaLuegoIntegradaVirtualOtraCpu) {
  const std::vector<Adaptador> todos = {
      {"llvmpipe", T::Cpu}, {"otra", T::Otro}, {"virt", T::Virtual}, {"igpu", T::Integrada}, {"dgpu", T::Discreta}};
  // Remove the best one at a time: the next in the order wins.
  const char* esperados[] = {"dgpu", "igpu", "virt", "otra", "llvmpipe"};
  std::vector<Adaptador> lista = todos;
  for (const char* e : esperados) {
    auto a = elegir_alto_rendimiento(lista);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->nombre, e);
    std::erase_if(lista, [&](const Adaptador& x) { return x.nombre == e; });
  }
  EXPECT_FALSE(elegir_alto_rendimiento(lista).has_value());
}

TEST(GpuAdaptador, EntreIgualesGanaElPrimero) {
  const std::vector<Adaptador> l = {{"a", T::Integrada}, {"b", T::Integrada}};
  EXPECT_EQ(elegir_alto_rendimiento(l)->nombre, "a");
}

TEST(GpuAdaptador, SondeoRealNoFalla) {
  // Whatever this machine has (lavapipe, a real GPU or no loader), the probe answers.
  auto a = quill::plataforma::gpu::sondear_adaptador();
  if (a) {
    EXPECT_FALSE(a->nombre.empty());
  }
}

}  // namespace
