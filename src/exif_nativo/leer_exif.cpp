// The EXIF summary: IFD0, the Exif sub-IFD and a Nikon maker note, each walked once.
#include <array>

#include "exif_nativo/exif_foto.hpp"
#include "exif_nativo/tiff.hpp"
#include "exif_nativo/valores.hpp"

namespace quill::exif {
namespace {

// Shortest maker note worth remembering, and the shortest that can hold a Nikon header.
constexpr std::uint32_t kLargoMinimoMakerNote = 19;
constexpr std::uint64_t kLargoMinimoNikon = 21;
// The explicit length keeps the NUL that ends the signature; a view built from the literal alone
// would stop before it.
constexpr std::string_view kFirmaNikon("Nikon\0", 6);
// The Nikon maker note's own TIFF header starts after its 10-byte signature.
constexpr std::uint64_t kInicioTiffNikon = 10;

constexpr std::uint32_t kIsoMaximo = 999'999;
constexpr std::uint32_t kDisparosMaximos = 9'999'999;
constexpr std::uint32_t kOrientacionMaxima = 8;

// Working state of one read. Handlers write finished fields straight into `foto` and leave here
// what a later step needs: make and model until the name is composed, and the offsets of the next
// structures to walk. Both references must outlive it.
struct Lectura {
  const Bloque& bloque;
  ExifFoto& foto;
  std::string marca, modelo;
  std::optional<std::uint32_t> subifd;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> makernote;  // offset, length
};

using Manejador = void (*)(Lectura&, const Entrada&);
// Ties a tag to the handler that stores its value. The lambdas in the tables capture nothing, so
// they convert to plain function pointers and all their state arrives through Lectura.
struct Etiqueta {
  std::uint16_t tag;
  Manejador manejar;
};

std::string ascii(const Lectura& l, const Entrada& e) { return leer_ascii_exif(l.bloque, e.tipo, e.cuenta, e.pos_valor); }
std::uint32_t corto(const Lectura& l, const Entrada& e) { return leer_short_exif(l.bloque, e.tipo, e.pos_valor); }

const std::array<Etiqueta, 5> kIfd0 = {{
    {271, [](Lectura& l, const Entrada& e) { l.marca = ascii(l, e); }},
    {272, [](Lectura& l, const Entrada& e) { l.modelo = ascii(l, e); }},
    {274,
     [](Lectura& l, const Entrada& e) {
       const std::uint32_t v = corto(l, e);
       // A value outside 1 to 8 is dropped, leaving the field as it was, 0 if nothing valid came
       // before.
       if (v >= 1 && v <= kOrientacionMaxima) l.foto.orientacion = static_cast<std::uint16_t>(v);
     }},
    {306,
     [](Lectura& l, const Entrada& e) {
       // DateTime only fills an empty date. The sub-IFD is walked later, and a non-empty
       // DateTimeOriginal there replaces it.
       if (l.foto.fecha.empty()) l.foto.fecha = ascii(l, e);
     }},
    {34665, [](Lectura& l, const Entrada& e) { l.subifd = corto(l, e); }},
}};

const std::array<Etiqueta, 7> kSubIfd = {{
    {33434,
     [](Lectura& l, const Entrada& e) {
       if (const auto r = leer_racional_exif(l.bloque, e.tipo, e.pos_valor)) {
         std::string t = texto_velocidad(r->n, r->d);
         // A zero numerator or denominator gives an empty text, which must not overwrite the
         // field.
         if (!t.empty()) l.foto.velocidad_texto = std::move(t);
       }
     }},
    {33437,
     [](Lectura& l, const Entrada& e) {
       if (const auto r = leer_racional_exif(l.bloque, e.tipo, e.pos_valor))
         if (const auto v = una_decimal(r->n, r->d)) l.foto.apertura = v;
     }},
    {34855,
     [](Lectura& l, const Entrada& e) {
       const std::uint32_t v = corto(l, e);
       // An ISO of 0 or above the maximum leaves the optional unset rather than storing a clamped
       // number.
       if (v >= 1 && v <= kIsoMaximo) l.foto.iso = v;
     }},
    {36867,
     [](Lectura& l, const Entrada& e) {
       std::string t = ascii(l, e);
       if (!t.empty()) l.foto.fecha = std::move(t);
     }},
    {37386,
     [](Lectura& l, const Entrada& e) {
       if (const auto r = leer_racional_exif(l.bloque, e.tipo, e.pos_valor))
         if (const auto v = una_decimal(r->n, r->d)) l.foto.focal_mm = v;
     }},
    {37500,
     [](Lectura& l, const Entrada& e) {
       // A maker note is too long for the entry's four-byte value field, so that field holds an
       // offset from the start of the TIFF block. The note is remembered only if all its bytes lie
       // inside the block.
       const std::uint64_t offset = leer_u32_exif(l.bloque, e.pos_valor);
       if (e.cuenta >= kLargoMinimoMakerNote && l.bloque.bytes.cabe(offset, e.cuenta))
         l.makernote = std::pair<std::uint64_t, std::uint64_t>(offset, e.cuenta);
     }},
    {42036,
     [](Lectura& l, const Entrada& e) {
       std::string t = ascii(l, e);
       if (!t.empty()) l.foto.lente = std::move(t);
     }},
}};

template <std::size_t N>
void leer_ifd(Lectura& l, std::uint64_t offset, const std::array<Etiqueta, N>& tabla) {
  recorrer_ifd(l.bloque, offset, [&](const Entrada& e) {
    // The return leaves only the lambda, so the walk goes on with the next entry. Tags without a
    // row in the table are passed over.
    for (const Etiqueta& t : tabla)
      if (t.tag == e.tag) return t.manejar(l, e);
  });
}

// The note carries its own TIFF header and byte order, and its offsets count from that header, so
// its entries are read against an inner block. A note at 1000 with length 500 gives an inner view
// from 1010 up to 1500.
void leer_makernote_nikon(const Bloque& bloque, std::uint64_t offset, std::uint64_t largo, ExifFoto& foto) {
  // The length test must come before the subtraction below, which would wrap for a note shorter
  // than 10 bytes.
  if (largo < kLargoMinimoNikon || !bloque.bytes.coincide(offset, kFirmaNikon)) return;
  const auto interior = bloque.bytes.sub(offset + kInicioTiffNikon, largo - kInicioTiffNikon);
  if (!interior) return;
  // Anything other than "II" is read as big-endian; the "MM" mark itself is not required.
  const Orden orden = interior->coincide(0, "II") ? Orden::Little : Orden::Big;
  const Bloque nikon{*interior, orden};
  recorrer_ifd(nikon, leer_u32_exif(nikon, 4), [&](const Entrada& e) {
    if (e.tag != 0x00A7) return;
    const std::uint32_t v = leer_short_exif(nikon, e.tipo, e.pos_valor);
    if (v >= 1 && v <= kDisparosMaximos) foto.disparos_obturador = v;
  });
}

}  // namespace

ExifFoto leer_exif(std::string_view bytes) {
  ExifFoto foto;
  const auto bloque = buscar_bloque_tiff(Bytes(bytes));
  if (!bloque) return foto;

  // The order of the walks matters: IFD0 supplies the sub-IFD offset, and the sub-IFD supplies the
  // maker note's position. A missing link skips the steps that depend on it and keeps the fields
  // already read.
  Lectura l{*bloque, foto, {}, {}, {}, {}};
  leer_ifd(l, leer_u32_exif(*bloque, 4), kIfd0);
  if (l.subifd) leer_ifd(l, *l.subifd, kSubIfd);
  if (l.makernote) leer_makernote_nikon(*bloque, l.makernote->first, l.makernote->second, foto);

  // Composed after the walks, when make and model are both known. If both are absent, the name is
  // empty and the lookup still gives its default of 100000.
  foto.camara = componer_camara(l.marca, l.modelo);
  foto.vida_util_ref = vida_util_de_camara(foto.camara);
  return foto;
}

ExifFoto leer_exif(std::span<const std::uint8_t> bytes) {
  return leer_exif(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quill::exif
