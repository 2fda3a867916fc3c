/*
 * Finds faces by skin colour on a small working copy, then measures each one on the full proxy.
 * Regions come out in working-copy pixels, are turned into fractions of the picture and from there
 * into proxy pixels, so the two sizes never mix. The eye search and the focus measure share the
 * box context, which points at a grey view that itself refers to the decoded picture; both must
 * outlive it. Small or edge-touching boxes are handled by clamping and by fallback values rather
 * than by errors.
 */
#include "musculos/vision_personas/analisis.hpp"

#include <algorithm>
#include <cmath>

#include "codec/remuestreo.hpp"
#include "musculos/vision_personas/firma.hpp"

namespace quill::vision {

namespace {

// Float to unsigned integer, negative values to 0 (kept in 64 bits for the clamps that follow).
std::int64_t trunc_u(float v) { return v > 0.0f ? static_cast<std::int64_t>(v) : 0; }

}  // namespace

// A 4000 x 3000 picture gives 120 rows; a 1080 x 1920 one would give 284 and is held at 220.
// Clamping happens while the value is still a float, so an extreme shape cannot overflow the cast
// to integer.
std::uint32_t alto_trabajo(std::uint32_t ancho, std::uint32_t alto) {
  const float h =
      std::round(static_cast<float>(alto) / static_cast<float>(std::max<std::uint32_t>(ancho, 1)) *
                 static_cast<float>(kAnchoTrabajo));
  return static_cast<std::uint32_t>(
      std::clamp(h, static_cast<float>(kAltoTrabajoMin), static_cast<float>(kAltoTrabajoMax)));
}

bool es_piel(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  // Cheap rejections first: too dark, not redder than blue, or red and green too close, as in
  // greys. The colour (200, 150, 120) passes them and then gives cb of about 105 and cr of about
  // 155, both within the ranges below.
  if (r8 < 46 || g8 < 29 || b8 < 17 || r8 <= b8) return false;
  if (std::abs(static_cast<int>(r8) - static_cast<int>(g8)) <= 8) return false;
  const float r = r8, g = g8, b = b8;
  // JPEG full-range YCbCr.
  const float cb = 128.0f - 0.168736f * r - 0.331264f * g + 0.5f * b;
  const float cr = 128.0f + 0.5f * r - 0.418688f * g - 0.081312f * b;
  return cb >= 77.0f && cb <= 127.0f && cr >= 133.0f && cr <= 175.0f;
}

std::vector<std::uint8_t> mascara_piel(const codec::Imagen& rgb8) {
  std::vector<std::uint8_t> m(rgb8.pixeles());
  for (std::size_t i = 0; i < m.size(); ++i) {
    const std::uint8_t* p = rgb8.datos.data() + i * 3;
    m[i] = es_piel(p[0], p[1], p[2]) ? 1 : 0;
  }
  return m;
}

std::vector<RegionPiel> regiones_piel(const std::vector<std::uint8_t>& mascara, std::uint32_t ancho,
                                      std::uint32_t alto) {
  // The minimum grows with the mask height: 120 rows ask for 160 * 120 / 180 = 106 pixels, and 18
  // is the floor for very low masks.
  const std::uint64_t minimo = std::max<std::uint64_t>(18, std::uint64_t{kAnchoTrabajo} * alto / 180);
  std::vector<std::uint8_t> visto(mascara.size(), 0);
  std::vector<std::uint32_t> pila;
  std::vector<RegionPiel> regiones;
  for (std::uint32_t sy = 0; sy < alto; ++sy)
    for (std::uint32_t sx = 0; sx < ancho; ++sx) {
      const std::size_t semilla = std::size_t{sy} * ancho + sx;
      if (!mascara[semilla] || visto[semilla]) continue;
      // A pixel is marked when it is pushed, not when it is popped. Otherwise several neighbours
      // could push it and `n` would count it more than once.
      visto[semilla] = 1;
      // An explicit stack instead of recursion, so a region covering the whole mask cannot exhaust
      // the call stack.
      pila.assign(1, static_cast<std::uint32_t>(semilla));
      std::uint32_t x0 = sx, x1 = sx, y0 = sy, y1 = sy;
      std::uint64_t n = 0;
      while (!pila.empty()) {
        const std::uint32_t i = pila.back();
        pila.pop_back();
        ++n;
        const std::uint32_t x = i % ancho, y = i / ancho;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        const auto empujar = [&](std::uint32_t j) {
          if (mascara[j] && !visto[j]) {
            visto[j] = 1;
            pila.push_back(j);
          }
        };
        // The edge tests keep the fill from wrapping: without them, i - 1 in column 0 would be the
        // last pixel of the row above.
        if (x > 0) empujar(i - 1);
        if (x + 1 < ancho) empujar(i + 1);
        if (y > 0) empujar(i - ancho);
        if (y + 1 < alto) empujar(i + ancho);
      }
      const std::uint32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
      const float razon = static_cast<float>(w) / static_cast<float>(h);
      if (n >= minimo && razon >= 0.45f && razon <= 2.2f) regiones.push_back({x0, y0, w, h, n});
    }
  // Sorting must come before the cut to kMaxRostros, so that the largest regions are the ones
  // kept; stability leaves equal counts in scan order.
  std::stable_sort(regiones.begin(), regiones.end(),
                   [](const RegionPiel& a, const RegionPiel& b) { return a.pixeles > b.pixeles; });
  if (regiones.size() > kMaxRostros) regiones.resize(kMaxRostros);
  return regiones;
}

// No bounds are checked here: the caller must pass a rectangle that lies inside the picture.
codec::Imagen Gris::recorte(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) const {
  codec::Imagen r;
  r.ancho = w;
  r.alto = h;
  r.canales = 1;
  r.bits = 8;
  r.datos.resize(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) r.datos[std::size_t{y} * w + x] = (*this)(x0 + x, y0 + y);
  return r;
}

ContextoCaja contexto_caja(const RegionPiel& r, std::uint32_t alto_p, const Gris& g) {
  ContextoCaja c;
  const float W = static_cast<float>(g.ancho()), H = static_cast<float>(g.alto());
  c.xn = static_cast<float>(r.x) / static_cast<float>(kAnchoTrabajo);
  c.yn = static_cast<float>(r.y) / static_cast<float>(alto_p);
  c.wn = static_cast<float>(r.ancho) / static_cast<float>(kAnchoTrabajo);
  c.hn = static_cast<float>(r.alto) / static_cast<float>(alto_p);
  c.x = trunc_u(c.xn * W);
  c.y = trunc_u(c.yn * H);
  // At least 16 pixels a side, so a tiny region still has room for an eye band. The widened box
  // may reach past the picture's edge, which later steps clamp.
  c.fw = trunc_u(std::max(c.wn * W, 16.0f));
  c.fh = trunc_u(std::max(c.hn * H, 16.0f));
  // Signed: on a picture one or two pixels high H - 2 is below zero.
  c.arriba =
      std::min<std::int64_t>(c.y + trunc_u(0.22f * static_cast<float>(c.fh)), std::int64_t{g.alto()} - 2);
  c.abajo =
      std::min<std::int64_t>(c.y + trunc_u(0.48f * static_cast<float>(c.fh)), std::int64_t{g.alto()} - 1);
  c.g = &g;
  return c;
}

std::array<float, 2> localizar_ojo(const ContextoCaja& c, std::int64_t x_desde, std::int64_t x_hasta,
                                   float x_esperada) {
  // The answer when no search is possible: the expected column, about a third of the way down the
  // box.
  std::array<float, 2> r{x_esperada, c.yn + 0.34f * c.hn};
  const Gris& g = *c.g;
  const std::int64_t W = g.ancho(), H = g.alto();
  const std::int64_t xa = std::min(x_desde, W - 2), xb = std::min(x_hasta, W - 1);
  // Also keeps negative coordinates from being read: on a picture one pixel wide or high, `xa` or
  // `arriba` can be -1, and this test then fails.
  if (!(xb > xa + 2 && c.abajo > c.arriba + 2)) return r;
  const float centro = x_esperada * static_cast<float>(W);
  const float escala_x = std::max(static_cast<float>(c.fw), 1.0f);
  bool hay = false;
  float mejor = 0;
  for (std::int64_t y = c.arriba; y < c.abajo; y += 2)
    for (std::int64_t x = xa; x < xb; x += 2) {
      // Lower is better. The distance penalty is relative to the box width: in a box 100 pixels
      // wide, a point 25 pixels off the expected column counts as 7 grey levels lighter.
      const float s =
          static_cast<float>(g(x, y)) + 28.0f * std::abs(static_cast<float>(x) - centro) / escala_x;
      // `hay` lets the first point in whatever its score; after that the strict comparison keeps
      // the earliest of equal points.
      if (!hay || s < mejor) {
        hay = true;
        mejor = s;
        r = {static_cast<float>(x) / static_cast<float>(W), static_cast<float>(y) / static_cast<float>(H)};
      }
    }
  return r;
}

float medir_foco_ocular(const ContextoCaja& c, float ojo_x, float ojo_y) {
  const Gris& g = *c.g;
  const std::int64_t W = g.ancho(), H = g.alto();
  // The window follows the face size: a box 100 pixels wide gives a radius of 14, while small and
  // large ones stop at 6 and 20.
  const std::int64_t radio = std::clamp<std::int64_t>(trunc_u(0.14f * static_cast<float>(c.fw)), 6, 20);
  const std::int64_t cx = trunc_u(ojo_x * static_cast<float>(W)), cy = trunc_u(ojo_y * static_cast<float>(H));
  float suma = 0.0f;
  std::uint32_t cuenta = 0;
  // The window stays two pixels inside the picture, so the four neighbours read below always
  // exist. On a tiny picture the range is empty and `cuenta` stays 0.
  const std::int64_t y0 = std::max<std::int64_t>(cy - radio, 2), y1 = std::min(cy + radio, H - 3);
  const std::int64_t x0 = std::max<std::int64_t>(cx - radio, 2), x1 = std::min(cx + radio, W - 3);
  for (std::int64_t y = y0; y <= y1; ++y)
    for (std::int64_t x = x0; x <= x1; ++x) {
      // Four neighbours minus four times the centre: 0 on a flat area, large in size at sharp
      // edges.
      const float l = static_cast<float>(g(x - 1, y)) + static_cast<float>(g(x + 1, y)) +
                      static_cast<float>(g(x, y - 1)) + static_cast<float>(g(x, y + 1)) -
                      4.0f * static_cast<float>(g(x, y));
      suma += l * l;
      ++cuenta;
    }
  return cuenta == 0 ? 50.0f : 2.2f * std::sqrt(suma / static_cast<float>(cuenta));
}

std::vector<RostroDetectado> analizar_rostros(const codec::Imagen& d) {
  const std::uint32_t h = alto_trabajo(d.ancho, d.alto);
  auto reducida =
      codec::redimensionar(d, kAnchoTrabajo, h, codec::Filtro::triangulo, codec::PesosFiltro::f32);
  if (!reducida) return {};
  const codec::Imagen p = codec::a_rgb8(*reducida);
  const std::vector<RegionPiel> regiones = regiones_piel(mascara_piel(p), kAnchoTrabajo, h);
  const Gris g(d);
  const std::int64_t W = d.ancho, H = d.alto;
  std::vector<RostroDetectado> rostros;
  for (const RegionPiel& region : regiones) {
    const ContextoCaja c = contexto_caja(region, h, g);
    RostroDetectado f;
    f.caja = {c.xn, c.yn, c.wn, c.hn};
    // The two searches stop two pixels short of the middle on either side, so they cannot settle
    // on one point. With x = 100 and fw = 60 on a wide picture, the left covers 110 to 128 and the
    // right 132 to 150.
    const std::int64_t medio = std::min(c.x + c.fw / 2, W - 1);
    f.ojo_izq = localizar_ojo(c, c.x + c.fw / 6, std::max<std::int64_t>(medio - 2, 0), c.xn + 0.33f * c.wn);
    f.ojo_der = localizar_ojo(c, medio + 2, c.x + 5 * c.fw / 6, c.xn + 0.67f * c.wn);
    const float foco = std::round((medir_foco_ocular(c, f.ojo_izq[0], f.ojo_izq[1]) +
                                   medir_foco_ocular(c, f.ojo_der[0], f.ojo_der[1])) *
                                  0.5f);
    // The clamp keeps the value within a byte before the cast; strong edges can score far above
    // 99.
    f.foco_ocular = static_cast<std::uint8_t>(std::clamp(foco, 1.0f, 99.0f));
    const std::int64_t x0 = std::min(c.x, W), y0 = std::min(c.y, H);
    // The side is cut to what remains right of x0, and the height likewise, which meets the crop's
    // precondition. If nothing remains, the crop is empty and the signature is that of a black
    // one.
    const std::int64_t ancho = std::min<std::int64_t>(std::max<std::int64_t>(c.fw, 8), W - x0);
    const std::int64_t alto = std::min<std::int64_t>(std::max<std::int64_t>(c.fh, 8), H - y0);
    f.embedding =
        firma_rostro(g.recorte(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                               static_cast<std::uint32_t>(ancho), static_cast<std::uint32_t>(alto)));
    rostros.push_back(std::move(f));
  }
  return rostros;
}

}  // namespace quill::vision
