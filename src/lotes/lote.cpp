#include "lotes/lote.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "comun/archivo.hpp"
#include "comun/texto.hpp"
#include "lotes/iso_foto.hpp"
#include "lotes/mezcla.hpp"
#include "lotes/textos.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::lotes {

namespace {

constexpr std::array<std::string_view, 14> kTiposLote = {"dng", "nef", "cr2", "cr3", "arw", "raf", "orf",
                                                         "rw2", "jpg", "jpeg", "png", "tif", "tiff", "webp"};

struct HashRuta {
  std::size_t operator()(const fs::path& p) const { return fs::hash_value(p); }
};

constexpr OpcionesEscritura kSinSincronizar{.sincronizar = false};

// Folders whose renames are flushed once at the end.
class CarpetasTocadas {
 public:
  void anotar(const fs::path& archivo) { carpetas_.insert(archivo.parent_path()); }
  ~CarpetasTocadas() {
    for (const auto& c : carpetas_) sincronizar_carpeta(c);
  }

 private:
  std::unordered_set<fs::path, HashRuta> carpetas_;
};

// Removes a sidecar the batch created: where the write landed, so a link the user put in the
// sidecar's place stays and the file made at its target goes. Nothing there counts as done; a
// folder is never removed (unlink refuses it).
Estado borrar_creado(const fs::path& sidecar) {
  const fs::path creado = destino_de_escritura(sidecar);
  if (::unlink(creado.c_str()) == 0 || errno == ENOENT) return exito();
  return error(std::strerror(errno));
}

Estado restaurar(const EntradaLote& e, CarpetasTocadas& tocadas) {
  tocadas.anotar(e.sidecar);
  if (e.previo) return escribir_archivo_atomico(e.sidecar, *e.previo, kSinSincronizar);
  return borrar_creado(e.sidecar);
}

// One file under two spellings (a/./b, a link) is one entry of the record.
fs::path clave_de(const fs::path& sidecar) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(sidecar, ec);
  return ec ? sidecar.lexically_normal() : c;
}

struct EstadoLote {
  RegistroLote registro;
  std::vector<bool> escrito;  // per entry: this batch replaced the sidecar
  std::unordered_map<fs::path, std::size_t, HashRuta> indice;
};

// Puts back what the batch wrote; returns the entries whose put-back failed. The sidecar whose
// write failed is not among them unless the batch had already written it (a photo named twice):
// the atomic writer left it as it was, and rewriting it would only fail again.
std::vector<EntradaLote> revertir(const EstadoLote& lote, CarpetasTocadas& tocadas) {
  std::vector<EntradaLote> pendientes;
  for (std::size_t i = 0; i < lote.registro.entradas.size(); ++i) {
    const EntradaLote& e = lote.registro.entradas[i];
    if (lote.escrito[i] && !restaurar(e, tocadas)) pendientes.push_back(e);
  }
  return pendientes;
}

Resultado<std::size_t> aplicar(RanuraUltimoLote& ranura, const std::vector<fs::path>& fotos,
                               const estilos::EstiloRevelado& estilo, float intensidad, EstadoLote& lote,
                               CarpetasTocadas& tocadas) {
  lote.registro.entradas.reserve(fotos.size());
  lote.escrito.reserve(fotos.size());
  lote.indice.reserve(fotos.size());
  std::string bufer;
  std::size_t cuenta = 0;
  for (const fs::path& foto : fotos) {
    const fs::path sidecar = recetas::ruta_sidecar(foto);
    recetas::LecturaSidecar previo = recetas::leer_sidecar(sidecar);
    // A file we cannot read would be recorded as "none", which the undo deletes.
    if (previo.estado == recetas::EstadoSidecar::Ilegible) continue;

    auto [it, nuevo] = lote.indice.try_emplace(clave_de(sidecar), lote.registro.entradas.size());
    if (nuevo) {
      // The first occurrence's content is the one from before the batch.
      lote.registro.entradas.push_back({sidecar, std::move(previo.bytes)});
      lote.escrito.push_back(false);
    }
    const std::size_t i = it->second;

    // A recipe holding an out-of-range number (read as infinite) could never be written
    // back: it counts as broken, like a sidecar that does not parse.
    const bool usable = previo.receta && recetas::receta_finita(*previo.receta);
    const recetas::RecetaRevelado base = usable ? *previo.receta : recetas::receta_por_defecto();
    std::optional<std::uint32_t> iso;
    if (estilo.adaptacion_iso_parametrica) iso = iso_de_foto(foto, bufer);
    const recetas::RecetaRevelado nueva = mezclar_estilo(base, estilo, intensidad, iso);

    tocadas.anotar(sidecar);
    if (Estado w = recetas::escribir_sidecar(sidecar, nueva, kSinSincronizar); !w) {
      // Only what could not be put back replaces the stored batch, so that undo can still reach
      // it; otherwise the batch before this one stays the one to undo.
      if (auto pendientes = revertir(lote, tocadas); !pendientes.empty())
        ranura.lote = RegistroLote{std::move(pendientes)};
      return Error{w.error()};
    }
    lote.escrito[i] = true;
    ++cuenta;
  }
  ranura.lote = std::move(lote.registro);
  return cuenta;
}

}  // namespace

Resultado<CerrojoLote> CerrojoLote::tomar(RanuraUltimoLote& ranura) {
  std::unique_lock l(ranura.m);
  if (ranura.roto) return error(std::string(textos::kBloqueoLote));
  return CerrojoLote(ranura, std::move(l));
}

bool es_foto_de_lote(const fs::path& nombre) {
  const std::string n = nombre.filename().native();
  const std::size_t p = n.rfind('.');
  if (p == std::string::npos || p == 0) return false;
  const std::string_view ext = std::string_view(n).substr(p + 1);
  if (!es_utf8_valido(ext)) return false;
  return std::any_of(kTiposLote.begin(), kTiposLote.end(),
                     [&](std::string_view t) { return igual_sin_mayusculas_ascii(ext, t); });
}

Resultado<std::size_t> aplicar_rutas_en_lote(CerrojoLote cerrojo, const std::vector<fs::path>& fotos,
                                             const estilos::EstiloRevelado& estilo, float intensidad) {
  RanuraUltimoLote& ranura = cerrojo.ranura();
  EstadoLote lote;
  try {
    CarpetasTocadas tocadas;
    return aplicar(ranura, fotos, estilo, intensidad, lote, tocadas);
  } catch (...) {
    // An abnormal end: the lock stays broken for the rest of the run; put back what we can.
    ranura.roto = true;
    try {
      CarpetasTocadas tocadas;
      (void)revertir(lote, tocadas);
    } catch (...) {
    }
    return error(std::string(textos::kBloqueoLote));
  }
}

Resultado<std::size_t> aplicar_carpeta_en_lote(CerrojoLote cerrojo, const fs::path& carpeta,
                                               const estilos::EstiloRevelado& estilo) {
  std::vector<fs::path> fotos;
  try {
    std::error_code ec;
    fs::directory_iterator it(carpeta, ec), fin;
    if (ec) return error(std::string(textos::kErrorLeyendoCarpeta) + ec.message());
    for (; it != fin; it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      if (!es_foto_de_lote(p)) continue;
      std::error_code ec_estado;
      if (!fs::is_regular_file(fs::status(p, ec_estado)) || ec_estado) continue;  // links followed
      fotos.push_back(p);
    }
  } catch (...) {
    cerrojo.ranura().roto = true;
    return error(std::string(textos::kBloqueoLote));
  }
  return aplicar_rutas_en_lote(std::move(cerrojo), fotos, estilo, 1.0f);
}

Resultado<std::size_t> deshacer_lote(CerrojoLote cerrojo) {
  RanuraUltimoLote& ranura = cerrojo.ranura();
  std::optional<RegistroLote> registro = std::exchange(ranura.lote, std::nullopt);
  if (!registro) return std::size_t{0};
  std::vector<EntradaLote>& entradas = registro->entradas;
  std::size_t i = 0;
  // What is not yet put back goes back into the slot.
  auto conservar_desde = [&](std::size_t desde) {
    RegistroLote resto;
    resto.entradas.assign(std::make_move_iterator(entradas.begin() + static_cast<std::ptrdiff_t>(desde)),
                          std::make_move_iterator(entradas.end()));
    ranura.lote = std::move(resto);
  };
  try {
    CarpetasTocadas tocadas;
    for (; i < entradas.size(); ++i) {
      if (Estado r = restaurar(entradas[i], tocadas); !r) {
        conservar_desde(i);
        return Error{r.error()};
      }
    }
  } catch (...) {
    ranura.roto = true;
    try {
      conservar_desde(i);
    } catch (...) {
    }
    return error(std::string(textos::kBloqueoLote));
  }
  return entradas.size();
}

}  // namespace quill::lotes
