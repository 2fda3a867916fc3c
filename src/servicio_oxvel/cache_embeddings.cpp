#include "servicio_oxvel/cache_embeddings.hpp"

#include <atomic>
#include <charconv>
#include <mutex>

#include "comun/archivo.hpp"
#include "comun/json.hpp"
#include "comun/numeros.hpp"
#include "comun/paralelo.hpp"
#include "comun/registro_json.hpp"
#include "comun/reloj.hpp"
#include "comun/texto.hpp"
#include "plataforma/archivos.hpp"

namespace fs = std::filesystem;

namespace quill::oxvel {

namespace {

// Vectors parsed per piece of work: a few hundred KiB of text.
constexpr std::size_t kEntradasPorPieza = 64;

// One writer at a time in this process: searches and re-keys read, merge and write whole.
std::mutex g_escritura;

// A strict JSON reader for exactly this shape, over the bytes as they stand.
class Lector {
 public:
  explicit Lector(std::string_view t) : t_(t) {}

  // Names and the extent of each vector in one pass, then the numbers of every vector on the
  // shared workers (the bulk of the work), then the map in file order, so a repeated name
  // keeps its later value.
  std::optional<CacheEmbeddings> leer() {
    struct Entrada {
      std::string nombre;
      std::size_t desde = 0, hasta = 0;  // "[" … "]" inclusive
    };
    std::vector<Entrada> entradas;
    blancos();
    if (!tomar('{')) return std::nullopt;
    blancos();
    if (!tomar('}')) {
      for (;;) {
        Entrada e;
        if (!texto(e.nombre)) return std::nullopt;
        blancos();
        if (!tomar(':')) return std::nullopt;
        blancos();
        if (i_ >= t_.size() || t_[i_] != '[') return std::nullopt;
        // A vector holds numbers only, so its first ']' ends it; anything else in it fails below.
        const std::size_t fin = t_.find(']', i_);
        if (fin == std::string_view::npos) return std::nullopt;
        e.desde = i_;
        e.hasta = fin;
        i_ = fin + 1;
        entradas.push_back(std::move(e));
        blancos();
        if (tomar(',')) {
          blancos();
          continue;
        }
        if (tomar('}')) break;
        return std::nullopt;
      }
    }
    blancos();
    if (i_ != t_.size()) return std::nullopt;

    std::vector<std::vector<float>> vectores(entradas.size());
    std::atomic<bool> bien{true};
    en_paralelo(entradas.size(), kEntradasPorPieza, [&](std::size_t a, std::size_t b) {
      for (std::size_t k = a; k < b && bien.load(std::memory_order_relaxed); ++k) {
        Lector l(t_.substr(entradas[k].desde, entradas[k].hasta - entradas[k].desde + 1));
        if (!l.vector(vectores[k]) || l.i_ != l.t_.size()) bien.store(false, std::memory_order_relaxed);
      }
    });
    if (!bien) return std::nullopt;
    CacheEmbeddings c;
    c.reserve(entradas.size());
    for (std::size_t k = 0; k < entradas.size(); ++k) c.insert_or_assign(std::move(entradas[k].nombre), std::move(vectores[k]));
    return c;
  }

 private:
  bool tomar(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void blancos() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  bool cuatro_hex(unsigned& u) {
    if (t_.size() - i_ < 4) return false;
    u = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = valor_hex(static_cast<unsigned char>(t_[i_++]));
      if (h < 0) return false;
      u = u * 16 + static_cast<unsigned>(h);
    }
    return true;
  }
  bool texto(std::string& out) {
    if (!tomar('"')) return false;
    for (;;) {
      const std::size_t ini = i_;
      while (i_ < t_.size() && t_[i_] != '"' && t_[i_] != '\\' && static_cast<unsigned char>(t_[i_]) >= 0x20) ++i_;
      const std::string_view llano = t_.substr(ini, i_ - ini);
      if (!es_utf8_valido(llano)) return false;
      out.append(llano);
      if (i_ >= t_.size()) return false;
      const char c = t_[i_++];
      if (c == '"') return true;
      if (c != '\\' || i_ >= t_.size()) return false;  // a control character, or a lone '\'
      const char e = t_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned u = 0;
          if (!cuatro_hex(u)) return false;
          if (u >= 0xDC00 && u <= 0xDFFF) return false;
          if (u >= 0xD800 && u <= 0xDBFF) {
            unsigned bajo = 0;
            if (!tomar('\\') || !tomar('u') || !cuatro_hex(bajo) || bajo < 0xDC00 || bajo > 0xDFFF) return false;
            anadir_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (bajo - 0xDC00));
          } else {
            anadir_utf8(out, u);
          }
          break;
        }
        default: return false;
      }
    }
  }
  static bool digito(char c) { return c >= '0' && c <= '9'; }
  // JSON's number grammar, then the nearest double, then a float within range.
  bool numero(float& x) {
    const std::size_t ini = i_;
    tomar('-');
    if (tomar('0')) {
    } else if (i_ < t_.size() && digito(t_[i_])) {
      while (i_ < t_.size() && digito(t_[i_])) ++i_;
    } else {
      return false;
    }
    if (tomar('.')) {
      if (i_ >= t_.size() || !digito(t_[i_])) return false;
      while (i_ < t_.size() && digito(t_[i_])) ++i_;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (!tomar('+')) tomar('-');
      if (i_ >= t_.size() || !digito(t_[i_])) return false;
      while (i_ < t_.size() && digito(t_[i_])) ++i_;
    }
    double d = 0;
    const auto [fin, ec] = std::from_chars(t_.data() + ini, t_.data() + i_, d);
    if (fin != t_.data() + i_) return false;
    if (ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is beyond the float range either way.
      if (std::string_view(t_.data() + ini, i_ - ini).find_first_of("eE") == std::string_view::npos) return false;
      const std::size_t e = t_.find_first_of("eE", ini);
      if (t_[e + 1] != '-') return false;
      d = 0;
    } else if (ec != std::errc{}) {
      return false;
    }
    const auto f = f32_comprobado(d);
    if (!f) return false;
    x = *f;
    return true;
  }
  bool vector(std::vector<float>& v) {
    if (!tomar('[')) return false;
    blancos();
    if (tomar(']')) return true;
    for (;;) {
      float x = 0;
      if (!numero(x)) return false;
      v.push_back(x);
      blancos();
      if (tomar(',')) {
        blancos();
        continue;
      }
      return tomar(']');
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

enum class Lectura { falta, ilegible, danada, bien };

// The file as it is now; the cache is filled only when it reads as `bien`.
Lectura leer_sin_cerrojo(const fs::path& raiz, CacheEmbeddings& c) {
  const fs::path p = ruta_cache(raiz);
  auto bytes = leer_archivo(p, kMaxBytesCache);
  if (!bytes) return plataforma::existe_entrada(p) ? Lectura::ilegible : Lectura::falta;
  auto leida = leer_cache_texto(*bytes);
  if (!leida) return Lectura::danada;
  c = std::move(*leida);
  return Lectura::bien;
}

// Sets a file that does not parse aside; false when it could not be (then it is not replaced).
bool apartar_danada(const fs::path& raiz) {
  const fs::path archivo = ruta_cache(raiz);
  const std::string base = archivo.string() + ".danado-" + std::to_string(segundos_desde_1970());
  return static_cast<bool>(plataforma::apartar_archivo(archivo, base));
}

void escribir(const fs::path& raiz, const CacheEmbeddings& c) {
  OpcionesEscritura o;
  o.sincronizar = false;
  (void)escribir_archivo_atomico(ruta_cache(raiz), cache_a_texto(c), o);
}

}  // namespace

fs::path ruta_cache(const fs::path& raiz) { return raiz / kNombreCache; }

std::optional<CacheEmbeddings> leer_cache_texto(std::string_view texto) { return Lector(texto).leer(); }

std::string cache_a_texto(const CacheEmbeddings& cache) {
  std::string out;
  std::size_t n = 2;
  for (const auto& [ruta, v] : cache) n += ruta.size() + 4 + v.size() * 12;
  out.reserve(n);
  out += '{';
  bool primero = true;
  for (const auto& [ruta, v] : cache) {
    if (!primero) out += ',';
    primero = false;
    out += serializar_compacto(Valor(ruta));
    out += ":[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      out += registro::decimal_f32(v[i]);
    }
    out += ']';
  }
  out += '}';
  return out;
}

CacheCargada cargar_cache(const fs::path& raiz) {
  CacheCargada r;
  r.danada = leer_sin_cerrojo(raiz, r.cache) == Lectura::danada;
  return r;
}

void guardar_en_cache(const fs::path& raiz, const CacheEmbeddings& nuevas) {
  if (nuevas.empty()) return;
  std::lock_guard l(g_escritura);
  CacheEmbeddings total;
  switch (leer_sin_cerrojo(raiz, total)) {
    case Lectura::ilegible: return;  // a file we cannot read is never replaced
    case Lectura::danada:
      if (!apartar_danada(raiz)) return;
      break;
    case Lectura::falta:
    case Lectura::bien: break;
  }
  for (const auto& [ruta, v] : nuevas) total.insert_or_assign(ruta, v);
  escribir(raiz, total);
}

void reclavar_cache(const fs::path& raiz, const std::vector<std::pair<std::string, std::string>>& movidas) {
  if (movidas.empty()) return;
  std::lock_guard l(g_escritura);
  CacheEmbeddings c;
  if (leer_sin_cerrojo(raiz, c) != Lectura::bien) return;
  bool cambio = false;
  for (const auto& [desde, hasta] : movidas) {
    auto it = c.find(desde);
    if (it == c.end()) continue;
    std::vector<float> v = std::move(it->second);
    c.erase(it);
    c.insert_or_assign(hasta, std::move(v));
    cambio = true;
  }
  if (cambio) escribir(raiz, c);
}

}  // namespace quill::oxvel
