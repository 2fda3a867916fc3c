/*
 * Starts background threads that run detached under a short name, and counts the processors the
 * scheduler may give the program. A new thread names itself before it runs its body, so the
 * starter keeps no handle and has nothing to join.
 */
#include "comun/hilos.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace quill {

void nombrar_hilo_actual(const std::string& nombre) {
  // Linux allows 15 bytes plus the terminator.
  const std::string corto = nombre.substr(0, 15);
  (void)pthread_setname_np(pthread_self(), corto.c_str());
}

bool lanzar_hilo(const std::string& nombre, std::function<void()> cuerpo) {
  try {
    std::thread t([nombre, cuerpo = std::move(cuerpo)]() noexcept {
      nombrar_hilo_actual(nombre);
      try {
        cuerpo();
      } catch (...) {
        // A background thread never ends the process.
      }
    });
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

std::size_t procesadores_disponibles() {
  cpu_set_t mascara;
  CPU_ZERO(&mascara);
  if (::sched_getaffinity(0, sizeof mascara, &mascara) == 0) {
    const int n = CPU_COUNT(&mascara);
    if (n > 0) return std::size_t(n);
  }
  // Reached when the mask cannot be read, for instance where the kernel's mask is wider than
  // cpu_set_t.
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? std::size_t(n) : 1;
}

}  // namespace quill
