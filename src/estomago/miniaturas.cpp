/*
 * Makes gallery thumbnails and keeps recent ones in memory. A file is read, its picture (for a
 * RAW, the embedded preview) is decoded, resized to the fit, encoded as JPEG and wrapped in a data
 * URL. JPEGs may be decoded at reduced scale, so their true size is taken from the header and
 * carried alongside the pixels. The cache pairs a map with a list of paths in storing order, both
 * under one mutex, and is consulted only by the caching entry point.
 */
#include "estomago/miniaturas.hpp"

#include <cmath>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/texto.hpp"
#include "estomago/cargar_foto.hpp"
#include "estomago/lectura_foto.hpp"
#include "estomago/preview_jpeg.hpp"
#include "estomago/textos.hpp"
#include "estomago/tipos_foto.hpp"

namespace quill::estomago {

namespace {

std::string con(std::string_view prefijo, const std::string& detalle) { return std::string(prefijo) + detalle; }

// JPEGs decode at the smallest DCT scale whose result still covers the fit.
Resultado<codec::Decodificada> decodificar_para(codec::Formato f, std::string_view bytes, Tamano objetivo) {
  if (f == codec::Formato::jpeg) {
    // The target size matters only here; other formats, and a JPEG whose header cannot be read, go
    // to the plain decoder.
    if (auto d = codec::leer_dimensiones_jpeg(bytes)) {
      const int escala = codec::escala_jpeg_que_cubre(d->ancho, d->alto, objetivo.ancho, objetivo.alto);
      return codec::decodificar_jpeg(bytes, escala);
    }
  }
  return codec::decodificar_como(f, bytes);
}

Tamano tamano_original(codec::Formato f, std::string_view bytes, const codec::Imagen* decodificada) {
  // The header gives the full size, which a reduced decode no longer shows. Other formats have a
  // size only once decoded; before that the result is 0 x 0.
  if (f == codec::Formato::jpeg)
    if (auto d = codec::leer_dimensiones_jpeg(bytes)) return {d->ancho, d->alto};
  return decodificada ? Tamano{decodificada->ancho, decodificada->alto} : Tamano{};
}

Resultado<std::string> codificar(const codec::Imagen& img, Tamano original) {
  codec::Imagen rgb = codec::a_rgb8(img);
  // The fit comes from the original size, not the decoded one, because rounding in a reduced
  // decode could shift the proportions.
  const Tamano t = encajar_miniatura(original.ancho, original.alto);
  // Resizing is skipped only when both the original and the decoded picture are exactly 96 x 96; a
  // larger JPEG that happens to decode to 96 x 96 still goes through it.
  if (!(original.ancho == kLadoMiniatura && original.alto == kLadoMiniatura && rgb.ancho == kLadoMiniatura &&
        rgb.alto == kLadoMiniatura)) {
    auto r = codec::redimensionar_triangulo(rgb, t.ancho, t.alto);
    if (!r) return error(con(textos_miniaturas::kErrorCodificarMiniatura, r.error()));
    rgb = std::move(*r);
  }
  auto jpeg = codec::codificar_jpeg(rgb, kCalidadMiniatura);
  if (!jpeg) return error(con(textos_miniaturas::kErrorCodificarMiniatura, jpeg.error()));
  return codec::data_url("image/jpeg", *jpeg);
}

}  // namespace

// The tighter side sets the scale: 6000 x 4000 gives 0.016 and 96 x 64, and 48 x 24 gives 2 and 96
// x 48. For 10000 x 20 the short side comes to 0.19, rounds to 0 and is raised to 1.
Tamano encajar_miniatura(std::uint32_t ancho, std::uint32_t alto) {
  // Avoids dividing by zero; a size not yet known also ends up here.
  if (ancho == 0 || alto == 0) return {1, 1};
  const double r = std::min(double(kLadoMiniatura) / ancho, double(kLadoMiniatura) / alto);
  auto lado = [r](std::uint32_t x) {
    return static_cast<std::uint32_t>(std::max(1.0, std::round(double(x) * r)));
  };
  return {lado(ancho), lado(alto)};
}

// Returns a copy made under the lock, so a later eviction cannot touch it. A hit does not move the
// path in the list.
std::optional<std::string> CacheMiniaturas::buscar(const std::string& clave) {
  std::lock_guard l(m_);
  auto it = mapa_.find(clave);
  if (it == mapa_.end()) return std::nullopt;
  return it->second;
}

void CacheMiniaturas::guardar(const std::string& clave, std::string data_url) {
  std::lock_guard l(m_);
  // Exactly one path per store once full; a path stored twice (two overlapping misses) is
  // in the list twice, and its second eviction finds nothing left in the map.
  if (orden_.size() >= kMaxMiniaturas) mapa_.erase(sacar_ruta_mas_antigua());
  // Pushed after the eviction, so the list never grows past 300.
  orden_.push_back(clave);
  mapa_[clave] = std::move(data_url);
}

std::string CacheMiniaturas::sacar_ruta_mas_antigua() {
  std::string r = std::move(orden_.front());
  orden_.pop_front();
  return r;
}

std::size_t CacheMiniaturas::entradas_lista() {
  std::lock_guard l(m_);
  return orden_.size();
}

// Can be lower than the list's count, since a path listed twice has one map entry.
std::size_t CacheMiniaturas::entradas_mapa() {
  std::lock_guard l(m_);
  return mapa_.size();
}

CacheMiniaturas& cache_miniaturas() {
  // Initialised once even if several threads arrive together; as it is never destroyed, a thread
  // still running at exit finds a live mutex.
  static auto* c = new CacheMiniaturas();  // process-wide, never destroyed
  return *c;
}

Resultado<std::string> hacer_miniatura(const std::filesystem::path& ruta) {
  try {
    if (es_archivo_raw(ruta)) {
      // Read whole (in parallel, into huge pages: the page faults of a fresh buffer cost more
      // than the copy); only the preview is decoded.
      auto bytes = leer_foto(ruta, kMaxBytesFoto);
      if (!bytes) return error(con(textos_miniaturas::kErrorLeyendoRaw, bytes.error()));
      auto tramo = extraer_preview_jpeg(bytes->vista());
      if (!tramo) return error(std::string(textos_miniaturas::kRawSinPreview));
      // A view into bytes, which must stay alive until the decode is done.
      const std::string_view preview = bytes->vista().substr(tramo->posicion, tramo->longitud);
      const codec::Formato f = codec::detectar_formato(preview);
      const Tamano original = tamano_original(f, preview, nullptr);
      auto d = decodificar_para(f, preview, encajar_miniatura(original.ancho, original.alto));
      if (!d) return error(con(textos_miniaturas::kErrorDecodificandoPreview, d.error()));
      // Only a JPEG can have been decoded at reduced scale; for other formats the decoded size is
      // the original one.
      return codificar(d->imagen, f == codec::Formato::jpeg ? original : Tamano{d->imagen.ancho, d->imagen.alto});
    }
    // Other files: the decoder chosen by the extension, not by the content.
    const codec::Formato f = codec::formato_por_extension(ruta.extension().string().substr(
        ruta.extension().empty() ? 0 : 1));
    if (f == codec::Formato::desconocido)
      return error(con(textos_miniaturas::kErrorAbriendoImagen,
                               std::string(textos_miniaturas::kExtensionNoAdmitida) + ruta_a_texto(ruta.filename())));
    auto bytes = leer_foto(ruta, kMaxBytesFoto);
    if (!bytes) return error(con(textos_miniaturas::kErrorAbriendoImagen, bytes.error()));
    // For formats other than JPEG this is 0 x 0 and the fit 1 x 1, which the decoder call then
    // ignores.
    const Tamano previo = tamano_original(f, bytes->vista(), nullptr);
    auto d = decodificar_para(f, bytes->vista(), encajar_miniatura(previo.ancho, previo.alto));
    if (!d) return error(con(textos_miniaturas::kErrorAbriendoImagen, d.error()));
    const Tamano original = f == codec::Formato::jpeg ? previo : Tamano{d->imagen.ancho, d->imagen.alto};
    return codificar(d->imagen, original);
  } catch (const std::exception& e) {
    return error(con(textos_miniaturas::kErrorAbriendoImagen, e.what()));
  }
}

Resultado<std::string> archivista_miniatura(const std::filesystem::path& ruta) {
  const std::string clave = ruta_a_texto(ruta);
  // No lock is held while a thumbnail is made, so slow files do not block other threads, but two
  // threads missing the same path both make it and both store it.
  if (auto hit = cache_miniaturas().buscar(clave)) return std::move(*hit);
  auto r = hacer_miniatura(ruta);
  // Stores a copy, as r is still to be returned.
  if (r) cache_miniaturas().guardar(clave, *r);
  return r;
}

}  // namespace quill::estomago
