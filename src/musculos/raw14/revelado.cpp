#include "musculos/raw14/revelado.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "musculos/raw14/pool_raw14.hpp"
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

// Rows of work handed to one pool task: small enough to balance, large enough to amortise.
constexpr std::size_t kTareasPorHilo = 4;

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


// v = max(0, (s - b) / max(w - b, 1)) * k; NaN quotient -> 0, NaN range -> 1.
inline float normalizar(float s, float negro, float rango, float k) {
  float q = (s - negro) / rango;
  if (!(q > 0.0f)) q = 0.0f;
  return q * k;
}

inline float rango_de(float blanco, float negro) {
  float r = blanco - negro;
  return r >= 1.0f ? r : 1.0f;  // NaN too
}

std::size_t tamano_tarea(std::size_t filas, unsigned hilos) {
  std::size_t tareas = std::max<std::size_t>(1, std::size_t(hilos) * kTareasPorHilo);
  return std::max<std::size_t>(1, (filas + tareas - 1) / tareas);
}

// Runs cuerpo(desde, hasta) over row ranges of [0, filas) on the pool.
template <class F>
void por_filas(std::size_t filas, unsigned hilos, F&& cuerpo) {
  const std::size_t bloque = tamano_tarea(filas, hilos);
  const std::size_t n = (filas + bloque - 1) / bloque;
  std::function<void(std::size_t)> tarea = [&](std::size_t i) {
    cuerpo(i * bloque, std::min(filas, (i + 1) * bloque));
  };
  en_paralelo(n, hilos, tarea);
}

template <class T>
void llenar_plano(const DatosSensor& d, std::span<const T> muestras, Modo modo,
                  const Calibracion& cal, std::vector<float>& plano, unsigned hilos) {
  const std::size_t paso = d.paso_fila();
  const std::uint32_t vps = d.valores_por_sitio;
  std::array<float, 4> rango;
  for (int i = 0; i < 4; ++i) rango[i] = rango_de(cal.blanco[i], cal.negro[i]);
  por_filas(d.alto, hilos, [&](std::size_t y0, std::size_t y1) {
    for (std::size_t y = y0; y < y1; ++y) {
      const T* fila = muestras.data() + d.inicio + y * paso;
      if (modo == Modo::Lineal) {
        float* out = plano.data() + y * d.ancho * 3;
        for (std::uint32_t x = 0; x < d.ancho; ++x)
          for (int c = 0; c < 3; ++c)
            out[x * 3 + c] = normalizar(float(fila[std::size_t(x) * vps + c]), cal.negro[c],
                                        rango[c], cal.k[c]);
      } else {
        float* out = plano.data() + y * d.ancho;
        const std::uint8_t* colores = d.colores.data() + (y % kLadoPatron) * kLadoPatron;
        for (std::uint32_t x = 0; x < d.ancho; ++x) {
          int i = std::min<int>(colores[x % kLadoPatron], 3);
          out[x] = normalizar(float(fila[std::size_t(x) * vps]), cal.negro[i], rango[i], cal.k[i]);
        }
      }
    }
  });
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

Rgb mezclar_luces(Rgb c, float k_rojo, float k_azul) {
  const float kr = std::max(k_rojo, 0.01f), kb = std::max(k_azul, 0.01f);
  const float K = max_sn(max_sn(c[0] / kr, c[1]), c[2] / kb);
  if (K > kUmbralLuces) {
    const float t = std::clamp((K - kUmbralLuces) / kAnchoLuces, 0.0f, 1.0f);
    const float M = max_sn(max_sn(c[0], c[1]), c[2]);
    for (auto& v : c) v = (1.0f - t) * v + t * M;
  }
  return c;
}

Rgb corregir_negativos(Rgb c) {
  const float n = std::min(c[0], std::min(c[1], c[2]));
  if (!(n < 0.0f)) return c;
  const float L = std::max(0.0f, 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]);
  if (!(L > 0.000001f)) return {0.0f, 0.0f, 0.0f};
  const float s = (L - n > 0.000001f) ? std::min(1.0f, -n / (L - n)) : 1.0f;
  for (auto& v : c) v = std::max(0.0f, v + s * (L - v));
  return c;
}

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

  std::vector<float> plano(std::size_t(ancho) * alto * canales);
  if (d.flotantes) llenar_plano(d, d.reales, modo, cal, plano, hilos);
  else llenar_plano(d, d.enteros, modo, cal, plano, hilos);
  if (op.al_normalizar) op.al_normalizar();

  // Camera colours of a sensor without colour filter are grey already.
  const Matriz3 C = modo == Modo::Gris ? Matriz3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}
                                       : matriz_camara_a_srgb(d.xyz_a_camara);
  const std::uint32_t e = factor_binning(ancho, alto, limite);
  FrameRaw14 f;
  f.ancho = std::max<std::uint32_t>(1, ancho / e);
  f.alto = std::max<std::uint32_t>(1, alto / e);
  f.pixeles_rgba.resize(std::size_t(f.ancho) * f.alto * 4);

  // Gathering classes per pattern cell, and column -> pattern column.
  std::array<std::uint8_t, kLadoPatron * kLadoPatron> clase{};
  for (std::size_t i = 0; i < clase.size(); ++i) clase[i] = kClase[std::min<int>(d.colores[i], 3)];
  std::vector<std::uint8_t> col_patron(ancho);
  for (std::uint32_t x = 0; x < ancho; ++x) col_patron[x] = std::uint8_t(x % kLadoPatron);

  const std::size_t bloque = tamano_tarea(f.alto, hilos);
  const std::size_t n_tareas = (f.alto + bloque - 1) / bloque;
  std::vector<Estadisticas> parciales(n_tareas);

  std::function<void(std::size_t)> tarea = [&](std::size_t t) {
    Estadisticas est;
    const std::size_t y0 = t * bloque, y1 = std::min<std::size_t>(f.alto, y0 + bloque);
    for (std::size_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = 0; x < f.ancho; ++x) {
        Rgb v{0, 0, 0};
        if (modo == Modo::Mosaico && e == 1) {
          std::array<float, 3> suma{0, 0, 0}, peso{0, 0, 0};
          const std::size_t fa = y > 0 ? y - 1 : 0, fz = std::min<std::size_t>(y + 1, alto - 1);
          const std::uint32_t ca = x > 0 ? x - 1 : 0, cz = std::min<std::uint32_t>(x + 1, ancho - 1);
          for (std::size_t yy = fa; yy <= fz; ++yy) {
            const float* fila = plano.data() + yy * ancho;
            const std::uint8_t* cls = clase.data() + (yy % kLadoPatron) * kLadoPatron;
            for (std::uint32_t xx = ca; xx <= cz; ++xx) {
              const int k = cls[col_patron[xx]];
              if (yy == y && xx == x) {
                suma[k] += 4.0f * fila[xx];
                peso[k] += 4.0f;
              } else {
                suma[k] += fila[xx];
                peso[k] += 1.0f;
              }
            }
          }
          for (int k = 0; k < 3; ++k) v[k] = peso[k] > 0.0f ? suma[k] / peso[k] : 0.0f;
        } else if (modo == Modo::Mosaico) {
          std::array<float, 3> suma{0, 0, 0}, peso{0, 0, 0};
          const std::size_t fz = std::min<std::size_t>(e * y + e, alto);
          const std::size_t cz = std::min<std::size_t>(std::size_t(e) * x + e, ancho);
          for (std::size_t yy = e * y; yy < fz; ++yy) {
            const float* fila = plano.data() + yy * ancho;
            const std::uint8_t* cls = clase.data() + (yy % kLadoPatron) * kLadoPatron;
            for (std::size_t xx = std::size_t(e) * x; xx < cz; ++xx) {
              const int k = cls[col_patron[xx]];
              suma[k] += fila[xx];
              peso[k] += 1.0f;
            }
          }
          for (int k = 0; k < 3; ++k) v[k] = peso[k] > 0.0f ? suma[k] / peso[k] : 0.0f;
        } else {
          // Grey or linear data: the block mean of each channel (the pixel itself at e = 1).
          std::array<float, 3> suma{0, 0, 0};
          float peso = 0.0f;
          const std::size_t fz = std::min<std::size_t>(e * y + e, alto);
          const std::size_t cz = std::min<std::size_t>(std::size_t(e) * x + e, ancho);
          for (std::size_t yy = e * y; yy < fz; ++yy)
            for (std::size_t xx = std::size_t(e) * x; xx < cz; ++xx) {
              const float* p = plano.data() + (yy * ancho + xx) * canales;
              for (std::size_t k = 0; k < 3; ++k) suma[k] += p[canales == 3 ? k : 0];
              peso += 1.0f;
            }
          for (int k = 0; k < 3; ++k) v[k] = peso > 0.0f ? suma[k] / peso : 0.0f;
        }
        v = corregir_negativos(convertir(C, mezclar_luces(v, cal.k[0], cal.k[2])));
        float* out = f.pixeles_rgba.data() + (y * f.ancho + x) * 4;
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
        out[3] = 1.0f;
        const float p = max_sn(max_sn(v[0], v[1]), v[2]);
        if (p > 1.0f) ++est.headroom;
        est.maximo = max_sn(est.maximo, p);
      }
    }
    parciales[t] = est;
  };
  en_paralelo(n_tareas, hilos, tarea);
  plano = {};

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
