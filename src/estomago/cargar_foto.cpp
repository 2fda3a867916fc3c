#include "estomago/cargar_foto.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "comun/plantilla.hpp"
#include "comun/texto.hpp"
#include "estomago/lectura_foto.hpp"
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

// The picture to send: the file's own bytes or a slice of them (checked by decoding), or a
// re-encoded copy of the decoded file.
struct Plan {
  std::string_view bytes;
  std::string_view mime;
  std::string propia;             // re-encoded picture (then `bytes` points into it)
  bool medir = false;             // the size is still to be learnt by decoding `bytes`
  bool preview = false;           // a RAW preview: strict check, failure is not an error
  std::string_view error;         // prefix of a failed check of a file passed on as it is
  std::uint32_t ancho = 0, alto = 0;
};

// Decodes the whole file and re-encodes it (JPEG for a RAW without preview, else PNG).
Resultado<Plan> recodificar(std::string_view bytes, std::string_view prefijo_error, bool jpeg) {
  auto d = codec::decodificar(bytes);
  if (!d) return error(std::string(prefijo_error) + d.error());
  auto cod = jpeg ? codec::codificar_jpeg(d->imagen, kCalidadJpegRecodificado)
                  : codec::codificar_png(d->imagen);
  if (!cod) return Error{cod.error()};
  Plan p;
  p.propia = std::move(*cod);
  p.mime = jpeg ? kMimeJpeg : kMimePng;
  p.ancho = d->imagen.ancho;
  p.alto = d->imagen.alto;
  return p;
}

Resultado<Plan> planear(std::string_view bytes, bool es_raw, std::string_view formato) {
  if (es_raw) {
    const auto tramo = extraer_preview_jpeg(bytes);
    if (!tramo) return recodificar(bytes, textos::kRawSinPreview, true);
    Plan p;
    p.bytes = bytes.substr(tramo->posicion, tramo->longitud);
    p.mime = kMimeJpeg;
    p.medir = p.preview = true;
    return p;
  }
  for (const TipoDirecto& t : kDirectos) {
    if (t.formato != formato) continue;
    // The media type follows the name, the decoder the content.
    Plan p;
    p.bytes = bytes;
    p.mime = t.mime;
    p.medir = true;
    p.error = t.error;
    return p;
  }
  return recodificar(bytes, textos::kErrorDecodificando, false);
}

// The data URL of the picture; a JPEG's, PNG's or WebP's copy says Orientation 1 (the page
// turns it itself).
std::string data_url_de(std::string_view bytes, std::string_view mime) {
  const codec::Formato f = codec::detectar_formato(bytes);
  if ((f == codec::Formato::jpeg || f == codec::Formato::png || f == codec::Formato::webp) &&
      !campos_orientacion(bytes).empty()) {
    std::string copia(bytes);
    anular_orientacion(copia);
    return codec::data_url(mime, copia);
  }
  return codec::data_url(mime, bytes);
}

// The size check on its own thread while the caller builds the data URL; on the caller's
// thread when no thread can be started.
class MedidaEnCurso {
 public:
  MedidaEnCurso(std::string_view bytes, bool estricto, double& ms) : bytes_(bytes), estricto_(estricto), ms_(ms) {
    try {
      hilo_ = std::thread([this] { correr(); });
    } catch (const std::system_error&) {
      correr();
    }
  }
  ~MedidaEnCurso() {
    if (hilo_.joinable()) hilo_.join();
  }
  Resultado<Medida>& esperar() {
    if (hilo_.joinable()) hilo_.join();
    return *resultado_;
  }

 private:
  void correr() {
    const auto t = Reloj::now();
    try {
      resultado_.emplace(medir(bytes_, estricto_));
    } catch (const std::exception& e) {  // an exception must not end the process from this thread
      resultado_.emplace(error(e.what()));
    }
    ms_ = ms_desde(t);
  }
  std::string_view bytes_;
  bool estricto_;
  double& ms_;
  std::optional<Resultado<Medida>> resultado_;
  std::thread hilo_;
};

}  // namespace

Resultado<FotoCargada> cargar_foto(const std::filesystem::path& ruta, TiemposCarga* tiempos) {
  TiemposCarga t;
  const Reloj::time_point inicio = Reloj::now();
  auto leido = leer_foto(ruta, kMaxBytesFoto);
  if (!leido) return error(rellenar(textos::kNoSeLeyo, ruta_a_texto(ruta), leido.error()));
  const std::string_view bytes = leido->vista();
  t.lectura = ms_desde(inicio);

  FotoCargada f;
  f.es_raw = es_archivo_raw(ruta);
  f.formato = formato_de(ruta);
  Reloj::time_point paso = Reloj::now();
  auto plan = planear(bytes, f.es_raw, f.formato);
  if (!plan) return Error{plan.error()};
  if (!plan->propia.empty()) plan->bytes = plan->propia;
  const double planeado = ms_desde(paso);

  double medido = 0;
  std::optional<MedidaEnCurso> medida;
  if (plan->medir) medida.emplace(plan->bytes, plan->preview, medido);

  paso = Reloj::now();
  f.exif = leer_exif(bytes);
  // A container whose own EXIF says nothing of orientation (RAF, CR3) leaves it to its preview,
  // whose tag the data URL's copy clears: the page must turn the picture instead.
  if (plan->preview && f.exif.orientacion == 0) f.exif.orientacion = leer_exif(plan->bytes).orientacion;
  f.receta_sidecar = recetas::receta_de_foto(ruta);
  f.nombre = nombre_de(ruta);
  f.ruta = ruta_a_texto(ruta);
  f.tamano_mb = static_cast<float>(bytes.size()) * 0x1p-20f;
  t.resto = ms_desde(paso);

  paso = Reloj::now();
  f.data_url = data_url_de(plan->bytes, plan->mime);
  t.base64 = ms_desde(paso);

  f.ancho = plan->ancho;
  f.alto = plan->alto;
  if (medida) {
    const auto& m = medida->esperar();
    if (m) {
      f.ancho = m->ancho;
      f.alto = m->alto;
    } else if (plan->preview) {
      f.ancho = kAnchoPreviewDanado;
      f.alto = kAltoPreviewDanado;
    } else {
      return error(std::string(plan->error) + m.error());
    }
  }
  t.tamano = planeado + medido;

  const auto transcurrido = Reloj::now() - inicio;
  const auto seg = std::chrono::duration_cast<std::chrono::seconds>(transcurrido);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(transcurrido - seg);
  f.tiempo_ms = (static_cast<float>(seg.count()) + static_cast<float>(ns.count()) / 1e9f) * 1000.0f;
  if (tiempos) *tiempos = t;
  return f;
}

}  // namespace quill::estomago
