#include "estomago/cargar_foto.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "comun/archivo.hpp"
#include "comun/texto.hpp"
#include "estomago/orientacion_jpeg.hpp"
#include "estomago/preview_jpeg.hpp"
#include "estomago/textos.hpp"
#include "estomago/tipos_foto.hpp"
#include "recetas/sidecar.hpp"

namespace quill::estomago {

namespace {

using Reloj = std::chrono::steady_clock;

constexpr std::string_view kMimeJpeg = "image/jpeg";
constexpr std::string_view kMimePng = "image/png";
constexpr std::string_view kMimeWebp = "image/webp";
// A RAW preview that cannot be decoded is announced with the usual camera size.
constexpr std::uint32_t kAnchoPreviewDanado = 6000, kAltoPreviewDanado = 4000;
constexpr int kCalidadJpegRecodificado = 75;
// The size check decodes JPEGs at 1/8 in the DCT: every coefficient is still entropy-decoded.
constexpr int kEscalaComprobacion = 8;

// Files passed on as they are, by `formato`.
struct TipoDirecto {
  std::string_view formato, mime, error;
};
constexpr std::array<TipoDirecto, 4> kDirectos{{
    {"JPG", kMimeJpeg, textos::kJpegInvalido},
    {"JPEG", kMimeJpeg, textos::kJpegInvalido},
    {"PNG", kMimePng, textos::kPngInvalido},
    {"WEBP", kMimeWebp, textos::kWebpInvalido},
}};

double ms_desde(Reloj::time_point t) {
  return std::chrono::duration<double, std::milli>(Reloj::now() - t).count();
}

struct Medida {
  std::uint32_t ancho = 0, alto = 0;
};

// Decodes only to learn the size; the pixels are dropped. `estricto`: a TurboJPEG warning
// (damaged but decodable data) counts as a failure.
Resultado<Medida> medir(std::string_view bytes, bool estricto) {
  if (codec::detectar_formato(bytes) == codec::Formato::jpeg) {
    auto dim = codec::leer_dimensiones_jpeg(bytes);
    if (!dim) return Error{dim.error()};
    auto d = codec::decodificar_jpeg(bytes, kEscalaComprobacion);
    if (!d) return Error{d.error()};
    if (estricto && !d->advertencia.empty()) return Error{d->advertencia};
    return Medida{dim->ancho, dim->alto};
  }
  auto d = codec::decodificar(bytes);
  if (!d) return Error{d.error()};
  if (estricto && !d->advertencia.empty()) return Error{d->advertencia};
  return Medida{d->imagen.ancho, d->imagen.alto};
}

struct Imagen {
  std::string propia;            // re-encoded picture (empty: the slice below is the picture)
  std::string_view bytes;        // the picture's bytes
  std::string_view mime;
  std::uint32_t ancho = 0, alto = 0;
};

// Decodes the whole file and re-encodes it (JPEG for a RAW without preview, else PNG).
Resultado<Imagen> recodificar(std::string_view bytes, std::string_view prefijo_error, bool jpeg) {
  auto d = codec::decodificar(bytes);
  if (!d) return error(std::string(prefijo_error) + d.error());
  auto cod = jpeg ? codec::codificar_jpeg(d->imagen, kCalidadJpegRecodificado)
                  : codec::codificar_png(d->imagen);
  if (!cod) return Error{cod.error()};
  Imagen im;
  im.propia = std::move(*cod);
  im.bytes = im.propia;
  im.mime = jpeg ? kMimeJpeg : kMimePng;
  im.ancho = d->imagen.ancho;
  im.alto = d->imagen.alto;
  return im;
}

Resultado<Imagen> imagen_raw(std::string_view bytes) {
  const auto tramo = extraer_preview_jpeg(bytes);
  if (!tramo) return recodificar(bytes, textos::kRawSinPreview, true);
  Imagen im;
  im.bytes = bytes.substr(tramo->posicion, tramo->longitud);
  im.mime = kMimeJpeg;
  if (auto m = medir(im.bytes, true)) {
    im.ancho = m->ancho;
    im.alto = m->alto;
  } else {
    im.ancho = kAnchoPreviewDanado;
    im.alto = kAltoPreviewDanado;
  }
  return im;
}

Resultado<Imagen> imagen_por_formato(std::string_view bytes, std::string_view formato) {
  for (const TipoDirecto& t : kDirectos) {
    if (t.formato != formato) continue;
    // The media type follows the name, the decoder the content.
    auto m = medir(bytes, false);
    if (!m) return error(std::string(t.error) + m.error());
    Imagen im;
    im.bytes = bytes;
    im.mime = t.mime;
    im.ancho = m->ancho;
    im.alto = m->alto;
    return im;
  }
  return recodificar(bytes, textos::kErrorDecodificando, false);
}

// The data URL of the picture; a JPEG's copy says Orientation 1 (the page turns it itself).
std::string data_url_de(const Imagen& im) {
  if (codec::detectar_formato(im.bytes) == codec::Formato::jpeg) {
    std::string copia(im.bytes);
    anular_orientacion(copia);
    return codec::data_url(im.mime, copia);
  }
  return codec::data_url(im.mime, im.bytes);
}

std::string reemplazar(std::string_view molde, std::string_view a, std::string_view b) {
  std::string r(molde);
  if (auto p = r.find("{}"); p != std::string::npos) r.replace(p, 2, a);
  if (auto p = r.find("{}"); p != std::string::npos) r.replace(p, 2, b);
  return r;
}

}  // namespace

Resultado<FotoCargada> cargar_foto(const std::filesystem::path& ruta, TiemposCarga* tiempos) {
  TiemposCarga t;
  const Reloj::time_point inicio = Reloj::now();
  auto leido = leer_archivo(ruta, kMaxBytesFoto);
  if (!leido) return error(reemplazar(textos::kNoSeLeyo, ruta_a_texto(ruta), leido.error()));
  const std::string& bytes = *leido;
  t.lectura = ms_desde(inicio);

  Reloj::time_point paso = Reloj::now();
  FotoCargada f;
  f.es_raw = es_archivo_raw(ruta);
  f.exif = leer_exif(std::string_view(bytes));
  f.formato = formato_de(ruta);
  t.resto = ms_desde(paso);

  paso = Reloj::now();
  auto imagen = f.es_raw ? imagen_raw(bytes) : imagen_por_formato(bytes, f.formato);
  if (!imagen) return Error{imagen.error()};
  f.ancho = imagen->ancho;
  f.alto = imagen->alto;
  t.tamano = ms_desde(paso);

  paso = Reloj::now();
  f.data_url = data_url_de(*imagen);
  t.base64 = ms_desde(paso);

  paso = Reloj::now();
  f.receta_sidecar = recetas::receta_de_foto(ruta);
  f.nombre = nombre_de(ruta);
  f.ruta = ruta_a_texto(ruta);
  f.tamano_mb = static_cast<float>(bytes.size()) * 0x1p-20f;
  t.resto += ms_desde(paso);

  const auto transcurrido = Reloj::now() - inicio;
  const auto seg = std::chrono::duration_cast<std::chrono::seconds>(transcurrido);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(transcurrido - seg);
  f.tiempo_ms = (static_cast<float>(seg.count()) + static_cast<float>(ns.count()) / 1e9f) * 1000.0f;
  if (tiempos) *tiempos = t;
  return f;
}

}  // namespace quill::estomago
