/*
 * Turns the catalog of an archive root into JSON text and back, and moves that text to and from
 * disk. Writing goes from escribir_catalogo to indice_a_json, which renders the records through
 * registro_a_ordenado. Reading goes from leer_catalogo to indice_desde_json and then record by
 * record through leer_registro_archivo. Both directions rely on the same field names and order, so
 * a new field has to enter the struct, the Campo enum, kCamposRegistro, the reader and
 * registro_a_ordenado together.
 */
#include "archivista/catalogo.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "comun/archivo.hpp"
#include "comun/paralelo.hpp"
#include "comun/registro_json.hpp"
#include "comun/texto.hpp"
#include "recetas/lector_registro.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

using recetas::Origen;
using registro::Nodo;
using registro::Ordenado;

namespace {

// The order matters: indice_desde_json picks these fields as c[0] to c[3].
constexpr std::string_view kCamposIndice[] = {"schema", "raiz", "actualizado_seg", "registros"};
constexpr std::string_view kEsperadoIndice = "struct IndiceArchivista";

// The record's 25 fields in file order.
enum Campo : std::size_t {
  // A value here indexes kCamposRegistro and is also the element's position in the array form, so
  // both lists must keep the same order. kNumCampos stays last so that it equals the number of
  // fields.
  kUid, kRuta, kNombre, kStem, kFormato, kEsRaw, kTieneQmv, kTamano, kMtime, kFecha, kAnioMes,
  kCamara, kLente, kIso, kColor, kLuma, kPiel, kDhash, kFoco, kMejorRafaga, kEstado, kCliente,
  kPedido, kTema, kEstrellas, kNumCampos
};
// A name too many fails to compile, but one too few leaves an empty last entry without any error.
constexpr std::string_view kCamposRegistro[kNumCampos] = {
    "uid",       "ruta",          "nombre",    "stem_normalizado", "formato", "es_raw",    "tiene_qmv",
    "tamano_bytes", "mtime_seg",  "fecha",     "anio_mes",         "camara",  "lente",     "iso",
    "color_familia", "luma_media", "tiene_piel", "dhash",          "foco_score", "es_mejor_rafaga",
    "estado",    "cliente",       "pedido",    "tema",             "estrellas"};
constexpr std::string_view kEsperadoRegistro = "struct RegistroArchivo";
// Absent in the object form: `iso` reads as none, `foco_score` as 0, `es_mejor_rafaga` as false.
constexpr std::size_t kOpcionalesObjeto[] = {kIso, kFoco, kMejorRafaga};

// Records one worker writes at a time when the catalog is put into text.
constexpr std::size_t kRegistrosPorTarea = 64;

// Upper bounds handed to leer_natural. Each must match the width of the member it guards, because
// the value is then narrowed with a static_cast: 255 fits foco_score, 256 would wrap to 0.
constexpr std::uint64_t kMaxU8 = std::numeric_limits<std::uint8_t>::max();
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();


Resultado<RegistroArchivo> leer_registro_archivo(const Nodo& n) {
  // In the array form `foco_score` and `es_mejor_rafaga` may be left out only where the array
  // ends, so a short array names the first other field it lacks (18 or 19 elements: field 20).
  if (n.tipo == Nodo::Tipo::Arreglo && n.elementos.size() < kNumCampos) {
    // The count of elements is also the index of the first missing field. With 13 elements it
    // stays 13, kIso: an object may omit iso, an array may not.
    std::size_t falta = n.elementos.size();
    if (falta == kFoco || falta == kMejorRafaga) falta = kEstado;
    return error("invalid length " + std::to_string(falta) + ", expected " + std::string(kEsperadoRegistro) +
                 " with " + std::to_string(kNumCampos) + " elements" + recetas::en(n, Origen::Texto));
  }
  // The optional list goes along for objects only, since short arrays have already been turned
  // away. An omitted optional field shows up as a null pointer, so kIso, kFoco and kMejorRafaga
  // are tested before use, while the other fields are dereferenced directly and rely on this call
  // having failed if one is missing.
  auto campos = recetas::leer_campos(n, kCamposRegistro, kEsperadoRegistro, Origen::Texto,
                                     n.tipo == Nodo::Tipo::Objeto ? std::span<const std::size_t>(kOpcionalesObjeto)
                                                                  : std::span<const std::size_t>());
  if (!campos) return Error{campos.error()};
  const auto& c = *campos;
  const Origen o = Origen::Texto;
  auto texto = [&](Campo k) { return recetas::leer_texto(*c[k], o); };
  auto booleano = [&](Campo k) { return recetas::leer_bool(*c[k], o); };
  auto natural = [&](Campo k, std::uint64_t maximo, std::string_view tipo) {
    return recetas::leer_natural(*c[k], maximo, tipo, o);
  };
  RegistroArchivo r;
  QUILL_PROBAR(r.uid, texto(kUid));
  QUILL_PROBAR(r.ruta, texto(kRuta));
  QUILL_PROBAR(r.nombre, texto(kNombre));
  QUILL_PROBAR(r.stem_normalizado, texto(kStem));
  QUILL_PROBAR(r.formato, texto(kFormato));
  QUILL_PROBAR(r.es_raw, booleano(kEsRaw));
  QUILL_PROBAR(r.tiene_qmv, booleano(kTieneQmv));
  QUILL_PROBAR(r.tamano_bytes, natural(kTamano, kMaxU64, "u64"));
  QUILL_PROBAR(r.mtime_seg, natural(kMtime, kMaxU64, "u64"));
  QUILL_PROBAR(r.fecha, texto(kFecha));
  QUILL_PROBAR(r.anio_mes, texto(kAnioMes));
  QUILL_PROBAR(r.camara, texto(kCamara));
  QUILL_PROBAR(r.lente, texto(kLente));
  // An explicit null and an absent key both leave iso empty. The writer uses the null form, so an
  // empty iso survives a round trip.
  if (c[kIso] && c[kIso]->tipo != Nodo::Tipo::Nulo) {
    std::uint64_t iso = 0;
    QUILL_PROBAR(iso, recetas::leer_natural(*c[kIso], kMaxU32, "option<u32>", o));
    r.iso = static_cast<std::uint32_t>(iso);
  }
  QUILL_PROBAR(r.color_familia, texto(kColor));
  QUILL_PROBAR(r.luma_media, recetas::leer_f32(*c[kLuma], o));
  QUILL_PROBAR(r.tiene_piel, booleano(kPiel));
  QUILL_PROBAR(r.dhash, natural(kDhash, kMaxU64, "u64"));
  if (c[kFoco]) {
    std::uint64_t foco = 0;
    QUILL_PROBAR(foco, natural(kFoco, kMaxU8, "u8"));
    r.foco_score = static_cast<std::uint8_t>(foco);
  }
  if (c[kMejorRafaga]) QUILL_PROBAR(r.es_mejor_rafaga, booleano(kMejorRafaga));
  QUILL_PROBAR(r.estado, texto(kEstado));
  QUILL_PROBAR(r.cliente, texto(kCliente));
  QUILL_PROBAR(r.pedido, texto(kPedido));
  QUILL_PROBAR(r.tema, texto(kTema));
  std::uint64_t estrellas = 0;
  QUILL_PROBAR(estrellas, natural(kEstrellas, kMaxU8, "u8"));
  r.estrellas = static_cast<std::uint8_t>(estrellas);
  return r;
}

Resultado<std::vector<RegistroArchivo>> leer_registros_archivo(const Nodo& n) {
  if (n.tipo != Nodo::Tipo::Arreglo) return recetas::tipo_invalido(n, "a sequence", Origen::Texto);
  std::vector<RegistroArchivo> r;
  r.reserve(n.elementos.size());
  for (const Nodo& e : n.elementos) {
    // One bad record fails the whole list and drops those already read, so a caller never gets a
    // partial catalog.
    auto reg = leer_registro_archivo(e);
    if (!reg) return Error{reg.error()};
    r.push_back(std::move(*reg));
  }
  return r;
}

// Builds the object form with all fields present, including the three that the reader lets an
// object omit. The order of the assignments is the order of the keys in the file.
Ordenado registro_a_ordenado(const RegistroArchivo& r) {
  Ordenado o = Ordenado::object();
  o["uid"] = r.uid;
  o["ruta"] = r.ruta;
  o["nombre"] = r.nombre;
  o["stem_normalizado"] = r.stem_normalizado;
  o["formato"] = r.formato;
  o["es_raw"] = r.es_raw;
  o["tiene_qmv"] = r.tiene_qmv;
  o["tamano_bytes"] = r.tamano_bytes;
  o["mtime_seg"] = r.mtime_seg;
  o["fecha"] = r.fecha;
  o["anio_mes"] = r.anio_mes;
  o["camara"] = r.camara;
  o["lente"] = r.lente;
  o["iso"] = r.iso ? Ordenado(*r.iso) : Ordenado(nullptr);
  o["color_familia"] = r.color_familia;
  // Widening a float to double is exact, so no rounding happens here.
  o["luma_media"] = static_cast<double>(r.luma_media);
  o["tiene_piel"] = r.tiene_piel;
  o["dhash"] = r.dhash;
  o["foco_score"] = r.foco_score;
  o["es_mejor_rafaga"] = r.es_mejor_rafaga;
  o["estado"] = r.estado;
  o["cliente"] = r.cliente;
  o["pedido"] = r.pedido;
  o["tema"] = r.tema;
  o["estrellas"] = r.estrellas;
  return o;
}

}  // namespace

fs::path ruta_catalogo(const fs::path& raiz) { return raiz / kNombreCatalogo; }

std::string indice_a_json(const IndiceArchivista& indice) {
  Ordenado o = Ordenado::object();
  o["schema"] = indice.schema;
  o["raiz"] = indice.raiz;
  o["actualizado_seg"] = indice.actualizado_seg;
  o["registros"] = Ordenado::array();
  // The compact form of an array is its elements' own texts between commas: the records are
  // written apart on the workers (thousands of them after an indexing) and set in place.
  std::string cabeza = registro::escribir(o, registro::Forma::Compacta);
  const std::size_t n = indice.registros.size();
  // One slot per record, sized before the workers start. Each index is written by one range only
  // and the vector never reallocates, so no lock is needed, and the output keeps the index order
  // whichever worker ends first.
  std::vector<std::string> textos(n);
  en_paralelo(n, kRegistrosPorTarea, [&](std::size_t desde, std::size_t hasta) {
    for (std::size_t i = desde; i < hasta; ++i)
      textos[i] = registro::escribir(registro_a_ordenado(indice.registros[i]), registro::Forma::Compacta);
  });
  // This holds only while registros is the last key set above and is still empty; a key added
  // after it would make the cut below fall in the wrong place.
  constexpr std::string_view kFin = "[]}";  // the empty array the records go into, and the end
  // The n extra bytes cover the commas: 3 records need 2, so one byte is spare.
  std::size_t total = cabeza.size() + n;
  for (const std::string& t : textos) total += t.size();
  std::string r;
  r.reserve(total);
  // Leaves out the final two bytes and keeps the opening bracket, so a head ending in :[]} is
  // copied up to :[ and the records follow.
  r.append(cabeza, 0, cabeza.size() - kFin.size() + 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) r += ',';
    r += textos[i];
  }
  // Puts back the ]} left out above; with no records the result equals cabeza.
  r += kFin.substr(1);
  return r;
}

Resultado<IndiceArchivista> indice_desde_json(std::string_view texto) {
  auto doc = registro::leer_documento(texto);
  if (!doc) return Error{doc.error()};
  const Origen o = Origen::Texto;
  auto campos = recetas::leer_campos(*doc, kCamposIndice, kEsperadoIndice, o);
  if (!campos) return Error{campos.error()};
  const auto& c = *campos;
  IndiceArchivista r;
  QUILL_PROBAR(r.schema, recetas::leer_texto(*c[0], o));
  QUILL_PROBAR(r.raiz, recetas::leer_texto(*c[1], o));
  QUILL_PROBAR(r.actualizado_seg, recetas::leer_natural(*c[2], kMaxU64, "u64", o));
  QUILL_PROBAR(r.registros, leer_registros_archivo(*c[3]));
  return r;
}


// Shares registro_a_ordenado with the file writer, so a field added there reaches the replies too.
Valor registro_a_valor(const RegistroArchivo& r) {
  // Same keys as the record; the value tree sorts them and widens the float.
  return Valor(registro_a_ordenado(r));
}

Resultado<IndiceArchivista> leer_catalogo(const fs::path& raiz, std::string_view sin_catalogo) {
  auto bytes = leer_archivo(ruta_catalogo(raiz), kMaxBytesCatalogo);
  // A missing file, one over the size limit and one that is not valid UTF-8 all give the caller's
  // text. Parser messages come only from text that got past this line.
  if (!bytes || !es_utf8_valido(*bytes)) return error(std::string(sin_catalogo));
  return indice_desde_json(*bytes);
}

Estado escribir_catalogo(const fs::path& raiz, const IndiceArchivista& indice) {
  OpcionesEscritura opciones;
  opciones.encabezado = false;  // callers give their own lead
  // The full JSON text is built in memory before the write begins.
  return escribir_archivo_atomico(ruta_catalogo(raiz), indice_a_json(indice), opciones);
}

}  // namespace quill::archivista
