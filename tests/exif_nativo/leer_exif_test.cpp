// The reader over synthetic TIFF blocks and JPEG containers.
#include <gtest/gtest.h>

#include "exif_nativo/exif_foto.hpp"
#include "exif_nativo/imprimir_exif.hpp"
#include "exif_nativo/tiff.hpp"
#include "exif_nativo/constructor_tiff.hpp"

namespace quill::exif {
namespace {

using prueba::Ifd;

constexpr std::uint16_t kMake = 271, kModel = 272, kOrientacion = 274, kFecha = 306, kExif = 34665;
constexpr std::uint16_t kExposicion = 33434, kFNumber = 33437, kIso = 34855, kFechaOriginal = 36867,
                        kFocal = 37386, kMakerNote = 37500, kLente = 42036, kDisparos = 0x00A7;

// A complete photo: IFD0 with camera and date, an Exif sub-IFD with exposure and a Nikon
// maker note whose own byte order is `le_nikon`.
Ifd foto_completa(bool le, bool le_nikon) {
  Ifd nikon(le_nikon);
  nikon.largo(0x0001, 0x30313230).largo(kDisparos, 123456);
  Ifd exif(le);
  exif.racional(kExposicion, 1, 250)
      .racional(kFNumber, 71, 25)
      .corto(kIso, 800)
      .ascii(kFechaOriginal, "2024:05:06 07:08:09")
      .racional(kFocal, 245, 10)
      .indefinido(kMakerNote, prueba::makernote_nikon(nikon))
      .ascii(kLente, "  AF-S 24-70mm f/2.8  ");
  Ifd ifd0(le);
  ifd0.ascii(kMake, "NIKON").ascii(kModel, "NIKON D850").corto(kOrientacion, 6).ascii(kFecha, "2024:01:01 00:00:00")
      .sub(kExif, exif);
  return ifd0;
}

ExifFoto esperada_completa() {
  ExifFoto e;
  e.camara = "NIKON D850";
  e.lente = "AF-S 24-70mm f/2.8";
  e.iso = 800;
  e.apertura = 2.8f;
  e.velocidad_texto = "1/250s";
  e.focal_mm = 24.5f;
  e.fecha = "2024:05:06 07:08:09";
  e.disparos_obturador = 123456;
  e.vida_util_ref = 200000;
  e.orientacion = 6;
  return e;
}

TEST(LeerExif, FotoCompletaEnCadaOrdenDeBytes) {
  for (bool le : {true, false})
    for (bool le_nikon : {true, false}) {
      const std::string tiff = foto_completa(le, le_nikon).tiff();
      EXPECT_EQ(leer_exif(tiff), esperada_completa()) << le << le_nikon;
      EXPECT_EQ(leer_exif(prueba::jpeg({prueba::app1_exif(tiff)})), esperada_completa()) << le << le_nikon;
    }
}

TEST(LeerExif, EntradaCortaOAjena) {
  EXPECT_EQ(leer_exif(std::string(15, 'I')), ExifFoto{});
  EXPECT_EQ(leer_exif(std::string(15, 'I')).vida_util_ref, 0u);
  ExifFoto solo_cabecera = leer_exif(std::string("II") + std::string(14, '\0'));
  EXPECT_EQ(solo_cabecera.camara, "");
  EXPECT_EQ(solo_cabecera.vida_util_ref, 100000u);
  // I or M followed by something else, or an unknown first byte.
  for (const char* inicio : {"IM", "MI", "Ix", "PK", "\x89P", "\xFF\xD9"})
    EXPECT_EQ(leer_exif(std::string(inicio) + std::string(30, '\0')), ExifFoto{}) << inicio;
}

// JPEG container walk.
TEST(LeerExif, RecorridoJpeg) {
  const std::string tiff = foto_completa(true, true).tiff();
  const std::string xmp = prueba::segmento(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
  const std::string app0 = prueba::segmento(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  const ExifFoto ok = esperada_completa();

  // An XMP APP1 and an APP0 before the EXIF APP1.
  EXPECT_EQ(leer_exif(prueba::jpeg({app0, xmp, prueba::app1_exif(tiff)})), ok);
  // An APP1 whose length field is exactly 14 is skipped even when it says Exif.
  const std::string corto = prueba::segmento(0xE1, std::string("Exif\0\0MM\0*\0\0", 12));
  ASSERT_EQ(corto.size(), 16u);
  EXPECT_EQ(leer_exif(prueba::jpeg({corto, prueba::app1_exif(tiff)})), ok);
  // The first EXIF APP1 decides: a bad TIFF header there gives the empty record.
  const std::string malo = prueba::app1_exif("XX" + tiff.substr(2));
  EXPECT_EQ(leer_exif(prueba::jpeg({malo, prueba::app1_exif(tiff)})), ExifFoto{});
  // A byte other than 0xFF where a marker should start ends the walk.
  EXPECT_EQ(leer_exif(prueba::jpeg({app0 + std::string(1, '\0'), prueba::app1_exif(tiff)})), ExifFoto{});
  // Start of scan and end of image stop the walk before a later APP1.
  EXPECT_EQ(leer_exif("\xFF\xD8" + prueba::segmento(0xDA, "1234") + prueba::app1_exif(tiff)), ExifFoto{});
  EXPECT_EQ(leer_exif(std::string("\xFF\xD8\xFF\xD9") + prueba::app1_exif(tiff)), ExifFoto{});
  // A length below 2 and a segment running past the input stop it too.
  EXPECT_EQ(leer_exif(std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + prueba::app1_exif(tiff)), ExifFoto{});
  const std::string cortado = prueba::jpeg({prueba::app1_exif(tiff)});
  EXPECT_EQ(leer_exif(std::string_view(cortado).substr(0, 2 + 4 + tiff.size())), ExifFoto{});
  // A JPEG without any APP1.
  EXPECT_EQ(leer_exif(prueba::jpeg({app0})), ExifFoto{});
}

TEST(LeerExif, Fechas) {
  const auto con = [](bool fecha, const char* original) {
    Ifd exif;
    if (original) exif.ascii(kFechaOriginal, original);
    Ifd ifd0;
    if (fecha) ifd0.ascii(kFecha, "2020:01:01 10:00:00");
    ifd0.sub(kExif, exif);
    return leer_exif(ifd0.tiff()).fecha;
  };
  EXPECT_EQ(con(true, "2021:02:02 20:00:00"), "2021:02:02 20:00:00");
  EXPECT_EQ(con(true, ""), "2020:01:01 10:00:00");
  EXPECT_EQ(con(true, nullptr), "2020:01:01 10:00:00");
  EXPECT_EQ(con(false, "2021:02:02 20:00:00"), "2021:02:02 20:00:00");
  // The first DateTime stays; a later Make replaces an earlier one.
  Ifd ifd0;
  ifd0.ascii(kFecha, "primera").ascii(kFecha, "segunda").ascii(kMake, "A").ascii(kMake, "B").ascii(kModel, "m");
  const ExifFoto e = leer_exif(ifd0.tiff());
  EXPECT_EQ(e.fecha, "primera");
  EXPECT_EQ(e.camara, "B m");
}

TEST(LeerExif, FormasDeIso) {
  struct Caso {
    std::uint16_t tipo;
    std::uint32_t campo;  // the value field as a little-endian 32-bit word
    std::optional<std::uint32_t> iso;
  };
  const Caso casos[] = {
      {3, 0x00010064, 100},                  // SHORT reads two bytes: 100, not 65636
      {4, 0x00010064, 65636},                // LONG reads four
      {4, 999999, 999999},     {4, 1000000, std::nullopt}, {3, 0, std::nullopt},
      {3, 1, 1},               {9, 3200, 3200},  // any other type reads 32 bits
  };
  for (const Caso& c : casos) {
    Ifd exif;
    exif.literal(kIso, c.tipo, 1, c.campo);
    Ifd ifd0;
    ifd0.sub(kExif, exif);
    EXPECT_EQ(leer_exif(ifd0.tiff()).iso, c.iso) << c.tipo << " " << c.campo;
  }
}

TEST(LeerExif, RacionalesYSusTipos) {
  for (std::uint16_t tipo : {5, 10}) {
    Ifd exif;
    exif.racional(kFNumber, 71, 25, tipo).racional(kExposicion, 13, 10, tipo).racional(kFocal, 0, 10, tipo);
    Ifd ifd0;
    ifd0.sub(kExif, exif);
    const ExifFoto e = leer_exif(ifd0.tiff());
    EXPECT_EQ(e.apertura, 2.8f);
    EXPECT_EQ(e.velocidad_texto, "1.3s");
    EXPECT_EQ(e.focal_mm, 0.0f);
  }
  // Other types, a zero denominator and a zero exposure leave the fields absent.
  Ifd exif;
  exif.racional(kFNumber, 28, 10, 4).racional(kFocal, 50, 0).racional(kExposicion, 0, 1);
  Ifd ifd0;
  ifd0.sub(kExif, exif);
  const ExifFoto e = leer_exif(ifd0.tiff());
  EXPECT_EQ(e.apertura, std::nullopt);
  EXPECT_EQ(e.focal_mm, std::nullopt);
  EXPECT_EQ(e.velocidad_texto, "");
}

TEST(LeerExif, Orientacion) {
  for (std::uint16_t v : {0, 1, 8, 9, 65535}) {
    Ifd ifd0;
    ifd0.corto(kOrientacion, v);
    EXPECT_EQ(leer_exif(ifd0.tiff()).orientacion, v >= 1 && v <= 8 ? v : 0) << v;
  }
}

TEST(LeerExif, TextosAscii) {
  Ifd ifd0;
  ifd0.ascii_crudo(kMake, 4, std::string("Ab\0z", 4))        // inline, cut at NUL
      .ascii_crudo(kModel, 300, std::string(300, 'x'))       // at most 128 bytes
      .ascii_crudo(kFecha, 8, "\xC3(fecha\xFF");              // invalid UTF-8 replaced
  const ExifFoto e = leer_exif(ifd0.tiff());
  EXPECT_EQ(e.camara, "Ab " + std::string(128, 'x'));
  EXPECT_EQ(e.fecha, "\xEF\xBF\xBD(fecha\xEF\xBF\xBD");
  EXPECT_TRUE(exif_a_valor(e).dump().size() > 0);

  // Wrong type, zero count and an offset past the block give empty texts.
  Ifd otros;
  otros.literal(kMake, 7, 10, 8).literal(kModel, 2, 0, 8).literal(kFecha, 2, 10, 0xFFFFFFF0u);
  const ExifFoto v = leer_exif(otros.tiff());
  EXPECT_EQ(v.camara, "");
  EXPECT_EQ(v.fecha, "");
}

TEST(LeerExif, MakerNoteNikon) {
  const auto disparos = [](const std::string& nota, bool le = true) {
    Ifd exif(le);
    exif.indefinido(kMakerNote, nota);
    Ifd ifd0(le);
    ifd0.sub(kExif, exif);
    return leer_exif(ifd0.tiff()).disparos_obturador;
  };
  const auto con = [](std::uint16_t tipo, std::uint32_t v, bool le) {
    Ifd n(le);
    n.literal(kDisparos, tipo, 1, v);
    return prueba::makernote_nikon(n);
  };
  // The inner byte order is the maker note's own, whatever the outer one.
  for (bool exterior : {true, false})
    for (bool interior : {true, false}) EXPECT_EQ(disparos(con(4, 4242, interior), exterior), 4242u);
  EXPECT_EQ(disparos(con(4, 0, true)), std::nullopt);
  EXPECT_EQ(disparos(con(4, 10'000'000, true)), std::nullopt);
  EXPECT_EQ(disparos(con(4, 9'999'999, true)), 9'999'999u);
  EXPECT_EQ(disparos(con(3, 0x00050007, true)), 7u);  // SHORT reads two bytes
  // Not a Nikon note, and notes of 20 bytes or fewer, are ignored.
  std::string otra = con(4, 4242, true);
  otra[0] = 'n';
  EXPECT_EQ(disparos(otra), std::nullopt);
  // The note's count bounds its inner block: with the count cut to 20 (or to 31, one byte
  // short of the entry's end) the entry lies outside it.
  for (std::uint32_t cuenta : {20u, 31u, 32u, 36u}) {
    Ifd exif;
    exif.indefinido(kMakerNote, con(4, 4242, true));
    Ifd ifd0;
    ifd0.sub(kExif, exif);
    std::string tiff = ifd0.tiff();
    // IFD0 at 8 holds one entry, so the Exif IFD starts at 26 and its first count field at 32.
    ASSERT_EQ(tiff.substr(28, 2), ifd0.u16(kMakerNote));
    ASSERT_EQ(tiff.substr(32, 4), ifd0.u32(36));
    tiff.replace(32, 4, ifd0.u32(cuenta));
    EXPECT_EQ(leer_exif(tiff).disparos_obturador, cuenta >= 32 ? std::optional<std::uint32_t>(4242) : std::nullopt)
        << cuenta;
  }
  // A later valid entry replaces an earlier one; an invalid one does not.
  Ifd n;
  n.largo(kDisparos, 5).largo(kDisparos, 6).largo(kDisparos, 0);
  EXPECT_EQ(disparos(prueba::makernote_nikon(n)), 6u);
}

TEST(LeerExif, MakerNoteFueraDelBloqueSeIgnora) {
  Ifd exif;
  exif.literal(kMakerNote, 7, 100, 0xFFFFFFF0u).literal(kMakerNote, 7, 0xFFFFFFFFu, 8);
  Ifd ifd0;
  ifd0.sub(kExif, exif);
  EXPECT_EQ(leer_exif(ifd0.tiff()).disparos_obturador, std::nullopt);
}

TEST(LeerExif, TopeDeEntradas) {
  // An IFD that says 1000 entries: only the first 256 are read.
  std::string tiff = std::string("II*\0\x08\0\0\0", 8);
  tiff += std::string("\xE8\x03", 2);  // 1000
  const auto entrada = [](std::uint16_t tag, std::uint16_t v) {
    Ifd f;
    return f.u16(tag) + f.u16(3) + f.u32(1) + f.u16(v) + std::string(2, '\0');
  };
  for (int i = 0; i < 255; ++i) tiff += entrada(0x0100, 1);
  tiff += entrada(kOrientacion, 3);  // entry 256
  tiff += entrada(kOrientacion, 5);  // entry 257: never read
  EXPECT_EQ(leer_exif(tiff).orientacion, 3);
}

TEST(LeerExif, OffsetsCercaDe2a32NoDanLaVuelta) {
  // Every offset near 2^32 must count as absent, not wrap to the start of the block.
  for (std::uint32_t offset : {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFCu, 0xFFFFFFF8u, 0xFFFFFFF4u}) {
    Ifd exif;
    exif.literal(kFNumber, 5, 1, offset).literal(kExposicion, 5, 1, offset).literal(kLente, 2, 64, offset)
        .literal(kMakerNote, 7, 64, offset);
    Ifd ifd0;
    ifd0.literal(kExif, 4, 1, offset).literal(kMake, 2, 20, offset).sub(kExif, exif);
    const ExifFoto e = leer_exif(ifd0.tiff());
    EXPECT_EQ(e.apertura, std::nullopt);
    EXPECT_EQ(e.lente, "");
    Ifd solo;
    solo.literal(kExif, 4, 1, offset);
    std::string t = solo.tiff();
    t.replace(4, 4, solo.u32(offset));  // IFD0 itself out of range
    ExifFoto solo_tiff;
    solo_tiff.vida_util_ref = 100000;
    EXPECT_EQ(leer_exif(t), solo_tiff);
  }
}

TEST(LeerExif, CadaPrefijoYCadaByteCambiadoNoRompe) {
  const std::string tiff = foto_completa(false, true).tiff();
  const std::string jpg = prueba::jpeg({prueba::app1_exif(tiff)});
  for (const std::string& bloque : {tiff, jpg}) {
    for (std::size_t n = 0; n <= bloque.size(); ++n) {
      // A heap copy of exactly n bytes, so a read past the end is caught by the sanitizers.
      std::unique_ptr<char[]> copia(new char[n ? n : 1]);
      std::copy_n(bloque.data(), n, copia.get());
      const ExifFoto e = leer_exif(std::string_view(copia.get(), n));
      EXPECT_LE(e.orientacion, 8);
    }
    for (std::size_t i = 0; i < bloque.size(); ++i)
      for (unsigned char b : {0x00, 0x7F, 0xFF}) {
        std::string m = bloque;
        m[i] = static_cast<char>(b);
        (void)leer_exif(m);
      }
  }
  EXPECT_EQ(leer_exif(tiff), esperada_completa());
}

TEST(LeerExif, SpanYStringViewIguales) {
  const std::string tiff = foto_completa(true, false).tiff();
  const auto* p = reinterpret_cast<const std::uint8_t*>(tiff.data());
  EXPECT_EQ(leer_exif(std::span<const std::uint8_t>(p, tiff.size())), leer_exif(std::string_view(tiff)));
}

}  // namespace
}  // namespace quill::exif
