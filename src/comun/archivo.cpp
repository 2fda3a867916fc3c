#include "comun/archivo.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_set>

#include "comun/texto.hpp"
#include "comun/textos.hpp"

namespace fs = std::filesystem;

namespace quill {

namespace {

std::mutex g_fallo_m;
FalloEscrituraInyectado g_fallo;

std::string texto_errno(int e) { return std::strerror(e); }

constexpr std::string_view kNoRegular = "no es un archivo regular";

constexpr std::string_view kPrefijoTemporal = ".quill-escritura-";
constexpr std::string_view kSufijoTemporal = ".parcial";
// A temporary this old belongs to no write still running, whatever its process id says
// (the id may have been reused since its writer died).
constexpr auto kEdadTemporalAbandonado = std::chrono::hours(1);

// Unique hidden name in the destination's folder: prefix, writer's pid, counter, seed, suffix.
fs::path nombre_temporal(const fs::path& destino) {
  static std::atomic<unsigned> contador{0};
  static const unsigned semilla = std::random_device{}();
  const std::string nombre = std::string(kPrefijoTemporal) + std::to_string(::getpid()) + "-" +
                             std::to_string(contador.fetch_add(1)) + "-" + std::to_string(semilla) +
                             std::string(kSufijoTemporal);
  return destino.parent_path() / nombre;
}

// The writer's process id in a temporary's name (0 when it cannot be read).
pid_t pid_de_temporal(std::string_view nombre) {
  nombre.remove_prefix(kPrefijoTemporal.size());
  long pid = 0;
  const auto [fin, ec] = std::from_chars(nombre.data(), nombre.data() + nombre.size(), pid);
  if (ec != std::errc() || fin == nombre.data() || *fin != '-' || pid <= 0) return 0;
  return static_cast<pid_t>(pid);
}

bool temporal_abandonado(const fs::path& ruta, pid_t pid) {
  if (pid == ::getpid()) return false;
  if (pid == 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return true;
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) return false;
  const auto edad = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
  return edad > kEdadTemporalAbandonado;
}

// Sweeps each folder once per run, on the first write into it.
void barrer_si_es_nueva(const fs::path& carpeta) {
  static std::mutex m;
  static std::unordered_set<std::string> barridas;
  {
    std::lock_guard l(m);
    if (!barridas.insert(carpeta.native()).second) return;
  }
  barrer_temporales(carpeta);
}

// The final file a write lands on: a symbolic link is followed to its target.
fs::path destino_real(const fs::path& destino) {
  std::error_code ec;
  fs::path actual = destino;
  for (int saltos = 0; saltos < 40 && fs::is_symlink(actual, ec); ++saltos) {
    fs::path objetivo = fs::read_symlink(actual, ec);
    if (ec) break;
    actual = objetivo.is_absolute() ? objetivo : actual.parent_path() / objetivo;
  }
  return actual;
}

}  // namespace

void fijar_fallo_escritura(FalloEscrituraInyectado f) {
  std::lock_guard l(g_fallo_m);
  g_fallo = std::move(f);
}

ArchivoLectura::ArchivoLectura(ArchivoLectura&& o) noexcept : fd_(o.fd_), tamano_(o.tamano_) { o.fd_ = -1; }

ArchivoLectura& ArchivoLectura::operator=(ArchivoLectura&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    tamano_ = o.tamano_;
    o.fd_ = -1;
  }
  return *this;
}

ArchivoLectura::~ArchivoLectura() {
  if (fd_ >= 0) ::close(fd_);
}

Resultado<std::size_t> ArchivoLectura::pread_en(std::uint64_t desde, char* destino, std::size_t n) const {
  std::size_t hecho = 0;
  while (hecho < n) {
    const ssize_t k = ::pread(fd_, destino + hecho, n - hecho, static_cast<off_t>(desde + hecho));
    if (k < 0) {
      if (errno == EINTR) continue;
      return error(texto_errno(errno));
    }
    if (k == 0) break;
    hecho += static_cast<std::size_t>(k);
  }
  return hecho;
}

Resultado<std::string> ArchivoLectura::pread_todo(std::uint64_t desde, std::size_t n) const {
  std::string b(n, '\0');
  auto k = pread_en(desde, b.data(), n);
  if (!k) return Error{k.error()};
  b.resize(*k);
  return b;
}

std::string ArchivoLectura::ruta_descriptor() const { return "/proc/self/fd/" + std::to_string(fd_); }

Resultado<ArchivoLectura> abrir_archivo_regular(const fs::path& ruta) {
  // O_NONBLOCK makes the open itself return at once for a pipe with no writer; a regular file
  // ignores the flag, and nothing else gets as far as a read.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error(texto_errno(errno));
  struct stat st {};
  int e = 0;
  if (::fstat(fd, &st) != 0)
    e = errno;
  else if (S_ISDIR(st.st_mode))
    e = EISDIR;
  if (e || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return error(e ? texto_errno(e) : std::string(kNoRegular));
  }
  return ArchivoLectura(fd, static_cast<std::uint64_t>(st.st_size));
}

Resultado<std::string> leer_archivo(const fs::path& ruta, std::uint64_t maximo) {
  auto a = abrir_archivo_regular(ruta);
  if (!a) return Error{a.error()};
  const auto excede = [&] {
    return error("el archivo " + ruta_a_texto(ruta) + " supera el tamaño máximo (" + std::to_string(maximo) +
                 " bytes)");
  };
  if (a->tamano() > maximo) return excede();
  auto datos = a->pread_todo(0, static_cast<std::size_t>(a->tamano()));
  if (!datos) return datos;
  // A file that grew since it was opened is read on, within the cap; one that shrank ends where
  // its bytes end.
  while (datos->size() >= a->tamano()) {
    char extra[65536];
    auto n = a->pread_en(datos->size(), extra, sizeof extra);
    if (!n) return Error{n.error()};
    if (*n == 0) break;
    if (datos->size() + *n > maximo) return excede();
    datos->append(extra, *n);
  }
  return datos;
}

namespace {

// Writes every byte of `bytes` to fd: 0, or the errno of the failed write.
int escribir_todo(int fd, std::string_view bytes) {
  std::size_t escritos = 0;
  while (escritos < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + escritos, bytes.size() - escritos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    escritos += static_cast<std::size_t>(n);
  }
  return 0;
}

// The atomic write with the temporary's contents given by `llenar` (0, or an errno).
Estado escribir_con(const fs::path& destino_pedido, const std::function<int(int)>& llenar,
                    const OpcionesEscritura& opciones) {
  auto fallo = [&](std::string razon) -> Estado {
    if (!opciones.encabezado) return error(std::move(razon));
    return error(std::string(textos_comun::kNoSePudoEscribir) + ruta_a_texto(destino_pedido.filename()) + ": " +
                 razon);
  };
  const fs::path destino = destino_real(destino_pedido);
  {
    std::lock_guard l(g_fallo_m);
    if (g_fallo) {
      std::string e = g_fallo(destino_pedido);
      if (!e.empty()) return fallo(std::move(e));
    }
  }
  struct stat previo {};
  const bool existia = ::stat(destino.c_str(), &previo) == 0;
  if (existia && S_ISDIR(previo.st_mode)) return fallo(texto_errno(EISDIR));
  // The rename needs only the folder's permission: a file the user made read-only must still
  // refuse the write, as an in-place write would.
  if (existia && ::faccessat(AT_FDCWD, destino.c_str(), W_OK, AT_EACCESS) != 0) return fallo(texto_errno(errno));
  barrer_si_es_nueva(destino.parent_path());

  const fs::path temporal = nombre_temporal(destino);
  const unsigned modo_inicial = existia ? 0600u : opciones.modo_nuevo.value_or(0666u);
  const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modo_inicial);
  if (fd < 0) return fallo(texto_errno(errno));
  auto fallar = [&](int e) -> Estado {
    ::close(fd);
    ::unlink(temporal.c_str());
    return fallo(texto_errno(e));
  };
  if (const int e = llenar(fd); e != 0) return fallar(e);
  // An existing file keeps its bits; a new one gets exactly the asked mode, whatever the umask.
  if (existia && ::fchmod(fd, previo.st_mode & 07777) != 0) return fallar(errno);
  if (!existia && opciones.modo_nuevo && ::fchmod(fd, *opciones.modo_nuevo & 07777) != 0) return fallar(errno);
  if (opciones.sincronizar && ::fsync(fd) != 0) return fallar(errno);
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(temporal.c_str());
    return fallo(texto_errno(e));
  }
  if (::rename(temporal.c_str(), destino.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporal.c_str());
    return fallo(texto_errno(e));
  }
  if (opciones.sincronizar) sincronizar_carpeta(destino.parent_path());
  return exito();
}

}  // namespace

Estado escribir_archivo_atomico(const fs::path& destino, std::string_view bytes, OpcionesEscritura opciones) {
  return escribir_con(destino, [bytes](int fd) { return escribir_todo(fd, bytes); }, opciones);
}

Estado copiar_archivo_atomico(const ArchivoLectura& origen, const fs::path& destino, OpcionesEscritura opciones) {
  return escribir_con(
      destino,
      [&origen](int fd) {
        constexpr std::size_t kPieza = 1 << 20;
        std::string buf(kPieza, '\0');
        for (std::uint64_t desde = 0;;) {
          auto n = origen.pread_en(desde, buf.data(), kPieza);
          if (!n) return EIO;
          if (*n == 0) return 0;
          if (const int e = escribir_todo(fd, std::string_view(buf.data(), *n)); e != 0) return e;
          desde += *n;
        }
      },
      opciones);
}

bool es_temporal_escritura(std::string_view nombre) {
  return nombre.size() > kPrefijoTemporal.size() + kSufijoTemporal.size() && nombre.starts_with(kPrefijoTemporal) &&
         nombre.ends_with(kSufijoTemporal);
}

void barrer_temporales(const fs::path& carpeta) {
  std::error_code ec;
  fs::directory_iterator it(carpeta.empty() ? fs::path(".") : carpeta, ec), fin;
  for (; !ec && it != fin; it.increment(ec)) {
    const std::string nombre = it->path().filename().native();
    if (!es_temporal_escritura(nombre)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (temporal_abandonado(it->path(), pid_de_temporal(nombre))) ::unlink(it->path().c_str());
  }
}

fs::path destino_de_escritura(const fs::path& destino) { return destino_real(destino); }

void sincronizar_carpeta(const fs::path& carpeta) {
  const fs::path c = carpeta.empty() ? fs::path(".") : carpeta;
  const int fd = ::open(c.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace quill
