/*
 * Runs a compute shader once on a Vulkan adapter and hands its output bytes back to the caller.
 * ejecutar_computo wraps ejecutar, which goes from loader to instance, adapter, device, buffers,
 * pipeline, submission and read-back in one straight line; each failed step returns through
 * fallar. A local Pase holds the handles, so an early return or an exception releases whatever had
 * been created by then. Between passes there remain the loader, the failure hook, the collected
 * validation messages and the instance counter. The messages link the two sides: al_mensaje
 * appends them while Vulkan runs, and ejecutar compares their number before accepting a result.
 */
#include "plataforma/gpu_computo.hpp"

#define VK_NO_PROTOTYPES
#include <dlfcn.h>
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Vulkan structures are initialised with their sType only; the rest is zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quill::plataforma::gpu {

namespace {

// Guards g_fallo and g_mensajes; g_instancias is atomic and does without it. It is not recursive,
// so a function that holds it must not call another one here that takes it.
std::mutex g_m;
std::function<bool(const std::string&)> g_fallo;
std::vector<std::string> g_mensajes;
std::atomic<std::uint64_t> g_instancias{0};

// The hook runs with g_m held: one that called fijar_fallo_computo or mensajes_validacion would
// deadlock. With no hook set the answer is false and the real step goes ahead.
bool fallo_inyectado(const char* paso) {
  std::lock_guard l(g_m);
  return g_fallo && g_fallo(paso);
}

// Runs inside the Vulkan call that caused the message and takes g_m, so ejecutar must not hold
// that mutex across a Vulkan call.
VKAPI_ATTR VkBool32 VKAPI_CALL al_mensaje(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* d, void*) {
  std::lock_guard l(g_m);
  // A message without text is still stored, as "?", because ejecutar goes by the number of
  // messages and an omitted one would let the pass succeed.
  g_mensajes.emplace_back(d && d->pMessage ? d->pMessage : "?");
  // VK_TRUE would ask the layer to abort the call that triggered the message; the pass is failed
  // later, by the count.
  return VK_FALSE;
}

std::size_t mensajes_actuales() {
  std::lock_guard l(g_m);
  return g_mensajes.size();
}

// The loader is opened once and kept: closing it under a driver's threads is not safe.
PFN_vkGetInstanceProcAddr cargador() {
  // The initialiser of a local static runs once, even with several threads arriving together. A
  // failure is remembered too: if the library is missing on the first call, later calls keep
  // getting null until the process ends.
  static PFN_vkGetInstanceProcAddr gipa = [] {
    void* h = ::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    return h ? reinterpret_cast<PFN_vkGetInstanceProcAddr>(::dlsym(h, "vkGetInstanceProcAddr")) : nullptr;
  }();
  return gipa;
}

// Declares a member with the name of the Vulkan function and its PFN_ type, null until cargar_i or
// cargar_d fills it. VK_NO_PROTOTYPES keeps the header from declaring the functions themselves, so
// nothing here has to be linked against the loader.
#define QUILL_VK(nombre) PFN_##nombre nombre = nullptr

// Every object of one pass; released in reverse order whatever happened.
struct Pase {
  PFN_vkGetInstanceProcAddr gipa = nullptr;
  QUILL_VK(vkDestroyInstance);
  QUILL_VK(vkEnumeratePhysicalDevices);
  QUILL_VK(vkGetPhysicalDeviceProperties);
  QUILL_VK(vkGetPhysicalDeviceQueueFamilyProperties);
  QUILL_VK(vkGetPhysicalDeviceMemoryProperties);
  QUILL_VK(vkCreateDevice);
  QUILL_VK(vkGetDeviceProcAddr);
  QUILL_VK(vkDestroyDebugUtilsMessengerEXT);
  QUILL_VK(vkDestroyDevice);
  QUILL_VK(vkGetDeviceQueue);
  QUILL_VK(vkCreateBuffer);
  QUILL_VK(vkDestroyBuffer);
  QUILL_VK(vkGetBufferMemoryRequirements);
  QUILL_VK(vkAllocateMemory);
  QUILL_VK(vkFreeMemory);
  QUILL_VK(vkBindBufferMemory);
  QUILL_VK(vkMapMemory);
  QUILL_VK(vkUnmapMemory);
  QUILL_VK(vkInvalidateMappedMemoryRanges);
  QUILL_VK(vkCreateShaderModule);
  QUILL_VK(vkDestroyShaderModule);
  QUILL_VK(vkCreateDescriptorSetLayout);
  QUILL_VK(vkDestroyDescriptorSetLayout);
  QUILL_VK(vkCreatePipelineLayout);
  QUILL_VK(vkDestroyPipelineLayout);
  QUILL_VK(vkCreateComputePipelines);
  QUILL_VK(vkDestroyPipeline);
  QUILL_VK(vkCreateDescriptorPool);
  QUILL_VK(vkDestroyDescriptorPool);
  QUILL_VK(vkAllocateDescriptorSets);
  QUILL_VK(vkUpdateDescriptorSets);
  QUILL_VK(vkCreateCommandPool);
  QUILL_VK(vkDestroyCommandPool);
  QUILL_VK(vkAllocateCommandBuffers);
  QUILL_VK(vkBeginCommandBuffer);
  QUILL_VK(vkEndCommandBuffer);
  QUILL_VK(vkCmdBindPipeline);
  QUILL_VK(vkCmdBindDescriptorSets);
  QUILL_VK(vkCmdDispatch);
  QUILL_VK(vkCmdPipelineBarrier);
  QUILL_VK(vkCmdCopyBuffer);
  QUILL_VK(vkQueueSubmit);
  QUILL_VK(vkCreateFence);
  QUILL_VK(vkDestroyFence);
  QUILL_VK(vkWaitForFences);

  VkInstance instancia = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT mensajero = VK_NULL_HANDLE;
  VkPhysicalDevice adaptador = VK_NULL_HANDLE;
  VkDevice dispositivo = VK_NULL_HANDLE;
  VkQueue cola = VK_NULL_HANDLE;
  // A buffer and the memory bound to it. It can be left half built, with b set and m still null,
  // when the allocation fails; the destructor therefore tests each handle by itself.
  struct Bufer {
    VkBuffer b = VK_NULL_HANDLE;
    VkDeviceMemory m = VK_NULL_HANDLE;
  } u, src, dst, lectura;
  VkShaderModule modulo = VK_NULL_HANDLE;
  VkDescriptorSetLayout bgl = VK_NULL_HANDLE;
  VkPipelineLayout pl = VK_NULL_HANDLE;
  VkPipeline pipe = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkCommandPool cmdpool = VK_NULL_HANDLE;
  VkFence valla = VK_NULL_HANDLE;
  // Set while lectura.m is mapped; the destructor takes a non-null value as the order to unmap it.
  void* mapeado = nullptr;

  // Null handles mark the steps that were not reached. Objects of the device go before the device,
  // and the messenger before its instance, as Vulkan requires. The command buffer and the
  // descriptor set have no call of their own because destroying their pools frees them. The GPU
  // must have finished with these objects by now, which is why ejecutar waits on the fence after
  // submitting.
  ~Pase() {
    if (dispositivo) {
      if (mapeado) vkUnmapMemory(dispositivo, lectura.m);
      if (valla) vkDestroyFence(dispositivo, valla, nullptr);
      if (cmdpool) vkDestroyCommandPool(dispositivo, cmdpool, nullptr);
      if (pool) vkDestroyDescriptorPool(dispositivo, pool, nullptr);
      if (pipe) vkDestroyPipeline(dispositivo, pipe, nullptr);
      if (pl) vkDestroyPipelineLayout(dispositivo, pl, nullptr);
      if (bgl) vkDestroyDescriptorSetLayout(dispositivo, bgl, nullptr);
      if (modulo) vkDestroyShaderModule(dispositivo, modulo, nullptr);
      for (Bufer* x : {&lectura, &dst, &src, &u}) {
        // The buffer goes before the memory it is bound to, so it is not left for a moment without
        // backing.
        if (x->b) vkDestroyBuffer(dispositivo, x->b, nullptr);
        if (x->m) vkFreeMemory(dispositivo, x->m, nullptr);
      }
      vkDestroyDevice(dispositivo, nullptr);
    }
    if (instancia) {
      if (mensajero && vkDestroyDebugUtilsMessengerEXT)
        vkDestroyDebugUtilsMessengerEXT(instancia, mensajero, nullptr);
      vkDestroyInstance(instancia, nullptr);
    }
  }

  // Needs gipa and a created instancia. The pointer type is deduced from the member, so name and
  // member must agree: the cast would hide a mismatch.
  template <class F>
  void cargar_i(F& f, const char* nombre) {
    f = reinterpret_cast<F>(gipa(instancia, nombre));
  }
  // Needs dispositivo and an already loaded vkGetDeviceProcAddr. Pointers obtained this way belong
  // to that device and skip the loader's dispatch.
  template <class F>
  void cargar_d(F& f, const char* nombre) {
    f = reinterpret_cast<F>(vkGetDeviceProcAddr(dispositivo, nombre));
  }
};

// Asked beforehand because vkCreateInstance fails outright when given a layer that is not
// installed; with this check the pass simply runs without validation.
bool capa_validacion_disponible(PFN_vkGetInstanceProcAddr gipa) {
  auto enumerar = reinterpret_cast<PFN_vkEnumerateInstanceLayerProperties>(
      gipa(VK_NULL_HANDLE, "vkEnumerateInstanceLayerProperties"));
  if (!enumerar) return false;
  uint32_t n = 0;
  // The usual two calls: the first obtains the count, the second fills the array. VK_INCOMPLETE,
  // returned if the list grew in between, differs from VK_SUCCESS and so counts as "not
  // available".
  if (enumerar(&n, nullptr) != VK_SUCCESS) return false;
  std::vector<VkLayerProperties> capas(n);
  if (enumerar(&n, capas.data()) != VK_SUCCESS) return false;
  for (const auto& c : capas)
    if (std::strcmp(c.layerName, "VK_LAYER_KHRONOS_validation") == 0) return true;
  return false;
}

// Lower is better. A type this switch does not know shares the last place with the CPU.
int rango_tipo(VkPhysicalDeviceType t) {
  switch (t) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER: return 3;
    default: return 4;  // CPU
  }
}

// Picks the first allowed type having both the required and the preferred flags, else the first
// with the required ones. Say type 1 is visible and coherent, and type 2 is also cached: asking
// for cached as a preference gives 2 when bits is 0b110, but 1 when bits is 0b010. With preferidas
// at 0 the first type that meets the requirements wins at once; nullopt means none does.
std::optional<uint32_t> tipo_memoria(const VkPhysicalDeviceMemoryProperties& mp, uint32_t bits,
                                     VkMemoryPropertyFlags requeridas, VkMemoryPropertyFlags preferidas) {
  std::optional<uint32_t> aceptable;
  for (uint32_t i = 0; i < mp.memoryTypeCount; ++i) {
    // Bit i of the buffer's memoryTypeBits tells whether type i may back it; binding memory of
    // another type is invalid.
    if (!(bits & (1u << i))) continue;
    const auto f = mp.memoryTypes[i].propertyFlags;
    if ((f & requeridas) != requeridas) continue;
    if ((f & preferidas) == preferidas) return i;
    if (!aceptable) aceptable = i;
  }
  return aceptable;
}

// Starts from a fresh result, so a failure carries no output bytes and leaves validado false, even
// if the layer was watching.
ResultadoComputo fallar(Desenlace d, std::string detalle) {
  ResultadoComputo r;
  r.desenlace = d;
  r.detalle = std::move(detalle);
  return r;
}

// The order of the steps matters: instance functions are loaded before the adapter is queried,
// limits are checked before a device is created, and device functions are loaded before the first
// object that ~Pase would have to destroy.
ResultadoComputo ejecutar(const TrabajoComputo& t) {
  Pase p;
  p.gipa = cargador();
  if (!p.gipa || fallo_inyectado("instancia")) return fallar(Desenlace::SinAdaptador, "sin cargador Vulkan");

  // One of the few functions that can be looked up with a null instance, since no instance exists
  // yet.
  auto vkCreateInstance =
      reinterpret_cast<PFN_vkCreateInstance>(p.gipa(VK_NULL_HANDLE, "vkCreateInstance"));
  if (!vkCreateInstance) return fallar(Desenlace::SinAdaptador, "sin vkCreateInstance");
  const char* v = std::getenv("QUILLMERE_VULKAN_VALIDACION");
  // Validation needs the variable to be exactly "1" and the layer to be installed; otherwise the
  // pass goes on without it.
  const bool validar = v && std::strcmp(v, "1") == 0 && capa_validacion_disponible(p.gipa);
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "QuillmereDovirCompute";
  // Version 1.1 is what makes vkGetPhysicalDeviceProperties2 a core function, used below for the
  // allocation limit.
  app.apiVersion = VK_API_VERSION_1_1;
  const char* capa = "VK_LAYER_KHRONOS_validation";
  const char* ext = VK_EXT_DEBUG_UTILS_EXTENSION_NAME;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  if (validar) {
    ici.enabledLayerCount = 1;
    ici.ppEnabledLayerNames = &capa;
    ici.enabledExtensionCount = 1;
    ici.ppEnabledExtensionNames = &ext;
  }
  // Counted before the call, so an attempt that the driver refuses counts as well; a pass that
  // stops earlier for want of a loader does not.
  g_instancias.fetch_add(1, std::memory_order_relaxed);
  if (vkCreateInstance(&ici, nullptr, &p.instancia) != VK_SUCCESS)
    return fallar(Desenlace::SinAdaptador, "vkCreateInstance falló");
  // Messages left over from earlier passes must not fail this one. With 2 still uncollected the
  // baseline is 2, and the pass is rejected only if the number differs from 2 at the end.
  const std::size_t mensajes_previos = mensajes_actuales();
  // Loaded first, because from here on ~Pase sees a live instance and calls it on whichever return
  // comes next.
  p.cargar_i(p.vkDestroyInstance, "vkDestroyInstance");
  p.cargar_i(p.vkEnumeratePhysicalDevices, "vkEnumeratePhysicalDevices");
  p.cargar_i(p.vkGetPhysicalDeviceProperties, "vkGetPhysicalDeviceProperties");
  p.cargar_i(p.vkGetPhysicalDeviceQueueFamilyProperties, "vkGetPhysicalDeviceQueueFamilyProperties");
  p.cargar_i(p.vkGetPhysicalDeviceMemoryProperties, "vkGetPhysicalDeviceMemoryProperties");
  p.cargar_i(p.vkCreateDevice, "vkCreateDevice");
  p.cargar_i(p.vkGetDeviceProcAddr, "vkGetDeviceProcAddr");
  if (validar) {
    PFN_vkCreateDebugUtilsMessengerEXT crear = nullptr;
    p.cargar_i(crear, "vkCreateDebugUtilsMessengerEXT");
    p.cargar_i(p.vkDestroyDebugUtilsMessengerEXT, "vkDestroyDebugUtilsMessengerEXT");
    VkDebugUtilsMessengerCreateInfoEXT mi{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    mi.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    mi.pfnUserCallback = al_mensaje;
    // If the function is missing, mensajero stays null and the result reports validado as false.
    if (crear) crear(p.instancia, &mi, nullptr, &p.mensajero);
  }

  // Adapter: discrete, then integrated, virtual, other, CPU.
  uint32_t n = 0;
  if (p.vkEnumeratePhysicalDevices(p.instancia, &n, nullptr) != VK_SUCCESS || n == 0)
    return fallar(Desenlace::SinAdaptador, "sin adaptador");
  std::vector<VkPhysicalDevice> fisicos(n);
  p.vkEnumeratePhysicalDevices(p.instancia, &n, fisicos.data());
  VkPhysicalDeviceProperties props{};
  // Any value above the worst rank, 4, would do: the first device is then taken whatever its type.
  // The strict comparison keeps the earlier of two equals, so for integrated, discrete, discrete
  // (1, 0, 0) the second device is chosen.
  int mejor = 99;
  for (auto f : fisicos) {
    VkPhysicalDeviceProperties pr{};
    p.vkGetPhysicalDeviceProperties(f, &pr);
    if (rango_tipo(pr.deviceType) < mejor) {
      mejor = rango_tipo(pr.deviceType);
      p.adaptador = f;
      props = pr;
    }
  }
  const VkPhysicalDeviceLimits& lim = props.limits;
  const uint64_t mayor = std::max<uint64_t>(t.entrada.size(), t.bytes_salida);
  // The largest single allocation (Vulkan 1.1), in the place of WebGPU's maxBufferSize.
  uint64_t max_asignacion = UINT64_MAX;
  PFN_vkGetPhysicalDeviceProperties2 props2 = nullptr;
  p.cargar_i(props2, "vkGetPhysicalDeviceProperties2");
  // Both tests are needed: an instance of version 1.1 can still list a device that supports only
  // 1.0. Without the answer max_asignacion stays at UINT64_MAX and does not restrict anything.
  if (props2 && props.apiVersion >= VK_API_VERSION_1_1) {
    VkPhysicalDeviceMaintenance3Properties m3{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
    VkPhysicalDeviceProperties2 p2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    p2.pNext = &m3;
    props2(p.adaptador, &p2);
    if (m3.maxMemoryAllocationSize) max_asignacion = m3.maxMemoryAllocationSize;
  }
  // A value equal to its limit passes: with a limit of 65535 groups, grupos_x = 65535 goes on and
  // 65536 returns Limites. The larger of input and output stands for both, as both are bound as
  // storage buffers.
  if (mayor > lim.maxStorageBufferRange || mayor > max_asignacion || t.uniformes.size() > lim.maxUniformBufferRange ||
      t.grupos_x > lim.maxComputeWorkGroupCount[0] || t.grupos_y > lim.maxComputeWorkGroupCount[1])
    return fallar(Desenlace::Limites, "supera los límites del adaptador");

  uint32_t nf = 0;
  p.vkGetPhysicalDeviceQueueFamilyProperties(p.adaptador, &nf, nullptr);
  std::vector<VkQueueFamilyProperties> familias(nf);
  p.vkGetPhysicalDeviceQueueFamilyProperties(p.adaptador, &nf, familias.data());
  uint32_t familia = UINT32_MAX;
  // The first family with compute is enough for the copy too, since Vulkan gives every compute
  // family transfer support.
  for (uint32_t i = 0; i < nf; ++i)
    if (familias[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
      familia = i;
      break;
    }
  if (familia == UINT32_MAX) return fallar(Desenlace::SinAdaptador, "sin cola de cómputo");
  const float prioridad = 1.0f;
  VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = familia;
  qci.queueCount = 1;
  qci.pQueuePriorities = &prioridad;
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  if (fallo_inyectado("dispositivo") || p.vkCreateDevice(p.adaptador, &dci, nullptr, &p.dispositivo) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "vkCreateDevice falló");

#define QUILL_D(nombre) p.cargar_d(p.nombre, #nombre)
  // The full set is loaded before any buffer exists, because the destructor calls the matching
  // vkDestroy functions without testing their pointers.
  QUILL_D(vkDestroyDevice); QUILL_D(vkGetDeviceQueue); QUILL_D(vkCreateBuffer); QUILL_D(vkDestroyBuffer);
  QUILL_D(vkGetBufferMemoryRequirements); QUILL_D(vkAllocateMemory); QUILL_D(vkFreeMemory);
  QUILL_D(vkBindBufferMemory); QUILL_D(vkMapMemory); QUILL_D(vkUnmapMemory);
  QUILL_D(vkInvalidateMappedMemoryRanges); QUILL_D(vkCreateShaderModule); QUILL_D(vkDestroyShaderModule);
  QUILL_D(vkCreateDescriptorSetLayout); QUILL_D(vkDestroyDescriptorSetLayout); QUILL_D(vkCreatePipelineLayout);
  QUILL_D(vkDestroyPipelineLayout); QUILL_D(vkCreateComputePipelines); QUILL_D(vkDestroyPipeline);
  QUILL_D(vkCreateDescriptorPool); QUILL_D(vkDestroyDescriptorPool); QUILL_D(vkAllocateDescriptorSets);
  QUILL_D(vkUpdateDescriptorSets); QUILL_D(vkCreateCommandPool); QUILL_D(vkDestroyCommandPool);
  QUILL_D(vkAllocateCommandBuffers); QUILL_D(vkBeginCommandBuffer); QUILL_D(vkEndCommandBuffer);
  QUILL_D(vkCmdBindPipeline); QUILL_D(vkCmdBindDescriptorSets); QUILL_D(vkCmdDispatch);
  QUILL_D(vkCmdPipelineBarrier); QUILL_D(vkCmdCopyBuffer); QUILL_D(vkQueueSubmit); QUILL_D(vkCreateFence);
  QUILL_D(vkDestroyFence); QUILL_D(vkWaitForFences);
#undef QUILL_D
  p.vkGetDeviceQueue(p.dispositivo, familia, 0, &p.cola);

  VkPhysicalDeviceMemoryProperties mp{};
  p.vkGetPhysicalDeviceMemoryProperties(p.adaptador, &mp);
  // Coherent memory lets llenar write and unmap without an explicit flush.
  constexpr VkMemoryPropertyFlags kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // Creates the buffer, then asks what memory it needs, then allocates and binds. Handles go
  // straight into b, so a false return halfway leaves ~Pase to release what was made.
  auto crear_bufer = [&](Pase::Bufer& b, uint64_t bytes, VkBufferUsageFlags uso, VkMemoryPropertyFlags req,
                         VkMemoryPropertyFlags pref) -> bool {
    VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan forbids buffers of size zero and the three bindings always need one. An empty block
    // gets 16 bytes, 5 bytes also become 16, and 20 stay 20.
    bci.size = std::max<uint64_t>(bytes, 16);
    bci.usage = uso;
    bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (p.vkCreateBuffer(p.dispositivo, &bci, nullptr, &b.b) != VK_SUCCESS) return false;
    VkMemoryRequirements mr{};
    p.vkGetBufferMemoryRequirements(p.dispositivo, b.b, &mr);
    auto tipo = tipo_memoria(mp, mr.memoryTypeBits, req, pref);
    // The hook is asked once for each buffer that gets this far, up to four times a pass, so a
    // test can make a later allocation fail.
    if (!tipo || fallo_inyectado("memoria")) return false;
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The driver's size, which can be larger than the one requested because of alignment.
    mai.allocationSize = mr.size;
    mai.memoryTypeIndex = *tipo;
    if (p.vkAllocateMemory(p.dispositivo, &mai, nullptr, &b.m) != VK_SUCCESS) return false;
    return p.vkBindBufferMemory(p.dispositivo, b.b, b.m, 0) == VK_SUCCESS;
  };
  auto llenar = [&](Pase::Bufer& b, std::span<const std::byte> datos) -> bool {
    // Nothing to copy; the minimum-size buffer keeps undefined contents.
    if (datos.empty()) return true;
    void* m = nullptr;
    if (p.vkMapMemory(p.dispositivo, b.m, 0, VK_WHOLE_SIZE, 0, &m) != VK_SUCCESS) return false;
    std::memcpy(m, datos.data(), datos.size());
    p.vkUnmapMemory(p.dispositivo, b.m);
    return true;
  };
  // The chain stops at the first failure, and filling starts only when the four buffers exist. The
  // shader writes to dst, preferably in device memory, which the host may be unable to map; hence
  // the separate lectura, with cached memory preferred because the CPU reads it back.
  if (!crear_bufer(p.u, t.uniformes.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kHost, 0) ||
      !crear_bufer(p.src, t.entrada.size(), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kHost, 0) ||
      !crear_bufer(p.dst, t.bytes_salida, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0,
                   VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) ||
      !crear_bufer(p.lectura, t.bytes_salida, VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHost,
                   kHost | VK_MEMORY_PROPERTY_HOST_CACHED_BIT) ||
      !llenar(p.u, t.uniformes) || !llenar(p.src, t.entrada))
    return fallar(Desenlace::Fallo, "no se pudieron crear los búferes");

  VkShaderModuleCreateInfo smci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // In bytes, whereas pCode points to 32-bit words: a shader of 100 words gives 400.
  smci.codeSize = t.spirv.size_bytes();
  smci.pCode = t.spirv.data();
  if (p.vkCreateShaderModule(p.dispositivo, &smci, nullptr, &p.modulo) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "módulo de shader inválido");
  VkDescriptorSetLayoutBinding enlaces[3]{};
  // Indexed by binding number and used again for the descriptor writes; layout, writes and the
  // shader's own declarations have to agree.
  const VkDescriptorType tipos[3] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                     VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
  for (uint32_t i = 0; i < 3; ++i) {
    enlaces[i].binding = i;
    enlaces[i].descriptorType = tipos[i];
    enlaces[i].descriptorCount = 1;
    enlaces[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
  }
  VkDescriptorSetLayoutCreateInfo dlci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  dlci.bindingCount = 3;
  dlci.pBindings = enlaces;
  VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  if (p.vkCreateDescriptorSetLayout(p.dispositivo, &dlci, nullptr, &p.bgl) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "bgl");
  plci.setLayoutCount = 1;
  plci.pSetLayouts = &p.bgl;
  if (p.vkCreatePipelineLayout(p.dispositivo, &plci, nullptr, &p.pl) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "pl");
  VkComputePipelineCreateInfo cpci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  cpci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  cpci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  cpci.stage.module = p.modulo;
  cpci.stage.pName = "main";
  cpci.layout = p.pl;
  if (p.vkCreateComputePipelines(p.dispositivo, VK_NULL_HANDLE, 1, &cpci, nullptr, &p.pipe) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "pipeline");

  // Exactly what the single set consumes: one uniform and two storage descriptors. Another binding
  // needs its place here as well as in the layout.
  VkDescriptorPoolSize tamanos[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2}};
  VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  dpci.maxSets = 1;
  dpci.poolSizeCount = 2;
  dpci.pPoolSizes = tamanos;
  if (p.vkCreateDescriptorPool(p.dispositivo, &dpci, nullptr, &p.pool) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "descriptor pool");
  VkDescriptorSetAllocateInfo dsai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  dsai.descriptorPool = p.pool;
  dsai.descriptorSetCount = 1;
  dsai.pSetLayouts = &p.bgl;
  VkDescriptorSet bg = VK_NULL_HANDLE;
  if (p.vkAllocateDescriptorSets(p.dispositivo, &dsai, &bg) != VK_SUCCESS) return fallar(Desenlace::Fallo, "bg");
  // The whole buffer is bound, including the padding up to 16 bytes: with a 4-byte input, a shader
  // that asks for the length of its array sees 16 bytes' worth.
  VkDescriptorBufferInfo infos[3] = {{p.u.b, 0, VK_WHOLE_SIZE}, {p.src.b, 0, VK_WHOLE_SIZE}, {p.dst.b, 0, VK_WHOLE_SIZE}};
  VkWriteDescriptorSet escrituras[3]{};
  for (uint32_t i = 0; i < 3; ++i) {
    escrituras[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    escrituras[i].dstSet = bg;
    escrituras[i].dstBinding = i;
    escrituras[i].descriptorCount = 1;
    escrituras[i].descriptorType = tipos[i];
    escrituras[i].pBufferInfo = &infos[i];
  }
  // Has to come before the set is bound in the command buffer: updating it afterwards would
  // invalidate the recording.
  p.vkUpdateDescriptorSets(p.dispositivo, 3, escrituras, 0, nullptr);

  VkCommandPoolCreateInfo cpi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Command buffers can only be submitted to queues of their pool's family, so this must be the
  // family that cola came from.
  cpi.queueFamilyIndex = familia;
  if (p.vkCreateCommandPool(p.dispositivo, &cpi, nullptr, &p.cmdpool) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "command pool");
  VkCommandBufferAllocateInfo cbai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cbai.commandPool = p.cmdpool;
  cbai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  cbai.commandBufferCount = 1;
  VkCommandBuffer cb = VK_NULL_HANDLE;
  if (p.vkAllocateCommandBuffers(p.dispositivo, &cbai, &cb) != VK_SUCCESS) return fallar(Desenlace::Fallo, "cb");
  VkCommandBufferBeginInfo cbbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  cbbi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  p.vkBeginCommandBuffer(cb, &cbbi);
  p.vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, p.pipe);
  p.vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, p.pl, 0, 1, &bg, 0, nullptr);
  p.vkCmdDispatch(cb, t.grupos_x, t.grupos_y, 1);
  // WebGPU orders these by itself; Vulkan needs them spelled out, or the copy reads stale data.
  auto barrera = [&](VkBuffer b, VkAccessFlags antes, VkAccessFlags despues, VkPipelineStageFlags etapa_antes,
                     VkPipelineStageFlags etapa_despues) {
    VkBufferMemoryBarrier m{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    m.srcAccessMask = antes;
    m.dstAccessMask = despues;
    // Both uses happen on the same queue family, so no ownership is transferred.
    m.srcQueueFamilyIndex = m.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    m.buffer = b;
    m.size = VK_WHOLE_SIZE;
    p.vkCmdPipelineBarrier(cb, etapa_antes, etapa_despues, 0, 0, nullptr, 1, &m, 0, nullptr);
  };
  barrera(p.dst.b, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
          VK_PIPELINE_STAGE_TRANSFER_BIT);
  VkBufferCopy copia{0, 0, t.bytes_salida};
  // A copy region of size zero is invalid in Vulkan, so an empty output skips the command; the
  // barriers around it are still valid.
  if (t.bytes_salida) p.vkCmdCopyBuffer(cb, p.dst.b, p.lectura.b, 1, &copia);
  // The fence tells that the copy ended but does not by itself make the written bytes visible to
  // the CPU; this barrier does.
  barrera(p.lectura.b, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_PIPELINE_STAGE_HOST_BIT);
  if (p.vkEndCommandBuffer(cb) != VK_SUCCESS) return fallar(Desenlace::Fallo, "end");

  VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (p.vkCreateFence(p.dispositivo, &fci, nullptr, &p.valla) != VK_SUCCESS) return fallar(Desenlace::Fallo, "fence");
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &cb;
  // The hook is asked first, so an injected failure leaves nothing running on the GPU when ~Pase
  // destroys the objects.
  if (fallo_inyectado("envio") || p.vkQueueSubmit(p.cola, 1, &si, p.valla) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "vkQueueSubmit falló");
  // Waits without a time limit, so the caller is blocked for as long as the shader runs.
  if (p.vkWaitForFences(p.dispositivo, 1, &p.valla, VK_TRUE, UINT64_MAX) != VK_SUCCESS)
    return fallar(Desenlace::Fallo, "dispositivo perdido");

  // The pointer is kept in Pase rather than in a local, so the returns below, and an exception
  // from resize, still unmap the memory.
  if (fallo_inyectado("lectura") ||
      p.vkMapMemory(p.dispositivo, p.lectura.m, 0, VK_WHOLE_SIZE, 0, &p.mapeado) != VK_SUCCESS) {
    // After a failed map the pointer's value is not to be relied on; null keeps the destructor
    // from unmapping memory that was not mapped.
    p.mapeado = nullptr;
    return fallar(Desenlace::Fallo, "no se pudo leer el resultado");
  }
  VkMappedMemoryRange rango{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
  rango.memory = p.lectura.m;
  rango.size = VK_WHOLE_SIZE;
  p.vkInvalidateMappedMemoryRanges(p.dispositivo, 1, &rango);
  ResultadoComputo r;
  r.validado = p.mensajero != VK_NULL_HANDLE;
  // A validation message makes the result untrustworthy: nothing is copied then.
  if (mensajes_actuales() != mensajes_previos) return fallar(Desenlace::Fallo, "mensajes de validación");
  if (!t.destino.empty()) {
    // Checked before the copy, so a destination of the wrong size is left untouched. An empty
    // destino means "not given" and sends the bytes to salida.
    if (t.destino.size() != t.bytes_salida) return fallar(Desenlace::Fallo, "destino de otro tamaño");
    std::memcpy(t.destino.data(), p.mapeado, t.bytes_salida);
  } else {
    r.salida.resize(t.bytes_salida);
    std::memcpy(r.salida.data(), p.mapeado, t.bytes_salida);
  }
  r.desenlace = Desenlace::Hecho;
  return r;
}

}  // namespace

ResultadoComputo ejecutar_computo(const TrabajoComputo& t) {
  try {
    // By the time a handler runs, the Pase inside ejecutar has been destroyed, so running out of
    // memory, for instance, also releases the GPU objects.
    return ejecutar(t);
  } catch (const std::exception& e) {
    return fallar(Desenlace::Fallo, e.what());
  } catch (...) {
    return fallar(Desenlace::Fallo, "excepción");
  }
}

// An empty function removes the hook. It applies to the whole process, so a test has to clear it
// for later passes to run normally.
void fijar_fallo_computo(std::function<bool(const std::string&)> f) {
  std::lock_guard l(g_m);
  g_fallo = std::move(f);
}

// Relaxed order is enough: the number stands alone and no other data is read on the strength of
// it.
std::uint64_t instancias_creadas() { return g_instancias.load(std::memory_order_relaxed); }

std::vector<std::string> mensajes_validacion() {
  std::lock_guard l(g_m);
  std::vector<std::string> r;
  // The swap hands over the messages in order of arrival and leaves the shared list empty under a
  // single lock, so none is lost or returned twice.
  r.swap(g_mensajes);
  return r;
}

}  // namespace quill::plataforma::gpu
