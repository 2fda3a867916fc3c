// Separable resampling: per output row, the vertical pass into a float row, then the horizontal
// pass into the output; rows run on the shared workers (each row is computed by the same code
// whichever worker takes it, so results do not depend on the thread count).
#include "codec/remuestreo.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "codec/detalle.hpp"
#include "codec/textos.hpp"
#include "comun/paralelo.hpp"

namespace quill::codec {

using detalle::rellenar;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiply-adds one worker's share should hold at least.
constexpr std::size_t kTrabajoPorTarea = 4u << 20;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double a = kPi * x;
  return std::sin(a) / a;
}

float sinc_f32(float x) {
  if (x == 0.0f) return 1.0f;
  const float a = static_cast<float>(kPi) * x;
  return std::sin(a) / a;
}

struct DatosFiltro {
  Filtro filtro;
  double soporte;
  double (*nucleo)(double);
  float (*nucleo_f32)(float);
};
constexpr DatosFiltro kFiltros[] = {
    {Filtro::triangulo, 1.0, [](double x) { return std::max(0.0, 1.0 - std::abs(x)); },
     [](float x) { return std::max(0.0f, 1.0f - std::abs(x)); }},
    {Filtro::lanczos3, 3.0, [](double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; },
     [](float x) { return std::abs(x) < 3.0f ? sinc_f32(x) * sinc_f32(x / 3.0f) : 0.0f; }},
};

const DatosFiltro& datos_filtro(Filtro f) {
  for (const auto& d : kFiltros)
    if (d.filtro == f) return d;
  return kFiltros[0];
}

// Weights of one axis: output sample o reads inputs [inicio[o], inicio[o] + cuenta[o]) with the
// weights pesos[desplazamiento[o] ...], normalised to sum 1.
struct Pesos {
  std::vector<std::uint32_t> inicio, cuenta;
  std::vector<std::size_t> desplazamiento;
  std::vector<float> pesos;
};

// T = double: the weights are worked in 64 bits and each rounded once to float. T = float: the
// same steps wholly in 32-bit floats, the offset taken as i - (c - 0.5).
template <class T>
Pesos calcular_pesos(std::uint32_t n_entrada, std::uint32_t n_salida, const DatosFiltro& f) {
  constexpr bool en_f32 = std::is_same_v<T, float>;
  Pesos p;
  p.inicio.resize(n_salida);
  p.cuenta.resize(n_salida);
  p.desplazamiento.resize(n_salida);
  const T razon = static_cast<T>(n_entrada) / static_cast<T>(n_salida);
  const T escala = std::max(razon, T(1));  // widen the kernel when reducing
  const T soporte = static_cast<T>(f.soporte) * escala;
  std::vector<T> w;
  for (std::uint32_t o = 0; o < n_salida; ++o) {
    const T centro = (static_cast<T>(o) + T(0.5)) * razon;
    const auto izquierda = static_cast<std::int64_t>(
        std::clamp(std::floor(centro - soporte), T(0), static_cast<T>(n_entrada - 1)));
    const auto derecha = static_cast<std::int64_t>(std::clamp(
        std::ceil(centro + soporte), static_cast<T>(izquierda + 1), static_cast<T>(n_entrada)));
    w.clear();
    T suma = 0;
    for (std::int64_t i = izquierda; i < derecha; ++i) {
      const T v = en_f32 ? f.nucleo_f32(static_cast<float>((static_cast<T>(i) - (centro - T(0.5))) / escala))
                         : static_cast<T>(f.nucleo(static_cast<double>((static_cast<T>(i) + T(0.5) - centro) / escala)));
      w.push_back(v);
      suma += v;
    }
    p.inicio[o] = static_cast<std::uint32_t>(izquierda);
    p.cuenta[o] = static_cast<std::uint32_t>(w.size());
    p.desplazamiento[o] = p.pesos.size();
    if (suma == T(0)) {  // cannot happen with these kernels; keep the nearest sample then
      std::fill(w.begin(), w.end(), T(0));
      w[std::min<std::size_t>(static_cast<std::size_t>(centro - static_cast<T>(izquierda)), w.size() - 1)] = T(1);
      suma = T(1);
    }
    for (T v : w) p.pesos.push_back(static_cast<float>(v / suma));
  }
  return p;
}

// std::round (half away from zero) for 0 <= v <= 65535, without the library call: the
// truncation is exact there, and so is the fraction v - t. No branch: the halves fall either
// way at random, and a mispredicted jump per sample cost more than the sums.
inline float redondear_no_negativo(float v) {
  const float t = static_cast<float>(static_cast<std::uint32_t>(v));
  return t + static_cast<float>(v - t >= 0.5f);
}

// Four floats in one register (GCC and Clang vectors, on any target): a pixel's channels side
// by side. Lane by lane each operation is the scalar one, so the sums are the same bits.
using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

inline F4 cargar4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// std::clamp to [0, maximo] and redondear_no_negativo, in every lane.
inline F4 acotar_redondear4(F4 v, float maximo) {
  const F4 cero = {0, 0, 0, 0}, tope = cero + maximo, uno = cero + 1.0f;
  v = v < cero ? cero : (tope < v ? tope : v);
  const F4 t = __builtin_convertvector(__builtin_convertvector(v, I4), F4);
  return t + reinterpret_cast<F4>((v - t >= 0.5f) & reinterpret_cast<I4>(uno));
}

// Horizontal pass of one row of CH channels: the channels side by side (each summed in tap
// order), clamped, rounded half away from zero. With 3 or 4 channels a pixel's channels are
// one vector; a 3-channel row is read one float past its last pixel (the row has it).
template <class T, std::size_t CH>
void fila_horizontal(const float* fila, T* o, std::size_t ancho, const Pesos& ph, float maximo) {
  for (std::size_t x = 0; x < ancho; ++x) {
    const float* wh = ph.pesos.data() + ph.desplazamiento[x];
    const float* s = fila + std::size_t{ph.inicio[x]} * CH;
    if constexpr (CH >= 3) {
      F4 v = {0, 0, 0, 0};
      for (std::uint32_t k = 0; k < ph.cuenta[x]; ++k) v += wh[k] * cargar4(s + k * CH);
      const F4 r = acotar_redondear4(v, maximo);
      for (std::size_t c = 0; c < CH; ++c) o[x * CH + c] = static_cast<T>(r[c]);
    } else {
      float v[CH] = {};
      for (std::uint32_t k = 0; k < ph.cuenta[x]; ++k) {
        const float w = wh[k];
        for (std::size_t c = 0; c < CH; ++c) v[c] += w * s[k * CH + c];
      }
      for (std::size_t c = 0; c < CH; ++c)
        o[x * CH + c] = static_cast<T>(redondear_no_negativo(std::clamp(v[c], 0.0f, maximo)));
    }
  }
}

// Rows of the source as the view sees them: turned row r starts at sample inicio(r) and its
// pixels are `paso` samples apart (a source row, or a source column after an odd turn).
struct FilasVista {
  std::ptrdiff_t origen, salto_fila, paso;
  std::ptrdiff_t inicio(std::uint32_t r) const { return origen + static_cast<std::ptrdiff_t>(r) * salto_fila; }
};

FilasVista filas_vista(const Imagen& img, Giro g) {
  const std::uint32_t wt = g.ancho_de(img.ancho, img.alto), ht = g.alto_de(img.ancho, img.alto);
  const auto fila = static_cast<std::ptrdiff_t>(img.muestras_por_fila());
  const auto ch = static_cast<std::ptrdiff_t>(img.canales);
  // Sample offset of the source pixel behind turned pixel (x, y): the mirrors undone first
  // (they act in the turned frame), then the quarter turns.
  auto desplazamiento = [&](std::int64_t x, std::int64_t y) {
    if (g.espejo_h) x = std::int64_t{wt} - 1 - x;
    if (g.espejo_v) y = std::int64_t{ht} - 1 - y;
    std::int64_t sx = x, sy = y;
    switch (g.cuartos & 3) {
      case 1: sx = y; sy = std::int64_t{img.alto} - 1 - x; break;
      case 2: sx = std::int64_t{img.ancho} - 1 - x; sy = std::int64_t{img.alto} - 1 - y; break;
      case 3: sx = std::int64_t{img.ancho} - 1 - y; sy = x; break;
      default: break;
    }
    return static_cast<std::ptrdiff_t>(sy) * fila + static_cast<std::ptrdiff_t>(sx) * ch;
  };
  const std::ptrdiff_t o = desplazamiento(0, 0);
  return {o, ht > 1 ? desplazamiento(0, 1) - o : 0, wt > 1 ? desplazamiento(1, 0) - o : ch};
}

template <class T>
void remuestrear(const Imagen& origen, const FilasVista& vista, std::uint32_t ancho_visto, Imagen& destino,
                 const Pesos& pv, const Pesos& ph) {
  const T* in = reinterpret_cast<const T*>(origen.datos.data());
  T* out = reinterpret_cast<T*>(destino.datos.data());
  const std::size_t ch = origen.canales;
  const std::size_t fila_in = std::size_t{ancho_visto} * ch;
  const bool contigua = vista.paso == static_cast<std::ptrdiff_t>(ch);
  const std::size_t fila_out = destino.muestras_por_fila();
  const float maximo = origen.bits == 16 ? 65535.0f : 255.0f;
  // Rows per worker: at least 8, and enough multiply-adds that waking a worker pays (a small
  // proxy is faster on the calling thread alone).
  const std::size_t por_fila =
      std::max<std::size_t>(1, (pv.pesos.size() / std::max<std::size_t>(destino.alto, 1)) * fila_in +
                                   ph.pesos.size() * ch);
  const std::size_t minimo = std::max<std::size_t>(8, kTrabajoPorTarea / por_fila);
  en_paralelo(destino.alto, minimo, [&](std::size_t desde, std::size_t hasta) {
    std::vector<float> fila(fila_in + 1);  // + 1: see fila_horizontal
    for (std::size_t y = desde; y < hasta; ++y) {
      // Vertical pass into floats (the first tap assigns: 0 + w x is w x). A turned view reads
      // its row's pixels `paso` samples apart.
      const float* wv = pv.pesos.data() + pv.desplazamiento[y];
      std::uint32_t k = 0;
      if (contigua) {
        // Two taps per sweep of the row: (f + w0 a) + w1 b, the sums one tap at a time make,
        // with half the loads and stores of the row.
        for (; k + 1 < pv.cuenta[y]; k += 2) {
          const T* a = in + vista.inicio(pv.inicio[y] + k);
          const T* b = in + vista.inicio(pv.inicio[y] + k + 1);
          const float w0 = wv[k], w1 = wv[k + 1];
          if (k == 0) {
            for (std::size_t i = 0; i < fila_in; ++i) fila[i] = w0 * static_cast<float>(a[i]) + w1 * static_cast<float>(b[i]);
          } else {
            for (std::size_t i = 0; i < fila_in; ++i)
              fila[i] = (fila[i] + w0 * static_cast<float>(a[i])) + w1 * static_cast<float>(b[i]);
          }
        }
      }
      for (; k < pv.cuenta[y]; ++k) {
        const T* r = in + vista.inicio(pv.inicio[y] + k);
        const float w = wv[k];
        if (contigua) {
          if (k == 0) {
            for (std::size_t i = 0; i < fila_in; ++i) fila[i] = w * static_cast<float>(r[i]);
          } else {
            for (std::size_t i = 0; i < fila_in; ++i) fila[i] += w * static_cast<float>(r[i]);
          }
        } else {
          for (std::size_t x = 0; x < ancho_visto; ++x) {
            const T* px = r + static_cast<std::ptrdiff_t>(x) * vista.paso;
            float* f = fila.data() + x * ch;
            if (k == 0) {
              for (std::size_t c = 0; c < ch; ++c) f[c] = w * static_cast<float>(px[c]);
            } else {
              for (std::size_t c = 0; c < ch; ++c) f[c] += w * static_cast<float>(px[c]);
            }
          }
        }
      }
      T* o = out + y * fila_out;
      switch (ch) {  // 1 to 4, as crear_imagen allows
        case 1: fila_horizontal<T, 1>(fila.data(), o, destino.ancho, ph, maximo); break;
        case 2: fila_horizontal<T, 2>(fila.data(), o, destino.ancho, ph, maximo); break;
        case 3: fila_horizontal<T, 3>(fila.data(), o, destino.ancho, ph, maximo); break;
        default: fila_horizontal<T, 4>(fila.data(), o, destino.ancho, ph, maximo); break;
      }
    }
  });
}

// The view's pixels moved one by one into a new picture of the turned size.
Resultado<Imagen> copiar_girado(const Imagen& img, Giro g) {
  const std::uint32_t wt = g.ancho_de(img.ancho, img.alto), ht = g.alto_de(img.ancho, img.alto);
  auto destino = crear_imagen(wt, ht, img.canales, img.bits, true);
  if (!destino) return error(destino.error());
  const FilasVista v = filas_vista(img, g);
  const std::size_t bm = img.bytes_por_muestra(), px = img.canales * bm;
  en_paralelo(ht, 64, [&](std::size_t desde, std::size_t hasta) {
    for (std::size_t y = desde; y < hasta; ++y) {
      const std::uint8_t* r = img.datos.data() + v.inicio(static_cast<std::uint32_t>(y)) * static_cast<std::ptrdiff_t>(bm);
      std::uint8_t* o = destino->datos.data() + y * destino->bytes_por_fila();
      for (std::uint32_t x = 0; x < wt; ++x)
        std::copy_n(r + static_cast<std::ptrdiff_t>(x) * v.paso * static_cast<std::ptrdiff_t>(bm), px, o + std::size_t{x} * px);
    }
  });
  return destino;
}

}  // namespace

ColocacionGiro colocacion_girada(Giro g, std::uint32_t w, std::uint32_t h) {
  const std::int64_t wt = g.ancho_de(w, h), ht = g.alto_de(w, h), W = w, H = h;
  // The view's arithmetic run forwards: the quarter turns first, then the mirrors of the
  // turned frame.
  auto posicion = [&](std::int64_t sx, std::int64_t sy) {
    std::int64_t x = sx, y = sy;
    switch (g.cuartos & 3) {
      case 1: x = H - 1 - sy; y = sx; break;
      case 2: x = W - 1 - sx; y = H - 1 - sy; break;
      case 3: x = sy; y = W - 1 - sx; break;
      default: break;
    }
    if (g.espejo_h) x = wt - 1 - x;
    if (g.espejo_v) y = ht - 1 - y;
    return y * wt + x;
  };
  const std::int64_t o = posicion(0, 0);
  return {o, posicion(0, 1) - o, posicion(1, 0) - o};
}

static Resultado<Imagen> redimensionar_sin_excepciones(const Imagen& img, Giro giro, std::uint32_t ancho,
                                                       std::uint32_t alto, Filtro filtro, PesosFiltro modo) {
  if (ancho == 0 || alto == 0) return error(rellenar(textos::kRemuestreoDestino, ancho, alto));
  if (img.ancho == 0 || img.alto == 0) return error(rellenar(textos::kTamanoCero, img.ancho, img.alto));
  if (img.datos.size() < img.bytes_por_fila() * img.alto) return error(textos::kDatosCortos);
  const std::uint32_t wt = giro.ancho_de(img.ancho, img.alto), ht = giro.alto_de(img.ancho, img.alto);
  if (wt == ancho && ht == alto) return giro.identidad() ? Resultado<Imagen>(img) : copiar_girado(img, giro);
  auto destino = crear_imagen(ancho, alto, img.canales, img.bits, true);  // refuses other than 1-4 channels
  if (!destino) return error(destino.error());
  const DatosFiltro& f = datos_filtro(filtro);
  const auto pesos = modo == PesosFiltro::f32 ? calcular_pesos<float> : calcular_pesos<double>;
  const Pesos pv = pesos(ht, alto, f);
  const Pesos ph = pesos(wt, ancho, f);
  const FilasVista vista = filas_vista(img, giro);
  if (img.bits == 16)
    remuestrear<std::uint16_t>(img, vista, wt, *destino, pv, ph);
  else
    remuestrear<std::uint8_t>(img, vista, wt, *destino, pv, ph);
  return destino;
}

Resultado<Imagen> redimensionar(const Imagen& img, std::uint32_t ancho, std::uint32_t alto, Filtro filtro,
                                PesosFiltro pesos) {
  return redimensionar_girado(img, Giro{}, ancho, alto, filtro, pesos);
}

Resultado<Imagen> redimensionar_girado(const Imagen& img, Giro giro, std::uint32_t ancho, std::uint32_t alto,
                                       Filtro filtro, PesosFiltro pesos) {
  try {
    return redimensionar_sin_excepciones(img, giro, ancho, alto, filtro, pesos);
  } catch (const std::bad_alloc&) {
    return error(textos::kSinMemoria);
  }
}

Resultado<Imagen> muestrear_vecino(const Imagen& img, std::uint32_t ancho, std::uint32_t alto) {
  if (ancho == 0 || alto == 0) return error(rellenar(textos::kRemuestreoDestino, ancho, alto));
  if (img.ancho == 0 || img.alto == 0) return error(rellenar(textos::kTamanoCero, img.ancho, img.alto));
  if (img.datos.size() < img.bytes_por_fila() * img.alto) return error(textos::kDatosCortos);
  auto destino = crear_imagen(ancho, alto, img.canales, img.bits, true);
  if (!destino) return error(destino.error());
  const std::size_t px = img.canales * img.bytes_por_muestra();
  // Exact integer form of floor((o + 0.5) * n / salida).
  auto fuente = [](std::uint64_t o, std::uint64_t n, std::uint64_t salida) {
    return static_cast<std::size_t>(((2 * o + 1) * n) / (2 * salida));
  };
  for (std::uint32_t y = 0; y < alto; ++y) {
    const std::uint8_t* fila = img.datos.data() + fuente(y, img.alto, alto) * img.bytes_por_fila();
    std::uint8_t* o = destino->datos.data() + std::size_t{y} * destino->bytes_por_fila();
    for (std::uint32_t x = 0; x < ancho; ++x)
      std::copy_n(fila + fuente(x, img.ancho, ancho) * px, px, o + std::size_t{x} * px);
  }
  return destino;
}

}  // namespace quill::codec
