// Face and eye analysis on a small proxy picture: a skin mask on a 160-pixel-wide working copy,
// its connected regions as face boxes, the darkest point near each expected eye, a Laplacian
// sharpness around each eye. Pure arithmetic in 32-bit floats; no files.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/imagen.hpp"

namespace quill::vision {

inline constexpr std::uint32_t kAnchoTrabajo = 160;
inline constexpr std::uint32_t kAltoTrabajoMin = 60, kAltoTrabajoMax = 220;
inline constexpr std::size_t kMaxRostros = 6;
// Pixels a proxy may announce: whole camera photos (24 to 100 MP) still work, while a small
// compressed file announcing gigapixels is refused before any buffer exists.
inline constexpr std::uint64_t kMaxPixelesVision = 200'000'000;

// round(H / max(W, 1) * 160), clamped to 60 .. 220.
std::uint32_t alto_trabajo(std::uint32_t ancho, std::uint32_t alto);

bool es_piel(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// One byte per pixel (1 skin, 0 not) of an 8-bit RGB picture, row-major.
std::vector<std::uint8_t> mascara_piel(const codec::Imagen& rgb8);

struct RegionPiel {
  std::uint32_t x = 0, y = 0, ancho = 0, alto = 0;
  std::uint64_t pixeles = 0;
};
// Regions of 4-connected skin pixels that pass the size (max(18, 160 h / 180) pixels, h the
// mask height) and shape (0.45 <= width / height <= 2.2) filters, largest first (equal counts
// in seed order), at most six.
std::vector<RegionPiel> regiones_piel(const std::vector<std::uint8_t>& mascara, std::uint32_t ancho,
                                      std::uint32_t alto);

// The grey picture G, read only where it is needed: each pixel the Rec. 709 luma the codec's
// grey conversion gives.
class Gris {
 public:
  explicit Gris(const codec::Imagen& d) : d_(d) {}
  std::uint8_t operator()(std::int64_t x, std::int64_t y) const {
    return codec::luma8(d_, static_cast<std::size_t>(y) * d_.ancho + static_cast<std::size_t>(x));
  }
  std::uint32_t ancho() const { return d_.ancho; }
  std::uint32_t alto() const { return d_.alto; }
  // The columns x0 .. x0 + w - 1 and rows y0 .. y0 + h - 1 as a grey 8-bit picture.
  codec::Imagen recorte(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) const;

 private:
  const codec::Imagen& d_;
};

// One face box on the proxy D (W x H) and its eye band.
struct ContextoCaja {
  float xn = 0, yn = 0, wn = 0, hn = 0;       // normalised box
  std::int64_t x = 0, y = 0, fw = 0, fh = 0;  // box on D, in pixels
  std::int64_t arriba = 0, abajo = 0;         // eye band rows
  const Gris* g = nullptr;
};
ContextoCaja contexto_caja(const RegionPiel& r, std::uint32_t alto_p, const Gris& g);

// Darkest point (with a pull towards the expected column) of the eye band between x_desde and
// x_hasta, stepping 2 pixels; (expected_x, yn + 0.34 hn) when the band does not fit. Result as
// fractions of W and H.
std::array<float, 2> localizar_ojo(const ContextoCaja& c, std::int64_t x_desde, std::int64_t x_hasta,
                                   float x_esperada);

// 2.2 sqrt(mean of squared Laplacians) in a window around the eye; 50 when no pixel fits.
float medir_foco_ocular(const ContextoCaja& c, float ojo_x, float ojo_y);

struct RostroDetectado {
  std::array<float, 4> caja{};
  std::array<float, 2> ojo_izq{}, ojo_der{};
  bool es_persona = true;
  std::uint8_t foco_ocular = 50;
  std::vector<float> embedding;
  std::optional<std::string> persona_id, persona_nombre;
  float similitud = 0;
};

// Boxes, eyes, focus and signature of every face found on the decoded proxy D (matching left
// to the caller).
std::vector<RostroDetectado> analizar_rostros(const codec::Imagen& d);

}  // namespace quill::vision
