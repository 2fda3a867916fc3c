// Picture allocation under the pixel limit, layout conversion and format sniffing.
#include "codec/imagen.hpp"

#include <algorithm>

#include <array>
#include <cstring>

#include "codec/detalle.hpp"
#include "codec/presupuesto.hpp"
#include "codec/textos.hpp"
#include "comun/texto.hpp"

namespace quill::codec {

using detalle::rellenar;

// Checks picture sizes, allocates pictures, converts their sample layout and recognises formats
// from first bytes or extensions. Allocation goes through the size check first, and the decoders'
// variant also takes a share of a common memory budget, which travels with the picture. Conversion
// passes each sample through a 16-bit value, so one set of helpers serves both depths. The grey
// arithmetic is shared by convertir and luma8, whose results must agree. Format names, MIME types,
// signatures and extensions are kept in small constant tables searched in order.
Estado comprobar_tamano(std::uint64_t ancho, std::uint64_t alto, std::uint64_t maximo) {
  if (ancho == 0 || alto == 0) return error(rellenar(textos::kTamanoCero, ancho, alto));
  // A caller can lower the limit but not raise it, whatever value it passes.
  maximo = std::min(maximo, kMaxPixeles);
  // Each side is checked first so the product cannot overflow 64 bits.
  if (ancho > maximo || alto > maximo || ancho * alto > maximo)
    return error(rellenar(textos::kTamanoExcesivo, ancho, alto, maximo / 1000000));
  return exito();
}

namespace {
// Layout is tested before size, so code after this check can rely on 1 to 4 channels of 8 or 16
// bits and on a pixel count within kMaxPixeles.
Estado comprobar_imagen(std::uint64_t ancho, std::uint64_t alto, int canales, int bits) {
  if (canales < 1 || canales > 4 || (bits != 8 && bits != 16))
    return error(rellenar(textos::kDisposicion, canales, bits));
  return comprobar_tamano(ancho, alto);
}
}  // namespace

Resultado<Imagen> crear_imagen(std::uint64_t ancho, std::uint64_t alto, int canales, int bits,
                               bool sin_rellenar) {
  if (auto t = comprobar_imagen(ancho, alto, canales, bits); !t) return error(t.error());
  Imagen img;
  img.ancho = static_cast<std::uint32_t>(ancho);
  img.alto = static_cast<std::uint32_t>(alto);
  img.canales = static_cast<std::uint8_t>(canales);
  img.bits = static_cast<std::uint8_t>(bits);
  // The narrowing casts above and this product rely on the check: at most 512 Mi pixels * 4
  // channels * 2 bytes = 4 GiB.
  const std::size_t n = img.pixeles() * img.canales * img.bytes_por_muestra();
  if (sin_rellenar)
    img.datos.resize(n);
  else
    img.datos.assign(n, 0);
  return img;
}

Resultado<Imagen> crear_imagen_decodificada(std::uint64_t ancho, std::uint64_t alto, int canales, int bits,
                                            std::uint64_t bytes_de_mas) {
  if (auto t = comprobar_imagen(ancho, alto, canales, bits); !t) return error(t.error());
  // Computed after the check for the same reason as in crear_imagen: unchecked sides could
  // overflow the product. It must equal the size crear_imagen allocates, or the budget would be
  // charged a wrong amount.
  const std::uint64_t bytes = ancho * alto * static_cast<std::uint64_t>(canales) * (bits / 8);
  // The reservation comes before the allocation, so a picture that has to wait for budget holds no
  // buffer meanwhile.
  auto reserva = presupuesto_decodificacion().reservar(bytes + bytes_de_mas);
  if (!reserva) return error(reserva.error());
  auto img = crear_imagen(ancho, alto, canales, bits, true);
  // Held through a shared pointer, so copies of the picture share one reservation instead of
  // charging the budget again.
  if (img) img->reserva = std::make_shared<ReservaMemoria>(std::move(*reserva));
  return img;
}

namespace {

// Sample as 16-bit (8-bit widened by 257) and back.
inline std::uint32_t leer16(const Imagen& img, std::size_t i) {
  return img.bits == 16 ? img.muestras16()[i] : img.datos[i] * 257u;
}
// Adding 32767, half the divisor, rounds to nearest. A widened 8-bit sample comes back unchanged:
// 128 * 257 = 32896, and 32896 * 255 / 65535 = 128. The largest numerator, 65535 * 255 + 32767,
// fits in 32 bits.
inline std::uint8_t a_8_bits(std::uint32_t v16) { return static_cast<std::uint8_t>((v16 * 255u + 32767u) / 65535u); }
inline void escribir(Imagen& img, std::size_t i, std::uint32_t v16) {
  if (img.bits == 16)
    img.muestras16()[i] = static_cast<std::uint16_t>(v16);
  else
    img.datos[i] = a_8_bits(v16);
}
// Rec. 709 luma of the (sRGB-encoded) 16-bit samples, rounded to nearest.
inline std::uint32_t luma16(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // The weights add up to 1, so equal r, g and b give that same value back and grey passes through
  // unchanged.
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return static_cast<std::uint32_t>(y + 0.5);
}

}  // namespace

namespace {
// Works on interleaved pixels whose last channel is alpha; `max` is the opaque value for T. Adding
// a / 2 rounds to nearest: 8-bit colour 64 with alpha 128 becomes (64 * 255 + 64) / 128 = 128. In
// 16 bits the numerator peaks just below 2^32, so 32-bit arithmetic suffices.
template <class T>
void desmultiplicar(T* m, std::size_t pixeles, std::size_t canales, std::uint32_t max) {
  for (std::size_t p = 0; p < pixeles; ++p, m += canales) {
    const std::uint32_t a = m[canales - 1];
    if (a == max) continue;
    // The bound leaves alpha itself untouched. A colour above its alpha, which proper
    // premultiplied data does not have, is capped: 200 with alpha 100 would give 510 and becomes
    // 255.
    for (std::size_t k = 0; k + 1 < canales; ++k)
      m[k] = static_cast<T>(a == 0 ? 0 : std::min<std::uint32_t>(max, (m[k] * max + a / 2) / a));
  }
}
}  // namespace

void desmultiplicar_alfa(Imagen& img) {
  if (!img.tiene_alfa()) return;
  if (img.bits == 16)
    desmultiplicar(img.muestras16(), img.pixeles(), img.canales, 65535);
  else
    desmultiplicar(img.datos.data(), img.pixeles(), img.canales, 255);
}

Imagen convertir(const Imagen& img, std::uint8_t canales, std::uint8_t bits) {
  // With nothing to convert the result is a plain copy, which also shares the source's memory
  // reservation; a converted picture starts without one.
  if (img.canales == canales && img.bits == bits) return img;
  Imagen r;
  r.ancho = img.ancho;
  r.alto = img.alto;
  r.canales = canales;
  r.bits = bits;
  const std::size_t n = img.pixeles();
  r.datos.resize(n * canales * r.bytes_por_muestra());  // every sample is written below
  // This shortcut must give the same values as the general loop below and as luma8, so a change to
  // the rounding or weights belongs in the shared helpers.
  if (img.bits == 8 && bits == 8 && canales == 1 && img.canales >= 3) {
    // 8-bit colour to 8-bit grey (the archive's measures, per photo): the arithmetic below
    // without its per-sample layout tests.
    const std::uint8_t* o = img.datos.data();
    for (std::size_t p = 0; p < n; ++p, o += img.canales)
      r.datos[p] = a_8_bits(luma16(o[0] * 257u, o[1] * 257u, o[2] * 257u));
    return r;
  }
  const bool color_origen = img.canales >= 3;
  const bool color_destino = canales >= 3;
  const int color_o = color_origen ? 3 : 1;
  const int color_d = color_destino ? 3 : 1;
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t o = p * img.canales;
    const std::size_t d = p * canales;
    std::array<std::uint32_t, 3> c{};
    if (color_origen) {
      c = {leer16(img, o), leer16(img, o + 1), leer16(img, o + 2)};
    } else {
      // One grey value fills all three entries, so the writing step below need not know whether
      // the source had colour.
      c.fill(leer16(img, o));
    }
    if (color_destino) {
      for (int k = 0; k < 3; ++k) escribir(r, d + k, c[k]);
    } else {
      escribir(r, d, luma16(c[0], c[1], c[2]));
    }
    // Alpha sits right after the colour samples, at offset 1 or 3. From grey + alpha to RGBA it is
    // read at o + 1 and written at d + 3; a source without alpha yields 65535, opaque at either
    // depth.
    if (r.tiene_alfa())
      escribir(r, d + color_d, img.tiene_alfa() ? leer16(img, o + color_o) : 65535u);
  }
  return r;
}

std::uint8_t luma8(const Imagen& img, std::size_t p) {
  const std::size_t o = p * img.canales;
  if (img.canales == 1 && img.bits == 8) return img.datos[o];  // convertir copies this layout
  // With one or two channels the first sample is the grey, and alpha is ignored as convertir does
  // when dropping it.
  if (img.canales < 3) {
    const std::uint32_t v = leer16(img, o);
    return a_8_bits(luma16(v, v, v));
  }
  return a_8_bits(luma16(leer16(img, o), leer16(img, o + 1), leer16(img, o + 2)));
}

namespace {

struct Firma {
  std::size_t desplazamiento;
  std::string_view bytes;
};
struct Sniffer {
  Formato formato;
  Firma a;
  Firma b;  // second signature that must also match (empty: none)
};

using namespace std::string_view_literals;
// The sv literals carry their length, so the zero bytes inside the TIFF signatures are compared
// too. RIFF alone also opens other kinds of file, hence the second signature at offset 8, past the
// four-byte size field.
constexpr std::array<Sniffer, 7> kFirmas{{
    {Formato::jpeg, {0, "\xFF\xD8\xFF"sv}, {0, ""sv}},
    {Formato::png, {0, "\x89PNG\r\n\x1A\n"sv}, {0, ""sv}},
    {Formato::tiff, {0, "II*\0"sv}, {0, ""sv}},
    {Formato::tiff, {0, "MM\0*"sv}, {0, ""sv}},
    {Formato::tiff, {0, "II+\0"sv}, {0, ""sv}},  // BigTIFF
    {Formato::tiff, {0, "MM\0+"sv}, {0, ""sv}},
    {Formato::webp, {0, "RIFF"sv}, {8, "WEBP"sv}},
}};

// The length test comes first because compare throws when the offset lies beyond the end. Short
// input simply does not match: WebP needs 12 bytes. An empty signature at offset 0 matches any
// input.
bool coincide(std::string_view bytes, const Firma& f) {
  return bytes.size() >= f.desplazamiento + f.bytes.size() &&
         bytes.compare(f.desplazamiento, f.bytes.size(), f.bytes) == 0;
}

}  // namespace

Formato detectar_formato(std::string_view bytes) {
  for (const auto& s : kFirmas)
    if (coincide(bytes, s.a) && coincide(bytes, s.b)) return s.formato;
  return Formato::desconocido;
}

namespace {
struct DatosFormato {
  Formato formato;
  std::string_view nombre;
  std::string_view mime;
};
// The desconocido row must stay first, since datos falls back to row 0.
constexpr std::array<DatosFormato, 5> kDatos{{
    {Formato::desconocido, "desconocido", "application/octet-stream"},
    {Formato::jpeg, "JPEG", "image/jpeg"},
    {Formato::png, "PNG", "image/png"},
    {Formato::tiff, "TIFF", "image/tiff"},
    {Formato::webp, "WebP", "image/webp"},
}};
struct Extension {
  std::string_view ext;
  Formato formato;
};
constexpr std::array<Extension, 6> kExtensiones{{
    {"jpg", Formato::jpeg},
    {"jpeg", Formato::jpeg},
    {"png", Formato::png},
    {"tif", Formato::tiff},
    {"tiff", Formato::tiff},
    {"webp", Formato::webp},
}};
const DatosFormato& datos(Formato f) {
  for (const auto& d : kDatos)
    if (d.formato == f) return d;
  return kDatos[0];
}
}  // namespace

std::string_view nombre_formato(Formato f) { return datos(f).nombre; }
std::string_view tipo_mime(Formato f) { return datos(f).mime; }

Formato formato_por_extension(std::string_view extension) {
  for (const auto& e : kExtensiones)
    if (igual_sin_mayusculas_ascii(e.ext, extension)) return e.formato;
  return Formato::desconocido;
}

}  // namespace quill::codec
