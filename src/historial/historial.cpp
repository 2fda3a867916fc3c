#include "historial/historial.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "comun/archivo.hpp"
#include "plataforma/carpetas.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::historial {

namespace {

constexpr std::array<std::string_view, 4> kCampos = {"ruta", "actualizado_seg", "estado", "versiones"};

// Read-modify-write of the history file by overlapping connection threads.
std::mutex g_historial_m;

struct ProfundidadExcedida {};
struct CampoRepetido {};

std::string dump(const Valor& v) { return v.dump(-1, ' ', false, Valor::error_handler_t::replace); }

Resultado<EntradaHistorialEdicion> entrada_desde(Valor& v) {
  Valor* campos[4] = {nullptr, nullptr, nullptr, nullptr};
  if (v.is_object()) {
    for (std::size_t i = 0; i < kCampos.size(); ++i) {
      auto it = v.find(kCampos[i]);
      if (it == v.end()) return error("missing field `" + std::string(kCampos[i]) + "`");
      campos[i] = &*it;
    }
  } else if (v.is_array()) {
    if (v.size() != kCampos.size())
      return error("invalid length " + std::to_string(v.size()) + ", expected struct EntradaHistorialEdicion");
    for (std::size_t i = 0; i < kCampos.size(); ++i) campos[i] = &v[i];
  } else {
    return error("invalid type, expected struct EntradaHistorialEdicion");
  }
  if (!campos[0]->is_string()) return error("invalid type for `ruta`, expected a string");
  if (!campos[1]->is_number_unsigned() &&
      !(campos[1]->is_number_integer() && campos[1]->get<std::int64_t>() >= 0))
    return error("invalid type for `actualizado_seg`, expected u64");
  EntradaHistorialEdicion e;
  e.ruta = campos[0]->get<std::string>();
  e.actualizado_seg = campos[1]->get<std::uint64_t>();
  e.estado = std::move(*campos[2]);
  e.versiones = std::move(*campos[3]);
  return e;
}

std::uint64_t ahora_seg() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Moves an unreadable history file to a fresh name beside it, never over another file.
Estado apartar(const fs::path& archivo) {
  const std::string base = archivo.native() + ".ilegible-" + std::to_string(ahora_seg());
  for (int n = 0; n < 1000; ++n) {
    const std::string destino = n == 0 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, archivo.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0)
      return exito();
    if (errno != EEXIST) return error(std::strerror(errno));
  }
  return error(std::strerror(EEXIST));
}

// Writes the map, setting an unreadable file aside first so its entries are not lost.
Estado escribir(const fs::path& archivo, const LecturaHistorial& l) {
  if (l.ilegible) {
    if (Estado a = apartar(archivo); !a) return a;
  }
  return escribir_archivo_atomico(archivo, historial_a_json(l.mapa));
}

}  // namespace

fs::path ruta_historial() { return plataforma::carpeta_quillmere() / kNombreArchivoHistorial; }

Resultado<MapaHistorial> historial_desde_json(std::string_view texto) {
  if (texto.size() >= 3 && std::memcmp(texto.data(), "\xEF\xBB\xBF", 3) == 0)
    return error("byte-order mark at line 1 column 1");
  if (texto.find('\0') != std::string_view::npos) return error("NUL byte in the document");
  // Per entry object: which of the four fields were seen (a repeat is an error).
  unsigned vistos = 0;
  auto cb = [&vistos](int profundidad, Valor::parse_event_t ev, Valor& v) {
    using E = Valor::parse_event_t;
    if ((ev == E::object_start || ev == E::array_start) && profundidad >= kProfundidadHistorial)
      throw ProfundidadExcedida{};
    if (ev == E::object_start && profundidad == 1) vistos = 0;
    if (ev == E::key && profundidad == 2) {
      const std::string& k = v.get_ref<const std::string&>();
      for (std::size_t i = 0; i < kCampos.size(); ++i) {
        if (k != kCampos[i]) continue;
        if (vistos & (1u << i)) throw CampoRepetido{};
        vistos |= 1u << i;
      }
    }
    return true;
  };
  Valor raiz;
  try {
    raiz = Valor::parse(texto.begin(), texto.end(), cb, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const ProfundidadExcedida&) {
    return error("recursion limit exceeded");
  } catch (const CampoRepetido&) {
    return error("duplicate field in an entry");
  } catch (const Valor::exception& e) {
    return error(e.what());
  }
  if (!raiz.is_object()) return error("invalid type, expected a map");
  MapaHistorial mapa;
  for (auto it = raiz.begin(); it != raiz.end(); ++it) {
    auto e = entrada_desde(it.value());
    if (!e) return Error{e.error() + " in `" + it.key() + "`"};
    mapa.insert_or_assign(it.key(), std::move(*e));
  }
  return mapa;
}

LecturaHistorial leer_archivo_historial(const fs::path& archivo) {
  LecturaHistorial l;
  struct stat st {};
  if (::stat(archivo.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return l;
  auto bytes = leer_archivo(archivo, kMaxBytesHistorial);
  if (!bytes) {
    l.ilegible = true;
    return l;
  }
  auto mapa = historial_desde_json(*bytes);
  if (!mapa) {
    l.ilegible = true;
    return l;
  }
  l.mapa = std::move(*mapa);
  return l;
}

std::string historial_a_json(const MapaHistorial& mapa) {
  std::string s;
  s += '{';
  bool primero = true;
  for (const auto& [clave, e] : mapa) {
    if (!primero) s += ',';
    primero = false;
    s += dump(Valor(clave));
    s += ":{\"ruta\":";
    s += dump(Valor(e.ruta));
    s += ",\"actualizado_seg\":";
    s += std::to_string(e.actualizado_seg);
    s += ",\"estado\":";
    s += dump(e.estado);
    s += ",\"versiones\":";
    s += dump(e.versiones);
    s += '}';
  }
  s += '}';
  return s;
}

Estado historial_guardar(const fs::path& archivo, const std::string& ruta, Valor estado, Valor versiones) {
  if (ruta.empty()) return exito();
  std::lock_guard l(g_historial_m);
  LecturaHistorial h = leer_archivo_historial(archivo);
  EntradaHistorialEdicion e{ruta, ahora_seg(), std::move(estado), std::move(versiones)};
  h.mapa.insert_or_assign(ruta, std::move(e));
  return escribir(archivo, h);
}

std::optional<EntradaHistorialEdicion> historial_cargar(const fs::path& archivo, const std::string& ruta) {
  if (ruta.empty()) return std::nullopt;
  std::lock_guard l(g_historial_m);
  LecturaHistorial h = leer_archivo_historial(archivo);
  auto it = h.mapa.find(ruta);
  if (it == h.mapa.end()) return std::nullopt;
  return std::move(it->second);
}

bool historial_borrar(const fs::path& archivo, const std::string& ruta, bool borrar_qmv) {
  bool borrado = false;
  {
    std::lock_guard l(g_historial_m);
    LecturaHistorial h = leer_archivo_historial(archivo);
    borrado = h.mapa.erase(ruta) > 0;
    (void)escribir(archivo, h);
  }
  if (borrar_qmv && !ruta.empty()) {
    const fs::path sidecar = recetas::ruta_sidecar(fs::path(ruta));
    struct stat st {};
    if (::lstat(sidecar.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) (void)::unlink(sidecar.c_str());
  }
  return borrado;
}

}  // namespace quill::historial
