/*
 * Turns a photo's bytes into the catalog's five picture measures. The picture is decoded, then
 * resampled three times: 9 x 8 for the difference hash, 16 x 16 for colour, skin and lightness,
 * and 128 x 96 for sharpness. The sharpness score needs the mean lightness, so the colour step
 * runs before it. The functions on the small pictures index pixels without checking dimensions, so
 * callers must pass exactly those sizes.
 */
#include "archivista/medidas.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "archivista/textos.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/color.hpp"
#include "estomago/preview_jpeg.hpp"

namespace quill::archivista {

namespace {

// Colour families by hue in degrees, in table order (the order decides ties).
struct Familia {
  float desde, hasta;  // [desde, hasta)
  std::string_view nombre;
};
constexpr std::array<Familia, 8> kFamilias = {{
    {340.0f, 28.0f, "Rojo"},  // wraps around 0
    {28.0f, 68.0f, "Dorado / Naranja"},
    {68.0f, 110.0f, "Amarillo"},
    {110.0f, 165.0f, "Verde"},
    {165.0f, 215.0f, "Cian / Agua"},
    {215.0f, 270.0f, "Azul"},
    {270.0f, 310.0f, "Violeta"},
    {310.0f, 340.0f, "Magenta / Púrpura"},
}};

constexpr float kGradosPorRadian = 57.29578f;
constexpr float kPielCromaMin = 0.025f, kPielCromaMax = 0.22f, kPielLuzMin = 0.22f;
constexpr float kPielTonoMin = 35.0f, kPielTonoMax = 65.0f;
constexpr int kPielMinPixeles = 14;
constexpr float kCromaContada = 0.032f;
constexpr float kCromaNeutra = 0.022f;

constexpr int kFocoAncho = 128, kFocoAlto = 96;
constexpr double kFocoDivisor = 38.0, kFocoFactor = 14.5;

std::size_t familia_de(float h) {
  // Red wraps around 0, so its two bounds are joined with "or": both 350 and 10 degrees land here.
  if (h < kFamilias[0].hasta || h >= kFamilias[0].desde) return 0;
  for (std::size_t i = 1; i < kFamilias.size(); ++i)
    if (h >= kFamilias[i].desde && h < kFamilias[i].hasta) return i;
  // The ranges cover the circle without gaps, so a hue from 0 up to 360 has already returned; this
  // catches anything else, such as NaN.
  return 0;
}

}  // namespace

MedidasFoto medidas_indecodificables() {
  return MedidasFoto{std::string(textos::kNeutro), 0.45f, false, 0, 50};
}

std::uint64_t dhash_de_gris(const codec::Imagen& g) {
  std::uint64_t h = 0;
  for (std::uint32_t y = 0; y < 8; ++y) {
    // Rows are found as y times the width, so the picture must hold one byte per pixel with no row
    // padding. The ninth column exists to give x = 7 a right-hand neighbour.
    const std::uint8_t* fila = g.datos.data() + std::size_t{y} * g.ancho;
    for (std::uint32_t x = 0; x < 8; ++x)
      if (fila[x] > fila[x + 1]) h |= std::uint64_t{1} << (8 * y + x);
  }
  return h;
}

Color16 color_de_rgb(const codec::Imagen& rgb) {
  std::array<float, kFamilias.size()> sumas{};
  float suma_l = 0, suma_c = 0;
  int piel = 0;
  const std::size_t n = rgb.pixeles();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = rgb.datos.data() + 3 * i;
    const std::array<float, 3> lin = {lineal_de_srgb(p[0] / 255.0f), lineal_de_srgb(p[1] / 255.0f),
                                      lineal_de_srgb(p[2] / 255.0f)};
    const auto [l, a, b] = oklab_de_srgb_lineal(lin);
    const float c = std::sqrt(a * a + b * b);
    float h = std::atan2(b, a) * kGradosPorRadian;
    // atan2 also gives negative angles; -30 becomes 330, the magenta range.
    if (h < 0) h += 360.0f;
    if (c > kPielCromaMin && c < kPielCromaMax && l > kPielLuzMin && h >= kPielTonoMin && h <= kPielTonoMax) ++piel;
    // Each pixel votes with its chroma, so a few vivid pixels can outweigh many dull ones, and
    // near-greys, whose hue means little, do not vote.
    if (c > kCromaContada) sumas[familia_de(std::fmod(h + 360.0f, 360.0f))] += c;
    suma_l += l;
    suma_c += c;
  }
  Color16 r;
  const float cuenta = static_cast<float>(n);
  r.luma_media = std::clamp(suma_l / cuenta, 0.0f, 1.0f);
  // 14 of the 256 pixels is about 5.5 % of the picture.
  r.tiene_piel = piel >= kPielMinPixeles;
  // A nearly colourless picture skips the family vote, but its lightness and skin flag are already
  // set and are returned.
  if (suma_c / cuenta < kCromaNeutra) {
    r.familia = textos::kByNNeutro;
    return r;
  }
  std::size_t mejor = 0;
  float maximo = std::max(sumas[0], 0.0f);
  for (std::size_t i = 1; i < sumas.size(); ++i) {
    if (sumas[i] > maximo) {
      maximo = sumas[i];
      mejor = i;
    }
  }
  r.familia = kFamilias[mejor].nombre;
  return r;
}

std::uint8_t foco_de_gris(const codec::Imagen& g, float luma_media) {
  // Every term w d^2 and every partial sum is a whole number far below 2^53, so integers give
  // exactly the sums 64-bit floats would.
  std::int64_t suma = 0, pesos = 0;
  // The outermost rows and columns are left out because each pixel needs four neighbours.
  for (int y = 1; y < kFocoAlto - 1; ++y) {
    const int wy = (y >= 16 && y <= 68) ? 2 : 1;
    const std::uint8_t* f = g.datos.data() + std::size_t(y) * kFocoAncho;
    const std::uint8_t* arriba = f - kFocoAncho;
    const std::uint8_t* abajo = f + kFocoAncho;
    for (int x = 1; x < kFocoAncho - 1; ++x) {
      // Row and column weights multiply: the central block counts 4, the bands beside it 2 and the
      // corners 1.
      const int w = wy * ((x >= 28 && x <= 100) ? 2 : 1);
      // A discrete Laplacian: a flat area gives 0, and a pixel 10 levels above its four neighbours
      // gives -40, adding 1600 times its weight.
      const int d = f[x - 1] + f[x + 1] + arriba[x] + abajo[x] - 4 * f[x];
      suma += std::int64_t{w} * d * d;
      pesos += w;
    }
  }
  const double m = static_cast<double>(suma) / std::max(static_cast<double>(pesos), 1.0);
  // Dividing by lightness lifts the score of dark pictures; the lower bound keeps a near-black one
  // from dividing by almost 0.
  const double l = std::clamp(static_cast<double>(luma_media), 0.18, 0.85);
  // With m = 38 and l = 0.5 this is 14.5 times the square root of 2, rounded to 21. A flat picture
  // gives 0, which the clamp below raises to 1.
  const double s = std::round(kFocoFactor * std::sqrt(m / (kFocoDivisor * l)));
  return static_cast<std::uint8_t>(std::clamp(s, 1.0, 99.0));
}

std::optional<MedidasFoto> medir_foto(const codec::Imagen& img) {
  auto h = codec::muestrear_vecino(img, 9, 8);
  auto c = codec::muestrear_vecino(img, 16, 16);
  auto f = codec::redimensionar_triangulo(img, kFocoAncho, kFocoAlto);
  if (!h || !c || !f) return std::nullopt;
  MedidasFoto r;
  r.dhash = dhash_de_gris(codec::convertir(*h, 1, 8));
  Color16 color = color_de_rgb(codec::a_rgb8(*c));
  r.color_familia = std::move(color.familia);
  r.luma_media = color.luma_media;
  r.tiene_piel = color.tiene_piel;
  r.foco_score = foco_de_gris(codec::convertir(*f, 1, 8), r.luma_media);
  return r;
}

std::optional<codec::Imagen> decodificar_para_medidas(std::string_view bytes) {
  std::string_view fuente = bytes;
  if (auto t = estomago::extraer_preview_jpeg(bytes)) fuente = bytes.substr(t->posicion, t->longitud);
  // A placeholder, replaced in both branches below.
  Resultado<codec::Decodificada> d = error("");
  if (codec::detectar_formato(fuente) == codec::Formato::jpeg) {
    auto dim = codec::leer_dimensiones_jpeg(fuente);
    if (!dim) return std::nullopt;
    // The dimensions are read first so that a large JPEG is decoded at a reduced scale instead of
    // in full.
    d = codec::decodificar_jpeg(fuente, codec::escala_jpeg_que_cubre(dim->ancho, dim->alto, kFocoAncho, kFocoAlto));
  } else {
    d = codec::decodificar(fuente);
  }
  // A decoder warning discards the picture even when pixels came out, so damaged data does not
  // reach the measures.
  if (!d || !d->advertencia.empty()) return std::nullopt;
  return std::move(d->imagen);
}

}  // namespace quill::archivista
