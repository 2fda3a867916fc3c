#include "estomago/lectura_foto.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "comun/archivo.hpp"

namespace quill::estomago {

namespace {

// Below this a plain buffer is as fast as a mapping.
constexpr std::size_t kMinBytesMapa = 4u << 20;
// Each reader thread takes at least this much, and there are at most kMaxLectores.
constexpr std::size_t kBytesPorLector = 4u << 20;
constexpr std::size_t kMaxLectores = 8;
constexpr std::size_t kPaginaGrande = 2u << 20;

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads [desde, desde + n) of the file into `destino`; the bytes read (short at end of file).
// `error` gets errno on failure.
std::size_t leer_tramo(int fd, char* destino, std::size_t desde, std::size_t n, int& error) {
  std::size_t hecho = 0;
  while (hecho < n) {
    const ssize_t k = ::pread(fd, destino + hecho, n - hecho, static_cast<off_t>(desde + hecho));
    if (k < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return hecho;
    }
    if (k == 0) break;
    hecho += static_cast<std::size_t>(k);
  }
  return hecho;
}

}  // namespace

BytesArchivo::BytesArchivo(BytesArchivo&& o) noexcept
    : mapa_(o.mapa_), reservado_(o.reservado_), tamano_(o.tamano_), copia_(std::move(o.copia_)) {
  o.mapa_ = nullptr;
  o.reservado_ = o.tamano_ = 0;
}

BytesArchivo& BytesArchivo::operator=(BytesArchivo&& o) noexcept {
  if (this != &o) {
    liberar();
    mapa_ = o.mapa_;
    reservado_ = o.reservado_;
    tamano_ = o.tamano_;
    copia_ = std::move(o.copia_);
    o.mapa_ = nullptr;
    o.reservado_ = o.tamano_ = 0;
  }
  return *this;
}

BytesArchivo::~BytesArchivo() { liberar(); }

void BytesArchivo::liberar() {
  if (mapa_) ::munmap(mapa_, reservado_);
  mapa_ = nullptr;
  reservado_ = tamano_ = 0;
}

Resultado<BytesArchivo> leer_foto(const std::filesystem::path& ruta, std::uint64_t maximo) {
  Descriptor d;
  d.fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (d.fd < 0) return error(std::strerror(errno));
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return error(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return error(std::strerror(EISDIR));
  const auto tamano = static_cast<std::uint64_t>(st.st_size);
  BytesArchivo b;
  if (!S_ISREG(st.st_mode) || tamano < kMinBytesMapa) {
    auto r = leer_archivo(ruta, maximo);
    if (!r) return Error{r.error()};
    b.copia_ = std::move(*r);
    return b;
  }
  if (tamano > maximo)
    return error("el archivo supera el tamaño máximo (" + std::to_string(maximo) + " bytes)");

  const std::size_t n = static_cast<std::size_t>(tamano);
  const std::size_t reservado = (n + kPaginaGrande - 1) / kPaginaGrande * kPaginaGrande;
  void* mapa = ::mmap(nullptr, reservado, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapa == MAP_FAILED) return error(std::strerror(errno));
  ::madvise(mapa, reservado, MADV_HUGEPAGE);  // a hint; ignored where unsupported
  b.mapa_ = mapa;
  b.reservado_ = reservado;

  const std::size_t lectores = std::clamp<std::size_t>(n / kBytesPorLector, 1, kMaxLectores);
  const std::size_t trozo = (n / lectores + kPaginaGrande - 1) / kPaginaGrande * kPaginaGrande;
  std::vector<std::size_t> leidos(lectores, 0);
  std::vector<int> errores(lectores, 0);
  char* destino = static_cast<char*>(mapa);
  const auto leer = [&](std::size_t i) {
    const std::size_t desde = std::min(n, i * trozo), hasta = std::min(n, desde + trozo);
    leidos[i] = leer_tramo(d.fd, destino + desde, desde, hasta - desde, errores[i]);
  };
  std::vector<std::thread> hilos;
  for (std::size_t i = 1; i < lectores; ++i) {
    try {
      hilos.emplace_back(leer, i);
    } catch (const std::system_error&) {
      leer(i);  // no thread to spare: read it here
    }
  }
  leer(0);
  for (auto& h : hilos) h.join();
  // The bytes end at the first chunk that came back short (the file shrank meanwhile).
  std::size_t total = 0;
  for (std::size_t i = 0; i < lectores; ++i) {
    if (errores[i]) return error(std::strerror(errores[i]));
    total = std::min(n, i * trozo) + leidos[i];
    if (leidos[i] < std::min(n, (i + 1) * trozo) - std::min(n, i * trozo)) break;
  }
  b.tamano_ = total;
  return b;
}

}  // namespace quill::estomago
