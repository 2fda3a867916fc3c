// Adapter probe over Vulkan: instance, physical devices, their names and types. The loader is
// opened at run time so a machine without it simply has no adapter.
#include "plataforma/gpu_adaptador.hpp"

#define VK_NO_PROTOTYPES
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cstring>
#include <vector>

namespace quill::plataforma::gpu {

namespace {

// Preference order of the high-performance choice.
constexpr std::array kPreferencia = {TipoAdaptador::Discreta, TipoAdaptador::Integrada,
                                     TipoAdaptador::Virtual, TipoAdaptador::Otro, TipoAdaptador::Cpu};

// Devices beyond this are not looked at (no machine has that many).
constexpr std::uint32_t kMaxDispositivos = 64;

// Unknown or future device types fall into Otro, which is still eligible but ranks just above Cpu.
TipoAdaptador tipo_de(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return TipoAdaptador::Discreta;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return TipoAdaptador::Integrada;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return TipoAdaptador::Virtual;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return TipoAdaptador::Cpu;
    default: return TipoAdaptador::Otro;
  }
}

// The loader stays loaded: unloading under a driver's threads is not safe.
PFN_vkGetInstanceProcAddr cargador() {
  // Runs once, even with several threads calling. A failed load is remembered as null too, so a
  // loader installed later is not noticed until the program restarts.
  static PFN_vkGetInstanceProcAddr gipa = [] {
    void* h = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    return h ? reinterpret_cast<PFN_vkGetInstanceProcAddr>(::dlsym(h, "vkGetInstanceProcAddr")) : nullptr;
  }();
  return gipa;
}

}  // namespace

std::optional<Adaptador> elegir_alto_rendimiento(std::span<const Adaptador> candidatos) {
  // Type outranks position, and among equals the first listed wins: integrated A, discrete B,
  // discrete C gives B. An empty list gives nullopt.
  for (TipoAdaptador t : kPreferencia)
    for (const Adaptador& a : candidatos)
      if (a.tipo == t) return a;
  return std::nullopt;
}

std::optional<Adaptador> sondear_adaptador() {
  const PFN_vkGetInstanceProcAddr gipa = cargador();
  if (!gipa) return std::nullopt;
  // vkCreateInstance is looked up with a null instance because none exists yet; the functions
  // below need the real one.
  auto crear = reinterpret_cast<PFN_vkCreateInstance>(gipa(nullptr, "vkCreateInstance"));
  if (!crear) return std::nullopt;

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "Quillmere Studio";
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ci.pApplicationInfo = &app;
  VkInstance inst = VK_NULL_HANDLE;
  if (crear(&ci, nullptr, &inst) != VK_SUCCESS || !inst) return std::nullopt;

  auto destruir = reinterpret_cast<PFN_vkDestroyInstance>(gipa(inst, "vkDestroyInstance"));
  auto enumerar = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(gipa(inst, "vkEnumeratePhysicalDevices"));
  auto propiedades =
      reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(gipa(inst, "vkGetPhysicalDeviceProperties"));

  std::vector<Adaptador> candidatos;
  std::uint32_t n = 0;
  // The first call only asks for the count. On a missing function, an error or zero devices,
  // `candidatos` stays empty, but control still reaches the instance's destruction.
  if (enumerar && propiedades && enumerar(inst, &n, nullptr) == VK_SUCCESS && n > 0) {
    if (n > kMaxDispositivos) n = kMaxDispositivos;
    std::vector<VkPhysicalDevice> dispositivos(n);
    const VkResult r = enumerar(inst, &n, dispositivos.data());
    // VK_INCOMPLETE is expected when the count was capped above, or when a device appeared between
    // the two calls. The second call rewrites `n` with the number of handles filled in, which
    // bounds the loop.
    if (r == VK_SUCCESS || r == VK_INCOMPLETE) {
      for (std::uint32_t i = 0; i < n; ++i) {
        VkPhysicalDeviceProperties p{};
        propiedades(dispositivos[i], &p);
        // The name is copied into a std::string, so it outlives the instance; strnlen keeps the
        // read inside the fixed array.
        candidatos.push_back(
            {std::string(p.deviceName, ::strnlen(p.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE)),
             tipo_de(p.deviceType)});
      }
    }
  }
  // Must come after the last use of `dispositivos`, whose handles belong to the instance. The
  // choice below works on copied data alone.
  if (destruir) destruir(inst, nullptr);
  return elegir_alto_rendimiento(candidatos);
}

}  // namespace quill::plataforma::gpu
