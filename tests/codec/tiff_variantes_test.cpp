// TIFF layouts other writers produce (compression, tiles, separate planes, palette, white-is-zero),
// written here with libtiff itself and read back through our decoder.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>
#include <unistd.h>

#include "codec/ayudas.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"

namespace quill::codec {
namespace {

struct Variante {
  const char* nombre;
  std::uint16_t compresion;
  bool teselas;
  bool planos_separados;
  int canales, bits;
};

// The bytes of the file libtiff wrote; the file is removed.
std::string bytes_y_borrar(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  std::filesystem::remove(ruta);
  return s.str();
}

// Writes `img` with libtiff into a temporary file using the variant's layout; returns its bytes.
std::string escribir_con_libtiff(const Imagen& img, const Variante& v) {
  const auto ruta = std::filesystem::temp_directory_path() /
                    ("quill_codec_" + std::to_string(::getpid()) + "_" + v.nombre + ".tif");
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  EXPECT_NE(t, nullptr);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.ancho);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.alto);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(img.canales));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(img.bits));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, img.canales >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, v.compresion);
  if (v.compresion != COMPRESSION_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, v.planos_separados ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (img.tiene_alfa()) {
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  const std::size_t bps = img.bytes_por_muestra();
  if (v.teselas) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    std::vector<unsigned char> tesela(static_cast<std::size_t>(TIFFTileSize(t)));
    for (std::uint32_t y0 = 0; y0 < img.alto; y0 += 16)
      for (std::uint32_t x0 = 0; x0 < img.ancho; x0 += 16) {
        std::fill(tesela.begin(), tesela.end(), 0);
        for (std::uint32_t y = y0; y < std::min(img.alto, y0 + 16); ++y)
          std::memcpy(tesela.data() + (y - y0) * 16 * img.canales * bps,
                      img.datos.data() + (std::size_t{y} * img.ancho + x0) * img.canales * bps,
                      std::min<std::uint32_t>(16, img.ancho - x0) * img.canales * bps);
        TIFFWriteTile(t, tesela.data(), x0, y0, 0, 0);
      }
  } else if (v.planos_separados) {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 5);
    std::vector<unsigned char> fila(img.ancho * bps);
    for (std::uint16_t s = 0; s < img.canales; ++s)
      for (std::uint32_t y = 0; y < img.alto; ++y) {
        for (std::uint32_t x = 0; x < img.ancho; ++x)
          std::memcpy(fila.data() + x * bps,
                      img.datos.data() + ((std::size_t{y} * img.ancho + x) * img.canales + s) * bps, bps);
        TIFFWriteScanline(t, fila.data(), y, s);
      }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 7);
    std::vector<unsigned char> fila(img.bytes_por_fila());  // the predictor encodes in place
    for (std::uint32_t y = 0; y < img.alto; ++y) {
      std::memcpy(fila.data(), img.datos.data() + y * fila.size(), fila.size());
      TIFFWriteScanline(t, fila.data(), y, 0);
    }
  }
  TIFFClose(t);
  return bytes_y_borrar(ruta);
}

TEST(TiffVariantes, ConservanMuestrasYProfundidad) {
  const Variante variantes[] = {
      {"lzw_rgb16", COMPRESSION_LZW, false, false, 3, 16},
      {"deflate_rgba8", COMPRESSION_ADOBE_DEFLATE, false, false, 4, 8},
      {"teselas_rgb8", COMPRESSION_NONE, true, false, 3, 8},
      {"teselas_lzw_gris16", COMPRESSION_LZW, true, false, 1, 16},
      {"planos_rgb16", COMPRESSION_NONE, false, true, 3, 16},
      {"planos_lzw_rgba8", COMPRESSION_LZW, false, true, 4, 8},
      {"packbits_grisalfa8", COMPRESSION_PACKBITS, false, false, 2, 8},
  };
  for (const auto& v : variantes) {
    SCOPED_TRACE(v.nombre);
    const Imagen img = prueba::patron(37, 21, v.canales, v.bits, 5);
    const std::string bytes = escribir_con_libtiff(img, v);
    auto r = decodificar(bytes);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(prueba::iguales(r->imagen, img));
  }
}

TEST(TiffVariantes, PaletaYBlancoEsCeroPasanAlLectorRgba) {
  const auto ruta = std::filesystem::temp_directory_path() /
                    ("quill_codec_" + std::to_string(::getpid()) + "_paleta.tif");
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  std::vector<std::uint16_t> r(256, 0), g(256, 0), b(256, 0);
  r[1] = 65535;
  g[2] = 65535;
  b[3] = 65535;
  TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  unsigned char fila[4] = {0, 1, 2, 3};
  TIFFWriteScanline(t, fila, 0, 0);
  TIFFClose(t);
  auto d = decodificar(bytes_y_borrar(ruta));
  ASSERT_TRUE(d) << d.error();
  ASSERT_EQ(d->imagen.canales, 3);
  ASSERT_EQ(d->imagen.bits, 8);
  const std::vector<int> esperado = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::vector<int>(d->imagen.datos.begin(), d->imagen.datos.end()), esperado);
}

// A 3 x 2 picture whose every pixel differs, in a layout that goes through libtiff's RGBA
// reader (or, for "rgb8", the direct one), tagged with `orientacion`.
std::string tiff_orientado(const std::string& tipo, std::uint16_t orientacion) {
  const auto ruta = std::filesystem::temp_directory_path() /
                    ("quill_codec_" + std::to_string(::getpid()) + "_" + tipo + "_o.tif");
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  EXPECT_NE(t, nullptr);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientacion);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  std::vector<std::vector<unsigned char>> filas;
  if (tipo == "rgb8" || tipo == "cmyk8") {
    const int n = tipo == "rgb8" ? 3 : 4;
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, n);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, n == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_SEPARATED);
    if (n == 4) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    for (int y = 0; y < 2; ++y) {
      std::vector<unsigned char> f;
      for (int x = 0; x < 3; ++x)
        for (int k = 0; k < n; ++k) f.push_back(static_cast<unsigned char>(k == 3 ? 0 : 20 + 40 * (y * 3 + x) + k));
      filas.push_back(f);
    }
  } else if (tipo == "paleta") {
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    std::vector<std::uint16_t> r(256), g(256), b(256);
    for (int i = 0; i < 256; ++i) r[i] = g[i] = b[i] = static_cast<std::uint16_t>(i * 257);
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    filas = {{10, 60, 110}, {160, 210, 250}};
  } else {  // bilevel: one bit per pixel
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    filas = {{0b01000000}, {0b00100000}};
  }
  for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(t, filas[y].data(), y, 0);
  TIFFClose(t);
  return bytes_y_borrar(ruta);
}

TEST(TiffVariantes, CadaTipoLlegaEnSuOrientacionGuardada) {
  // The Orientation tag is applied once, by the page; the decoder keeps the stored order for
  // every kind of TIFF, whichever reader serves it.
  for (const std::string tipo : {"rgb8", "paleta", "bilevel", "cmyk8"}) {
    auto base = decodificar(tiff_orientado(tipo, ORIENTATION_TOPLEFT));
    ASSERT_TRUE(base) << tipo << ": " << base.error();
    ASSERT_EQ(base->imagen.ancho, 3u);
    ASSERT_EQ(base->imagen.alto, 2u);
    // Orientation 1 is the stored order; the first and last pixels differ in every layout.
    const auto& d = base->imagen.datos;
    EXPECT_NE(d[0], d[d.size() - base->imagen.canales]) << tipo;
    for (std::uint16_t o : {ORIENTATION_BOTRIGHT, ORIENTATION_RIGHTTOP, ORIENTATION_LEFTBOT}) {
      auto r = decodificar(tiff_orientado(tipo, o));
      ASSERT_TRUE(r) << tipo << " " << o << ": " << r.error();
      EXPECT_TRUE(prueba::iguales(r->imagen, base->imagen)) << tipo << " orientation " << o;
    }
  }
}

// One RGBA pixel (then a transparent and an opaque one) in a TIFF with the given alpha kind,
// as strips (the direct reader) or as tiles in separate planes (libtiff's RGBA reader).
std::string tiff_con_alfa(std::uint16_t tipo_alfa, bool rgba_libtiff, const std::array<std::uint8_t, 12>& px) {
  const auto ruta = std::filesystem::temp_directory_path() /
                    ("quill_codec_" + std::to_string(::getpid()) + "_alfa" + std::to_string(tipo_alfa) + ".tif");
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  EXPECT_NE(t, nullptr);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &tipo_alfa);
  if (!rgba_libtiff) {
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(px.data()), 0, 0);
  } else {
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    for (std::uint16_t s = 0; s < 4; ++s) {
      std::vector<std::uint8_t> plano(16 * 16, 0);
      for (int x = 0; x < 3; ++x) plano[x] = px[x * 4 + s];
      TIFFWriteTile(t, plano.data(), 0, 0, 0, s);
    }
  }
  TIFFClose(t);
  return bytes_y_borrar(ruta);
}

TEST(TiffVariantes, AlfaLlegaSinPremultiplicar) {
  // Straight (200, 100, 50) at alpha 128, stored straight or premultiplied ((100, 50, 25) at 128).
  const std::array<std::uint8_t, 12> recta = {200, 100, 50, 128, 9, 9, 9, 0, 10, 20, 30, 255};
  const std::array<std::uint8_t, 12> asociada = {100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  struct Caso {
    const char* nombre;
    std::uint16_t tipo;
    bool rgba_libtiff;
    const std::array<std::uint8_t, 12>& px;
  };
  const Caso casos[] = {
      {"recta, directo", EXTRASAMPLE_UNASSALPHA, false, recta},
      {"asociada, directo", EXTRASAMPLE_ASSOCALPHA, false, asociada},
      {"recta, lector RGBA", EXTRASAMPLE_UNASSALPHA, true, recta},
      {"asociada, lector RGBA", EXTRASAMPLE_ASSOCALPHA, true, asociada},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto d = decodificar(tiff_con_alfa(c.tipo, c.rgba_libtiff, c.px));
    ASSERT_TRUE(d) << d.error();
    ASSERT_EQ(d->imagen.canales, 4);
    const auto& m = d->imagen.datos;
    // Premultiplying to 8 bits loses up to one step of the straight colour.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], recta[k], 1) << k;
    EXPECT_EQ(m[3], 128);
    EXPECT_EQ(m[7], 0);
    for (int k = 8; k < 12; ++k) EXPECT_EQ(m[k], recta[k]) << k;
  }
}

// Rows written in place, out of order and from several threads, give codificar_tiff's file
// byte for byte: every layout, sizes of one strip and of many with a short last strip.
TEST(TiffEnSitio, IgualACodificarTiff) {
  struct Caso {
    std::uint32_t ancho, alto;
    int canales, bits;
  };
  const Caso casos[] = {{1, 1, 3, 16}, {37, 29, 3, 16}, {1501, 203, 3, 16}, {999, 77, 3, 8},
                        {64, 300, 1, 16}, {33, 17, 2, 8}, {129, 65, 4, 16}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.ancho << "x" << c.alto << " " << c.canales << "c " << c.bits);
    const Imagen img = prueba::patron(c.ancho, c.alto, c.canales, c.bits, c.ancho);
    auto t = TiffEnSitio::crear(c.ancho, c.alto, std::uint8_t(c.canales), std::uint8_t(c.bits));
    ASSERT_TRUE(t) << t.error();
    const std::size_t fila = img.bytes_por_fila();
    std::vector<std::thread> hilos;
    for (std::uint32_t k = 0; k < 3; ++k)
      hilos.emplace_back([&, k] {
        for (std::uint32_t y = c.alto; y-- > 0;)
          if (y % 3 == k) std::memcpy(t->fila(y), img.datos.data() + y * fila, fila);
      });
    for (auto& h : hilos) h.join();
    auto bytes = t->terminar();
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string esperado = *codificar_tiff(img);
    ASSERT_EQ(bytes->size(), esperado.size());
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), esperado.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  }
  // Layouts and sizes the encoder refuses, with its texts.
  EXPECT_EQ(TiffEnSitio::crear(4, 4, 5, 8).error(), "TIFF: disposición de píxeles no admitida (5 canales, 8 bits)");
  EXPECT_FALSE(TiffEnSitio::crear(0, 4, 3, 16).ok());
  EXPECT_FALSE(TiffEnSitio::crear(4, 4, 3, 12).ok());
  EXPECT_FALSE(TiffEnSitio::crear(65535, 65535, 3, 16).ok());  // beyond the pixel limit
}

}  // namespace
}  // namespace quill::codec
