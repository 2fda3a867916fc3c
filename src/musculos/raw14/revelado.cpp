#include "musculos/raw14/revelado.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "comun/paralelo.hpp"
#include "musculos/raw14/textos.hpp"

namespace quill {
namespace {

// XYZ (D65) -> linear sRGB (Rec. 709 primaries).
constexpr Matriz3 kXyzASrgb = {{{3.2404542f, -1.5371385f, -0.4985314f},
                                {-0.9692660f, 1.8760108f, 0.0415560f},
                                {0.0556434f, -0.2040259f, 1.0572252f}}};

constexpr std::uint32_t kLadoMinimo = 16;
constexpr float kUmbralLuces = 0.98f;      // highlight blend starts above this
constexpr float kAnchoLuces = 0.12f;       // ... and is complete this much higher
constexpr float kBlancoPorDefecto = 65535; // white level when the decoder gives none
constexpr std::uint64_t kMaxHeadroom = 4294967295u;

// Sensor sites one band covers when the caller does not choose: with its three normalised
// rows in flight a band stays in a core's cache, and a frame still splits into hundreds.
constexpr std::size_t kSitiosPorBanda = std::size_t{1} << 17;

// max() that skips NaN operands.
inline float max_sn(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

bool coeficiente_valido(float c) { return std::isfinite(c) && c > 0.0f; }

float a_float(const Racional& r) { return r.den ? float(r.num) / float(r.den) : 0.0f; }

enum class Modo { Mosaico, Gris, Lineal };

Modo modo_de(const DatosSensor& d) {
  if (d.valores_por_sitio >= 3) return Modo::Lineal;
  for (auto c : d.colores)
    if (c <= 3) return Modo::Mosaico;
  return Modo::Gris;
}

// Gathering class of a colour index: 0 red, 1 green, 2 blue.
constexpr std::array<std::uint8_t, 4> kClase = {0, 1, 2, 1};

// A site's weight in each class sum.
struct Peso {
  float r, g, b;
};

// Class weights of a 3 × 3 window, row by row, and their sums.
struct Ventana {
  std::array<Peso, 9> w{};
  Peso total{0, 0, 0};
};

// The smallest row and column periods (divisors of 48) the colour table repeats with.
struct Periodo {
  std::uint32_t filas = kLadoPatron, columnas = kLadoPatron;
};

Periodo periodo_de(const DatosSensor& d) {
  constexpr std::uint32_t kDivisores[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 48};
  auto repite = [&](std::uint32_t pf, std::uint32_t pc) {
    for (std::uint32_t y = 0; y < kLadoPatron; ++y)
      for (std::uint32_t x = 0; x < kLadoPatron; ++x)
        if (d.colores[y * kLadoPatron + x] != d.colores[(y % pf) * kLadoPatron + x % pc]) return false;
    return true;
  };
  Periodo p;
  for (std::uint32_t f : kDivisores)
    if (repite(f, kLadoPatron)) {
      p.filas = f;
      break;
    }
  for (std::uint32_t c : kDivisores)
    if (repite(p.filas, c)) {
      p.columnas = c;
      break;
    }
  return p;
}

// v = max(0, (s - b) / max(w - b, 1)) * k; NaN quotient -> 0, NaN range -> 1.
// An infinite float sample saturates at the largest float, so that a zero class weight
// times the value stays 0.
inline float normalizar(float s, float negro, float rango, float k) {
  float q = (s - negro) / rango;
  if (!(q > 0.0f)) q = 0.0f;
  return std::min(q * k, std::numeric_limits<float>::max());
}

inline float rango_de(float blanco, float negro) {
  float r = blanco - negro;
  return r >= 1.0f ? r : 1.0f;  // NaN too
}

// Normalises mosaic row `y` (one value per site) into out[0..ancho).
template <class T>
void normalizar_fila(const DatosSensor& d, const T* fila, std::size_t y, const Calibracion& cal,
                     const std::array<float, 4>& rango, float* out) {
  const std::uint32_t vps = d.valores_por_sitio;
  // Black, range and multiplier by pattern column for this row.
  std::array<float, kLadoPatron> negro, rng, k;
  const std::uint8_t* colores = d.colores.data() + (y % kLadoPatron) * kLadoPatron;
  for (std::uint32_t j = 0; j < kLadoPatron; ++j) {
    const int i = std::min<int>(colores[j], 3);
    negro[j] = cal.negro[i];
    rng[j] = rango[i];
    k[j] = cal.k[i];
  }
  // In runs of one pattern width, so the loop over a run vectorises.
  for (std::uint32_t x0 = 0; x0 < d.ancho; x0 += kLadoPatron) {
    const std::uint32_t n = std::min(kLadoPatron, d.ancho - x0);
    const T* f = fila + std::size_t(x0) * vps;
    float* o = out + x0;
    if (vps == 1)
      for (std::uint32_t j = 0; j < n; ++j) o[j] = normalizar(float(f[j]), negro[j], rng[j], k[j]);
    else
      for (std::uint32_t j = 0; j < n; ++j)
        o[j] = normalizar(float(f[std::size_t(j) * vps]), negro[j], rng[j], k[j]);
  }
}

std::array<float, 4> rangos(const Calibracion& cal) {
  std::array<float, 4> r;
  for (int i = 0; i < 4; ++i) r[i] = rango_de(cal.blanco[i], cal.negro[i]);
  return r;
}

// Normalises row `y` of linear data (three or four values per site) into out[0..ancho * 3).
template <class T>
void normalizar_fila_lineal(const DatosSensor& d, const T* fila, const Calibracion& cal,
                            const std::array<float, 4>& rango, float* out) {
  const std::uint32_t vps = d.valores_por_sitio;
  for (std::uint32_t x = 0; x < d.ancho; ++x)
    for (int c = 0; c < 3; ++c)
      out[x * 3 + c] = normalizar(float(fila[std::size_t(x) * vps + c]), cal.negro[c], rango[c], cal.k[c]);
}

struct Estadisticas {
  std::uint64_t headroom = 0;
  float maximo = 0.0f;
};

inline Rgb convertir(const Matriz3& c, const Rgb& v) {
  Rgb r;
  for (int i = 0; i < 3; ++i) r[i] = c[i][0] * v[0] + c[i][1] * v[1] + c[i][2] * v[2];
  return r;
}

}  // namespace

Calibracion calibrar(const DatosSensor& d) {
  Calibracion c;
  for (int i = 0; i < 4; ++i) {
    if (d.negros.size() == 4) c.negro[i] = a_float(d.negros[i]);
    else c.negro[i] = d.negros.empty() ? 0.0f : a_float(d.negros[0]);
    if (d.blancos.size() == 4) c.blanco[i] = float(d.blancos[i]);
    else c.blanco[i] = d.blancos.empty() ? kBlancoPorDefecto : float(d.blancos[0]);
  }
  const float cr = d.balance[0], cg = d.balance[1], cb = d.balance[2];
  const float g = coeficiente_valido(cg) ? cg : 1.0f;
  c.k[0] = coeficiente_valido(cr) ? cr / g : 1.8f;
  c.k[2] = coeficiente_valido(cb) ? cb / g : 1.5f;
  c.k[1] = c.k[3] = 1.0f;
  return c;
}

Matriz3 matriz_camara_a_srgb(const Matriz3& x) {
  const Matriz3 identidad = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const float a = x[0][0], b = x[0][1], c = x[0][2];
  const float d = x[1][0], e = x[1][1], f = x[1][2];
  const float g = x[2][0], h = x[2][1], i = x[2][2];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  if (!std::isfinite(det) || std::fabs(det) < 0.000001f) return identidad;
  const Matriz3 inv = {{{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                        {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                        {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}}};
  Matriz3 m{};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k)
      m[r][k] = kXyzASrgb[r][0] * inv[0][k] + kXyzASrgb[r][1] * inv[1][k] +
                kXyzASrgb[r][2] * inv[2][k];
  for (auto& fila : m) {
    const float suma = fila[0] + fila[1] + fila[2];
    if (std::fabs(suma) > 0.0001f)
      for (auto& v : fila) v /= suma;
  }
  return m;
}

std::uint32_t factor_binning(std::uint32_t ancho, std::uint32_t alto, std::uint32_t limite) {
  const std::uint32_t m = std::max(ancho, alto);
  if (m <= limite) return 1;
  const float q = std::ceil(float(m) / float(limite));
  std::uint32_t e = q >= 4294967295.0f ? std::numeric_limits<std::uint32_t>::max()
                                       : static_cast<std::uint32_t>(q);
  return std::max<std::uint32_t>(e, 2);
}

namespace {

inline Rgb mezclar(Rgb c, float k_rojo, float k_azul) {
  const float kr = std::max(k_rojo, 0.01f), kb = std::max(k_azul, 0.01f);
  const float K = max_sn(max_sn(c[0] / kr, c[1]), c[2] / kb);
  if (K > kUmbralLuces) {
    const float t = std::clamp((K - kUmbralLuces) / kAnchoLuces, 0.0f, 1.0f);
    const float M = max_sn(max_sn(c[0], c[1]), c[2]);
    for (auto& v : c) v = (1.0f - t) * v + t * M;
  }
  return c;
}

inline Rgb negativos(Rgb c) {
  const float n = std::min(c[0], std::min(c[1], c[2]));
  if (!(n < 0.0f)) return c;
  const float L = std::max(0.0f, 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]);
  if (!(L > 0.000001f)) return {0.0f, 0.0f, 0.0f};
  const float s = (L - n > 0.000001f) ? std::min(1.0f, -n / (L - n)) : 1.0f;
  for (auto& v : c) v = std::max(0.0f, v + s * (L - v));
  return c;
}

}  // namespace

Rgb mezclar_luces(Rgb c, float k_rojo, float k_azul) { return mezclar(c, k_rojo, k_azul); }
Rgb corregir_negativos(Rgb c) { return negativos(c); }

std::uint64_t bytes_de_trabajo(std::uint32_t ancho, std::uint32_t alto,
                               std::uint32_t valores_por_sitio, std::uint32_t limite) {
  const std::uint64_t sitios = std::uint64_t(ancho) * alto;
  const std::uint64_t plano = sitios * 4 * (valores_por_sitio >= 3 ? 3 : 1);
  const std::uint32_t e = factor_binning(ancho, alto, limite);
  const std::uint64_t frame =
      std::uint64_t(std::max<std::uint32_t>(1, ancho / e)) * std::max<std::uint32_t>(1, alto / e) * 16;
  return plano + frame;
}

Resultado<FrameRaw14> revelar_sensor(const DatosSensor& d, std::uint32_t limite,
                                     const OpcionesRevelado& op) {
  using namespace textos_raw14;
  if (d.ancho < kLadoMinimo || d.alto < kLadoMinimo)
    return error(std::string(kDimensionesInvalidas));
  const Calibracion cal = calibrar(d);

  const std::uint32_t vps = std::max<std::uint32_t>(1, d.valores_por_sitio);
  const std::size_t hace_falta =
      d.inicio + std::size_t(d.alto - 1) * d.paso_fila() + std::size_t(d.ancho) * vps;
  const std::size_t hay = d.flotantes ? d.reales.size() : d.enteros.size();
  if (hay < hace_falta || d.paso_fila() < std::size_t(d.ancho) * vps)
    return error(std::string(d.flotantes ? kBufferFloatIncompleto : kBufferIncompleto));

  const Modo modo = modo_de(d);
  const unsigned hilos = std::max(1u, op.hilos);
  const std::uint32_t ancho = d.ancho, alto = d.alto;
  const std::size_t canales = modo == Modo::Lineal ? 3 : 1;
  const std::uint32_t e = factor_binning(ancho, alto, limite);

  // Camera colours of a sensor without colour filter are grey already.
  const Matriz3 C = modo == Modo::Gris ? Matriz3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}
                                       : matriz_camara_a_srgb(d.xyz_a_camara);
  FrameRaw14 f;
  f.ancho = std::max<std::uint32_t>(1, ancho / e);
  f.alto = std::max<std::uint32_t>(1, alto / e);
  if (op.destino) {
    if (op.destino->preparar) op.destino->preparar(f.ancho, f.alto);
  } else {
    f.pixeles_rgba.resize(std::size_t(f.ancho) * f.alto * 4);  // every value is written below
  }

  // Class weights per pattern cell, and column -> pattern column.
  std::array<Peso, kLadoPatron * kLadoPatron> pesos{};
  for (std::size_t i = 0; i < pesos.size(); ++i) {
    const int k = kClase[std::min<int>(d.colores[i], 3)];
    pesos[i] = Peso{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
  }
  std::vector<std::uint8_t> col_patron(ancho);
  for (std::uint32_t x = 0; x < ancho; ++x) col_patron[x] = std::uint8_t(x % kLadoPatron);

  // 3 × 3 window weights (centre × 4) for each cell of the pattern's own period.
  const Periodo periodo = periodo_de(d);
  std::vector<Ventana> ventanas;
  if (modo == Modo::Mosaico && e == 1) {
    ventanas.resize(std::size_t(periodo.filas) * periodo.columnas);
    for (std::uint32_t cy = 0; cy < periodo.filas; ++cy)
      for (std::uint32_t cx = 0; cx < periodo.columnas; ++cx) {
        Ventana& vn = ventanas[cy * periodo.columnas + cx];
        int q = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx, ++q) {
            const std::uint32_t py = (cy + periodo.filas + dy) % periodo.filas;
            const std::uint32_t px = (cx + periodo.columnas + dx) % periodo.columnas;
            const Peso& w = pesos[py * kLadoPatron + px];
            const float m = (dy == 0 && dx == 0) ? 4.0f : 1.0f;
            vn.w[q] = Peso{w.r * m, w.g * m, w.b * m};
            vn.total.r += vn.w[q].r;
            vn.total.g += vn.w[q].g;
            vn.total.b += vn.w[q].b;
          }
      }
  }

  const std::size_t paso = d.paso_fila();
  const std::array<float, 4> rango = rangos(cal);
  // Sensor row yy, normalised: ancho values (ancho × 3 for linear data).
  auto normalizar_sensor = [&](std::size_t yy, float* out) {
    if (modo == Modo::Lineal) {
      if (d.flotantes) normalizar_fila_lineal(d, d.reales.data() + d.inicio + yy * paso, cal, rango, out);
      else normalizar_fila_lineal(d, d.enteros.data() + d.inicio + yy * paso, cal, rango, out);
    } else if (d.flotantes) {
      normalizar_fila(d, d.reales.data() + d.inicio + yy * paso, yy, cal, rango, out);
    } else {
      normalizar_fila(d, d.enteros.data() + d.inicio + yy * paso, yy, cal, rango, out);
    }
  };

  // Highlight blend, colour conversion, negative fix; stores the pixel, counts statistics.
  auto terminar = [&](Rgb v, float* out, Estadisticas& est) {
    v = negativos(convertir(C, mezclar(v, cal.k[0], cal.k[2])));
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    out[3] = 1.0f;
    const float p = max_sn(max_sn(v[0], v[1]), v[2]);
    if (p > 1.0f) ++est.headroom;
    est.maximo = max_sn(est.maximo, p);
  };

  // Factor 1 on a mosaic: the 3 × 3 neighbourhood of each site, from a ring of three
  // normalised rows (row yy in slot yy % 3). A band normalises the row above it and the row
  // below it again, the same values its neighbours computed.
  auto vecindad = [&](std::size_t y0, std::size_t y1, auto&& salida, Estadisticas& est) {
    std::unique_ptr<float[]> anillo(new float[std::size_t(ancho) * 3]);
    auto fila_norm = [&](std::size_t yy) { return anillo.get() + (yy % 3) * ancho; };
    for (std::size_t yy = y0 > 0 ? y0 - 1 : 0; yy <= std::min<std::size_t>(y0 + 1, alto - 1); ++yy)
      normalizar_sensor(yy, fila_norm(yy));
    for (std::size_t y = y0; y < y1; ++y) {
      if (y > y0 && y + 1 < alto) normalizar_sensor(y + 1, fila_norm(y + 1));
      float* const fila_out = salida(y);
      for (std::uint32_t x = 0; x < f.ancho; ++x) {
        float* const out = fila_out + std::size_t(x) * 4;
        if (y > 0 && y + 1 < alto && x > 0 && x + 1 < ancho) {
          // Inside the image: the window's weights come from its table, same sums.
          const Ventana& vn = ventanas[(y % periodo.filas) * periodo.columnas + x % periodo.columnas];
          const float* a = fila_norm(y - 1) + (x - 1);
          const float* b = fila_norm(y) + (x - 1);
          const float* c = fila_norm(y + 1) + (x - 1);
          const float m[9] = {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
          float r = vn.w[0].r * m[0], g = vn.w[0].g * m[0], z = vn.w[0].b * m[0];
          for (int q = 1; q < 9; ++q) {
            r += vn.w[q].r * m[q];
            g += vn.w[q].g * m[q];
            z += vn.w[q].b * m[q];
          }
          terminar(Rgb{vn.total.r > 0.0f ? r / vn.total.r : 0.0f, vn.total.g > 0.0f ? g / vn.total.g : 0.0f,
                       vn.total.b > 0.0f ? z / vn.total.b : 0.0f},
                   out, est);
          continue;
        }
        // Per-class sums as weighted sums, weight 1 for the site's own class and 0 for the
        // others: w × v is exact and adding +0 leaves a sum of non-negative values unchanged,
        // so this is the plain per-class sum in sensor order, without branches.
        float sr = 0, sg = 0, sb = 0, pr = 0, pg = 0, pb = 0;
        const std::size_t fa = y > 0 ? y - 1 : 0, fz = std::min<std::size_t>(y + 1, alto - 1);
        const std::uint32_t ca = x > 0 ? x - 1 : 0, cz = std::min<std::uint32_t>(x + 1, ancho - 1);
        for (std::size_t yy = fa; yy <= fz; ++yy) {
          const float* fila = fila_norm(yy);
          const Peso* pes = pesos.data() + (yy % kLadoPatron) * kLadoPatron;
          for (std::uint32_t xx = ca; xx <= cz; ++xx) {
            const Peso& w = pes[col_patron[xx]];
            const float m = yy == y && xx == x ? 4.0f : 1.0f;  // centre weighs 4
            sr += (w.r * m) * fila[xx];
            pr += w.r * m;
            sg += (w.g * m) * fila[xx];
            pg += w.g * m;
            sb += (w.b * m) * fila[xx];
            pb += w.b * m;
          }
        }
        terminar(Rgb{pr > 0.0f ? sr / pr : 0.0f, pg > 0.0f ? sg / pg : 0.0f, pb > 0.0f ? sb / pb : 0.0f}, out,
                 est);
      }
    }
  };

  // Binned mosaic: each sensor row of a block row is normalised once, then added to its
  // frame pixel's class sums; per pixel the order is the block's row-major order.
  auto bloques_mosaico = [&](std::size_t y0, std::size_t y1, auto&& salida, Estadisticas& est) {
    std::unique_ptr<float[]> fila_norm(new float[ancho]);
    std::vector<float> acum(std::size_t(f.ancho) * 6);
    for (std::size_t y = y0; y < y1; ++y) {
      std::fill(acum.begin(), acum.end(), 0.0f);
      const std::size_t fz = std::min<std::size_t>(e * y + e, alto);
      for (std::size_t yy = e * y; yy < fz; ++yy) {
        normalizar_sensor(yy, fila_norm.get());
        const Peso* pes = pesos.data() + (yy % kLadoPatron) * kLadoPatron;
        for (std::uint32_t x = 0; x < f.ancho; ++x) {
          float* a = acum.data() + std::size_t(x) * 6;
          // In registers for the run, same order of additions.
          float sr = a[0], pr = a[1], sg = a[2], pg = a[3], sb = a[4], pb = a[5];
          const std::size_t xa = std::size_t(e) * x, cz = std::min<std::size_t>(xa + e, ancho);
          for (std::size_t xx = xa; xx < cz; ++xx) {
            const Peso& w = pes[col_patron[xx]];
            const float v = fila_norm[xx];
            sr += w.r * v;
            pr += w.r;
            sg += w.g * v;
            pg += w.g;
            sb += w.b * v;
            pb += w.b;
          }
          a[0] = sr, a[1] = pr, a[2] = sg, a[3] = pg, a[4] = sb, a[5] = pb;
        }
      }
      float* const fila_out = salida(y);
      for (std::uint32_t x = 0; x < f.ancho; ++x) {
        const float* a = acum.data() + std::size_t(x) * 6;
        terminar(Rgb{a[1] > 0.0f ? a[0] / a[1] : 0.0f, a[3] > 0.0f ? a[2] / a[3] : 0.0f,
                     a[5] > 0.0f ? a[4] / a[5] : 0.0f},
                 fila_out + std::size_t(x) * 4, est);
      }
    }
  };

  // Grey or linear data: the block mean of each channel (the pixel itself at e = 1), its
  // sums in the block's row-major order.
  auto bloques_medios = [&](std::size_t y0, std::size_t y1, auto&& salida, Estadisticas& est) {
    std::unique_ptr<float[]> fila_norm(new float[std::size_t(ancho) * canales]);
    std::vector<float> acum(std::size_t(f.ancho) * 4);  // three sums and the weight
    for (std::size_t y = y0; y < y1; ++y) {
      std::fill(acum.begin(), acum.end(), 0.0f);
      const std::size_t fz = std::min<std::size_t>(e * y + e, alto);
      for (std::size_t yy = e * y; yy < fz; ++yy) {
        normalizar_sensor(yy, fila_norm.get());
        for (std::uint32_t x = 0; x < f.ancho; ++x) {
          float* a = acum.data() + std::size_t(x) * 4;
          const std::size_t cz = std::min<std::size_t>(std::size_t(e) * x + e, ancho);
          for (std::size_t xx = std::size_t(e) * x; xx < cz; ++xx) {
            const float* p = fila_norm.get() + xx * canales;
            for (std::size_t k = 0; k < 3; ++k) a[k] += p[canales == 3 ? k : 0];
            a[3] += 1.0f;
          }
        }
      }
      float* const fila_out = salida(y);
      for (std::uint32_t x = 0; x < f.ancho; ++x) {
        const float* a = acum.data() + std::size_t(x) * 4;
        Rgb v;
        for (int k = 0; k < 3; ++k) v[k] = a[3] > 0.0f ? a[k] / a[3] : 0.0f;
        terminar(v, fila_out + std::size_t(x) * 4, est);
      }
    }
  };

  const std::size_t sitios_por_fila = std::size_t(e) * ancho;
  const std::size_t banda =
      op.filas_por_banda ? op.filas_por_banda : std::max<std::size_t>(1, kSitiosPorBanda / sitios_por_fila);
  std::vector<Estadisticas> parciales((f.alto + banda - 1) / banda);
  en_paralelo(
      f.alto, banda,
      [&](std::size_t y0, std::size_t y1) {
        Estadisticas est;
        // Rows go into the frame, or through one row of scratch to the destination.
        std::unique_ptr<float[]> fila_destino;
        std::size_t pendiente = f.alto;
        auto entregar = [&] {
          if (pendiente < f.alto)
            op.destino->fila(std::uint32_t(pendiente), std::span<float>(fila_destino.get(), std::size_t(f.ancho) * 4));
        };
        auto salida = [&](std::size_t y) -> float* {
          if (!op.destino) return f.pixeles_rgba.data() + y * f.ancho * 4;
          if (!fila_destino) fila_destino.reset(new float[std::size_t(f.ancho) * 4]);
          entregar();
          pendiente = y;
          return fila_destino.get();
        };
        if (modo == Modo::Mosaico && e == 1) vecindad(y0, y1, salida, est);
        else if (modo == Modo::Mosaico) bloques_mosaico(y0, y1, salida, est);
        else bloques_medios(y0, y1, salida, est);
        if (op.destino) entregar();
        parciales[y0 / banda] = est;
      },
      hilos);

  std::uint64_t headroom = 0;
  for (const auto& p : parciales) {
    headroom += p.headroom;
    f.max_energia_lineal = max_sn(f.max_energia_lineal, p.maximo);
  }
  f.pixeles_headroom = std::min(headroom, kMaxHeadroom);
  const float blanco_max = std::max({0.0f, cal.blanco[0], cal.blanco[1], cal.blanco[2], cal.blanco[3]});
  f.bits_sensor = blanco_max > 4096.0f ? 14 : 12;

  std::string camara = d.marca + " " + d.modelo;
  constexpr std::string_view kBlancos = " \t\r\n\f\v";
  const auto a = camara.find_first_not_of(kBlancos);
  f.camara = a == std::string::npos ? std::string()
                                    : camara.substr(a, camara.find_last_not_of(kBlancos) - a + 1);
  f.cfa_patron = d.patron;
  f.tiempo_ms = float(std::chrono::duration<double>(std::chrono::steady_clock::now() - op.inicio).count() *
                      1000.0);
  return f;
}

}  // namespace quill
