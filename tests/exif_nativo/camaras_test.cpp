// Files written by real cameras: the summary each one must give, from its raw tag values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "exif_nativo/exif_foto.hpp"
#include "exif_nativo/imprimir_exif.hpp"

namespace quill::exif {
namespace {

std::string leer(const std::string& nombre) {
  std::ifstream f(std::filesystem::path(QUILL_FIXTURES) / "camaras" / nombre, std::ios::binary);
  EXPECT_TRUE(f) << nombre;
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Camara {
  const char* archivo;
  ExifFoto esperada;
};

// Raw values (ExposureTime, FNumber and FocalLength as stored rationals) turned into the
// summary by the reader's own rules.
const Camara kCamaras[] = {
    // Make "Apple" is not a prefix of Model "iPhone 7"; ExposureTime 1/20, FNumber 9/5,
    // FocalLength 399/100.
    {"Apple.jpg",
     {"Apple iPhone 7", "iPhone 7 back camera 3.99mm f/1.8", 40, 1.8f, "1/20s", 4.0f, "2016:09:28 18:18:05",
      std::nullopt, 100000, 1}},
    // ExposureTime 4/1.
    {"Canon.jpg",
     {"Canon EOS DIGITAL REBEL", "", 100, 14.0f, "4.0s", 34.0f, "2003:12:04 06:46:52", std::nullopt, 100000, 1}},
    // ExposureTime 1/15, FNumber 80/10.
    {"CanonRaw.cr2",
     {"Canon EOS 350D DIGITAL", "", 400, 8.0f, "1/15s", 55.0f, "2005:08:03 18:59:18", std::nullopt, 100000, 1}},
    // An ISO media container, not TIFF: nothing is read.
    {"CanonRaw.cr3", {}},
    {"DNG.dng",
     {"Canon EOS 350D DIGITAL", "", 400, 8.0f, "1/15s", 55.0f, "2005:08:03 18:59:18", std::nullopt, 100000, 1}},
    // FNumber 350/100, FocalLength 600/100, no ExposureTime.
    {"ExifTool.jpg",
     {"FUJIFILM FinePix2400Zoom", "", 100, 3.5f, "", 6.0f, "2001:05:19 18:36:41", std::nullopt, 100000, 1}},
    // A TIFF image with no Exif sub-IFD and no Orientation: the date is DateTime.
    {"ExifTool.tif",
     {"Canon EOS DIGITAL REBEL", "", std::nullopt, std::nullopt, "", std::nullopt, "2004:02:20 08:07:49",
      std::nullopt, 100000, 0}},
    {"FujiFilm.jpg",
     {"FUJIFILM FinePix2400Zoom", "", 100, 3.5f, "", 6.0f, "2001:05:19 18:36:41", std::nullopt, 100000, 1}},
    // ISO 0 is absent; FNumber 1074135040/1677721600 (0.64), FocalLength 0/16777216.
    {"GPS.jpg",
     {"FUJIFILM FinePixS1Pro", "", std::nullopt, 0.6f, "", 0.0f, "2002:07:13 15:58:28", std::nullopt, 100000, 1}},
    // ExposureTime 10/2134 (1/213.4); a Nikon maker note without a shutter count.
    {"Nikon.jpg",
     {"NIKON E775", "", 100, 9.4f, "1/213s", 8.6f, "2001:08:01 12:57:23", std::nullopt, 100000, 1}},
    // Make "NIKON CORPORATION" is not a prefix of Model "NIKON D70"; ExposureTime 5/100;
    // shutter count 3619 in the maker note.
    {"Nikon.nef",
     {"NIKON CORPORATION NIKON D70", "", 200, 3.5f, "1/20s", 18.0f, "2004:06:09 16:02:35", 3619, 100000, 1}},
    // ISO only in the maker note (not read); ExposureTime 10/600, FocalLength 560/10.
    {"NikonD70.jpg",
     {"NIKON CORPORATION NIKON D70", "", std::nullopt, 5.0f, "1/60s", 56.0f, "2005:01:14 08:57:59", 526, 100000,
      1}},
    // ExposureTime 10/300.
    {"Olympus.jpg",
     {"OLYMPUS OPTICAL CO.,LTD C2000Z", "", 100, 2.0f, "1/30s", 7.0f, "1999:12:06 16:38:40", std::nullopt, 100000,
      1}},
    // ExposureTime 10/4000, FocalLength 46/10.
    {"Panasonic.jpg",
     {"Panasonic DMC-FZ3", "", 80, 4.0f, "1/400s", 4.6f, "2004:08:28 15:55:46", std::nullopt, 100000, 1}},
    // Make and Model padded with blanks; Orientation 8; FocalLength 1000/100.
    {"Pentax.jpg",
     {"PENTAX Corporation PENTAX K10D", "", 100, 13.0f, "1/100s", 10.0f, "2008:03:02 12:01:23", std::nullopt,
      100000, 8}},
    // ExposureTime 10/2500, FNumber 71/10, FocalLength 125/10.
    {"Sony.jpg",
     {"SONY DSC-F828", "", 64, 7.1f, "1/250s", 12.5f, "2003:12:18 13:51:33", std::nullopt, 100000, 1}},
};

class Camaras : public ::testing::TestWithParam<Camara> {};

TEST_P(Camaras, ResumenEsperado) {
  const Camara& c = GetParam();
  const std::string bytes = leer(c.archivo);
  ASSERT_FALSE(bytes.empty());
  const ExifFoto e = leer_exif(bytes);
  EXPECT_EQ(exif_a_valor(e), exif_a_valor(c.esperada)) << c.archivo;
  EXPECT_EQ(e, c.esperada);
}

TEST_P(Camaras, CadaPrefijoNoRompe) {
  const std::string bytes = leer(GetParam().archivo);
  // Every prefix up to 4 KiB, then every 61st: exact-size heap copies for the sanitizers.
  for (std::size_t n = 0; n <= bytes.size(); n += (n < 4096 ? 1 : 61)) {
    std::unique_ptr<char[]> copia(new char[n ? n : 1]);
    std::copy_n(bytes.data(), n, copia.get());
    const ExifFoto e = leer_exif(std::string_view(copia.get(), n));
    EXPECT_TRUE(e.vida_util_ref == 0 || e.vida_util_ref >= 100000);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Camaras, ::testing::ValuesIn(kCamaras),
                         [](const auto& info) {
                           std::string n = info.param.archivo;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace quill::exif
