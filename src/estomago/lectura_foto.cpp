/*
 * Loads a photo file by one of two routes: small files go into a string, larger ones into an
 * anonymous mapping filled by several threads. The resulting object owns whichever was used, and
 * its view picks the mapping if there is one. Readers share the open file and write to separate
 * ranges, and their results are looked at only after all have been joined.
 */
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

}  // namespace

// The source must give up its mapping, or both destructors would unmap the same memory.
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
  // Unmaps the reserved length, not the file's: tamano_ can be smaller, and is still 0 when a read
  // has failed.
  if (mapa_) ::munmap(mapa_, reservado_);
  mapa_ = nullptr;
  reservado_ = tamano_ = 0;
}

Resultado<BytesArchivo> leer_foto(const std::filesystem::path& ruta, std::uint64_t maximo) {
  auto archivo = abrir_archivo_regular(ruta);
  if (!archivo) return Error{archivo.error()};
  const std::uint64_t tamano = archivo->tamano();
  BytesArchivo b;
  if (tamano < kMinBytesMapa) {
    auto r = leer_archivo(ruta, maximo);
    if (!r) return Error{r.error()};
    b.copia_ = std::move(*r);
    return b;
  }
  if (tamano > maximo)
    return error("el archivo supera el tamaño máximo (" + std::to_string(maximo) + " bytes)");

  const std::size_t n = static_cast<std::size_t>(tamano);
  // Rounded up to whole 2 MiB pages: a 25 MiB file reserves 26 MiB.
  const std::size_t reservado = (n + kPaginaGrande - 1) / kPaginaGrande * kPaginaGrande;
  void* mapa = ::mmap(nullptr, reservado, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapa == MAP_FAILED) return error(std::strerror(errno));
  ::madvise(mapa, reservado, MADV_HUGEPAGE);  // a hint; ignored where unsupported
  // Owned from here on, so an error return below unmaps it through the destructor.
  b.mapa_ = mapa;
  b.reservado_ = reservado;

  // 5 MiB gives one reader, 25 MiB gives six, and 100 MiB would give 25 but is held to eight.
  const std::size_t lectores = std::clamp<std::size_t>(n / kBytesPorLector, 1, kMaxLectores);
  const std::size_t trozo = (n / lectores + kPaginaGrande - 1) / kPaginaGrande * kPaginaGrande;
  // One slot per reader, so the threads need no lock.
  std::vector<std::size_t> leidos(lectores, 0);
  std::vector<std::string> errores(lectores);
  char* destino = static_cast<char*>(mapa);
  const auto leer = [&](std::size_t i) {
    // Clamped to n, so a reader whose chunk starts past the end gets an empty range.
    const std::size_t desde = std::min(n, i * trozo), hasta = std::min(n, desde + trozo);
    auto k = archivo->pread_en(desde, destino + desde, hasta - desde);
    if (k)
      leidos[i] = *k;
    else
      errores[i] = k.error();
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
  // The readers hold references to these locals, so they must finish before the results are read
  // or the function returns.
  for (auto& h : hilos) h.join();
  // The bytes end at the first chunk that came back short (the file shrank meanwhile).
  std::size_t total = 0;
  for (std::size_t i = 0; i < lectores; ++i) {
    // Checked in file order: an error after the first short chunk is never reported, since the
    // loop has already stopped.
    if (!errores[i].empty()) return error(errores[i]);
    total = std::min(n, i * trozo) + leidos[i];
    if (leidos[i] < std::min(n, (i + 1) * trozo) - std::min(n, i * trozo)) break;
  }
  b.tamano_ = total;
  return b;
}

}  // namespace quill::estomago
