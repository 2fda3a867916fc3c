/*
 * Builds the catalog record of a photo, either by copying the previous record when size and
 * modification time still match, or by reading the file. For a fresh record, one read feeds the
 * identity hash, the EXIF reader and the picture measures, and their results are moved into the
 * record. The caller's buffer is overwritten by the next file read through it, so two threads must
 * not share one. Read and decode failures end in default values instead of an error; only
 * unreadable metadata gives no record.
 */
#include "archivista/constructor.hpp"

#include <algorithm>
#include <string_view>

#include "archivista/campos_registro.hpp"
#include "archivista/medidas.hpp"
#include "archivista/textos.hpp"
#include "comun/archivo.hpp"
#include "comun/texto.hpp"
#include "estomago/exif.hpp"
#include "estomago/tipos_foto.hpp"
#include "plataforma/archivos.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

namespace {

// What the file's bytes give: the identity hash, the EXIF facts and the picture measures.
struct Contenido {
  std::uint64_t hash = 0;
  estomago::ExifFoto exif;
  MedidasFoto medidas = medidas_indecodificables();
};

MedidasFoto medir(std::string_view bytes) {
  try {
    auto img = decodificar_para_medidas(bytes);
    if (!img) return medidas_indecodificables();
    auto m = medir_foto(*img);
    return m ? std::move(*m) : medidas_indecodificables();
  } catch (...) {
    return medidas_indecodificables();  // one bad file never ends a run
  }
}

// One read of min(size, limit) serves the hash head, the EXIF and the picture; the hash tail
// is read apart only when it lies beyond.
Contenido leer_contenido(const fs::path& ruta, std::uint64_t tamano, bool es_raw, BuferLectura& bufer) {
  Contenido c;
  Fnv1a hash;
  // The size goes in before any content, so a file that cannot be opened still gets a hash, made
  // from its size alone.
  hash.agregar_u64_le(tamano);
  auto archivo = abrir_archivo_regular(ruta);
  if (!archivo) {
    c.hash = hash.valor();
    return c;
  }
  const std::uint64_t limite = es_raw ? kLimiteLecturaRaw : kLimiteLecturaFoto;
  // Only a non-RAW photo above 8 MiB and up to 64 MiB is read whole: a 20 MiB JPEG is read in
  // full, a 70 MiB one stops at 8 MiB and a 20 MiB RAW at 4 MiB.
  const bool entera = !es_raw && tamano > limite && tamano <= kMaxBytesFotoEntera;
  const std::uint64_t a_leer = entera ? tamano : std::min(tamano, limite);
  codec::Bytes grande;
  // A read that fits the worker's buffer reuses it; a larger one gets a local buffer, freed on
  // return. `bytes` points into whichever was chosen.
  codec::Bytes& b = a_leer <= bufer.principal().size() ? bufer.principal() : grande;
  if (&b == &grande) grande.resize(a_leer);
  auto leidos = archivo->pread_en(0, reinterpret_cast<char*>(b.data()), static_cast<std::size_t>(a_leer));
  const std::string_view bytes(reinterpret_cast<const char*>(b.data()), leidos ? *leidos : 0);

  hash.agregar(bytes.substr(0, kBytesHashCabeza));
  // Above this threshold the tail starts past the 65536-byte head, so the two never overlap and
  // the subtraction cannot wrap. For 100000 bytes the tail starts at 83616 and is already in
  // memory; for a 20 MiB RAW it needs the second read.
  if (tamano > kUmbralHashCola) {
    const std::uint64_t desde = tamano - kBytesHashCola;
    if (desde + kBytesHashCola <= bytes.size()) {
      hash.agregar(bytes.substr(desde, kBytesHashCola));
    } else {
      char cola[kBytesHashCola];
      auto k = archivo->pread_en(desde, cola, kBytesHashCola);
      if (k) hash.agregar(std::string_view(cola, *k));
    }
  }
  c.hash = hash.valor();
  c.exif = estomago::leer_exif(bytes);
  // Past the whole-file limit the buffer holds only the beginning of the picture.
  if (es_raw || tamano <= limite || entera) c.medidas = medir(bytes);
  return c;
}

// Times before 1970 become 0, as a plain cast would wrap them to huge values.
std::uint64_t segundos(std::int64_t s) { return s > 0 ? static_cast<std::uint64_t>(s) : 0; }

}  // namespace

BuferLectura::BuferLectura() { principal_.resize(kLimiteLecturaFoto); }

std::optional<RegistroArchivo> registro_de_archivo(const fs::path& ruta, const RegistroArchivo* previo,
                                                   BuferLectura& bufer) {
  const auto meta = plataforma::metadatos(ruta);
  if (!meta) return std::nullopt;
  const std::uint64_t mtime = segundos(meta->mtime_seg);
  // Looked up even for an unchanged photo, because a sidecar can appear or vanish without altering
  // the photo's own size or time.
  const bool tiene_qmv = plataforma::metadatos(recetas::ruta_sidecar(ruta)).has_value();

  if (previo && previo->tamano_bytes == meta->tamano && previo->mtime_seg == mtime) {
    RegistroArchivo r = *previo;
    r.tiene_qmv = tiene_qmv;
    // Only the raw state is promoted; any other state is kept, and losing the sidecar does not
    // undo the promotion.
    if (tiene_qmv && r.estado == textos::kEstadoCrudo) r.estado = textos::kEstadoEditado;
    return r;
  }

  RegistroArchivo r;
  r.ruta = ruta_a_texto(ruta);
  const auto nombre = estomago::nombre_archivo(ruta);
  r.nombre = nombre && es_utf8_valido(*nombre) ? *nombre : std::string();
  r.stem_normalizado = stem_normalizado_de(r.nombre);
  r.formato = estomago::formato_de(ruta);
  r.es_raw = estomago::es_archivo_raw(ruta);
  r.tiene_qmv = tiene_qmv;
  r.tamano_bytes = meta->tamano;
  r.mtime_seg = mtime;

  Contenido c = leer_contenido(ruta, meta->tamano, r.es_raw, bufer);
  r.uid = hex16(c.hash);
  r.fecha = fecha_de(c.exif.fecha, mtime);
  r.anio_mes = anio_mes_de(r.fecha);
  r.camara = std::move(c.exif.camara);
  r.lente = std::move(c.exif.lente);
  r.iso = c.exif.iso;
  r.color_familia = std::move(c.medidas.color_familia);
  r.luma_media = c.medidas.luma_media;
  r.tiene_piel = c.medidas.tiene_piel;
  r.dhash = c.medidas.dhash;
  r.foco_score = c.medidas.foco_score;
  r.es_mejor_rafaga = false;
  // Changed content replaces the facts and measures, while the user's tags stay with the path.
  if (previo) {
    r.estado = previo->estado;
    r.cliente = previo->cliente;
    r.pedido = previo->pedido;
    r.tema = previo->tema;
    r.estrellas = previo->estrellas;
  } else {
    r.estado = tiene_qmv || !r.es_raw ? textos::kEstadoEditado : textos::kEstadoCrudo;
  }
  return r;
}

}  // namespace quill::archivista
