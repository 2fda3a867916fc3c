// One compute pass on the GPU over Vulkan, in the WebGPU model the 16-bit export expects:
// instance, adapter (high-performance preference) with its limits, device with one compute
// queue, a uniform block and two storage buffers, one dispatch, a copy and the read-back.
// Everything is created and released inside one call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quill::plataforma::gpu {

struct TrabajoComputo {
  std::span<const std::uint32_t> spirv;   // the shader; entry point "main"
  std::span<const std::byte> uniformes;   // binding 0 (uniform block)
  std::span<const std::byte> entrada;     // binding 1 (read-only storage)
  std::uint64_t bytes_salida = 0;         // binding 2 (storage), read back whole
  // Where the read-back goes when set (exactly bytes_salida long; it may be the input's own
  // memory, which is no longer read by then); otherwise into ResultadoComputo::salida.
  std::span<std::byte> destino;
  std::uint32_t grupos_x = 1, grupos_y = 1;
};

enum class Desenlace {
  Hecho,        // `salida` holds the result
  SinAdaptador, // no loader, no driver or no device
  Limites,      // a buffer exceeds the adapter's limits
  Fallo,        // device, pipeline, submission, validation or read-back failure
};

struct ResultadoComputo {
  Desenlace desenlace = Desenlace::Fallo;
  std::vector<std::byte> salida;  // empty when TrabajoComputo::destino was given
  std::string detalle;     // what failed, for tests
  bool validado = false;   // the Khronos validation layer watched the pass
};

// Runs the pass; never throws.
ResultadoComputo ejecutar_computo(const TrabajoComputo& t);

// Test seam: called with the name of each step ("instancia", "dispositivo", "memoria",
// "envio", "lectura"); returning true makes that step fail as the driver would.
void fijar_fallo_computo(std::function<bool(const std::string& paso)> f);

// Vulkan instances this process has asked for so far (the tier-2 path must ask for none).
std::uint64_t instancias_creadas();

// Validation messages seen since the last call (the Khronos layer is enabled when
// QUILLMERE_VULKAN_VALIDACION=1); any message also fails the pass.
std::vector<std::string> mensajes_validacion();

}  // namespace quill::plataforma::gpu
