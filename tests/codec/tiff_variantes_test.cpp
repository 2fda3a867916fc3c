// TIFF layouts other writers produce (compression, tiles, separate planes, palette, white-is-zero,
// floating point, 16-bit CMYK, BigTIFF), written here with libtiff itself and read back through our decoder.
#include <tiffio.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "codec/ayudas.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "soporte/bigtiff_disperso.hpp"

namespace quill::codec {
namespace {

// The layout asked of libtiff. `nombre` doubles as the trace label and as part of the temporary
// file's name. `canales` and `bits` only shape the test picture in ConservanMuestrasYProfundidad;
// the tests that bring their own samples leave them at 0.
struct Variante {
  const char* nombre;
  std::uint16_t compresion;
  bool teselas;
  bool planos_separados;
  int canales, bits;
  bool bigtiff = false;
};

// The bytes of the file libtiff wrote; the file is removed.
std::string bytes_y_borrar(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  // The contents are already in `s`, and POSIX allows a file to be unlinked while the stream still
  // has it open.
  std::filesystem::remove(ruta);
  return s.str();
}

// The process id keeps test programs running at the same time apart. Within one process the same
// name gives the same path, so each file has to be read and removed before the name is used again.
std::filesystem::path ruta_temporal(const std::string& nombre) {
  return std::filesystem::temp_directory_path() /
         ("quill_codec_" + std::to_string(::getpid()) + "_" + nombre + ".tif");
}

// Stored samples (interleaved, in the machine's byte order) and the tags that describe them.
struct Muestras {
  // The defaults describe 8-bit unsigned grey. `por_pixel` counts the extra samples too, so RGB
  // with alpha is 4 and CMYK with alpha is 5.
  std::uint32_t ancho = 0, alto = 0;
  std::uint16_t por_pixel = 1, bits = 8, formato = SAMPLEFORMAT_UINT, fotometria = PHOTOMETRIC_MINISBLACK;
  std::vector<std::uint16_t> extras;  // ExtraSamples
  std::string bytes;

  const char* muestra(std::uint32_t x, std::uint32_t y, int s) const {
    // Byte address of sample `s` of a pixel. With 19 pixels per row, 3 samples and 16 bits, sample
    // 1 of pixel (2, 1) is at ((19 + 2) * 3 + 1) * 2 = 128. The division by 8 needs a whole number
    // of bytes per sample, so one-bit data cannot use this type.
    return bytes.data() + ((std::size_t{y} * ancho + x) * por_pixel + s) * (bits / 8);
  }
};

// Writes `m` with libtiff in the variant's layout (its `canales` and `bits` are not used);
// returns the file's bytes.
std::string escribir_con_libtiff(const Muestras& m, const Variante& v) {
  const auto ruta = ruta_temporal(v.nombre);
  // "w8" makes libtiff write a BigTIFF with 64-bit offsets; "w" writes the classic 32-bit form.
  TIFF* t = TIFFOpen(ruta.c_str(), v.bigtiff ? "w8" : "w");
  // ASSERT_NE returns nothing and so cannot be used in a function that returns a string; the
  // failure is recorded here and the next line leaves by hand.
  EXPECT_NE(t, nullptr);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, m.ancho);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, m.alto);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, m.por_pixel);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, m.bits);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, m.formato);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, m.fotometria);
  if (m.fotometria == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, v.compresion);
  // The predictor tag belongs to the LZW and Deflate codecs, so libtiff knows it only after the
  // compression has been set. Integer samples are stored as differences from their neighbour,
  // while floating-point ones need their own predictor.
  if (v.compresion != COMPRESSION_NONE)
    TIFFSetField(t, TIFFTAG_PREDICTOR,
                 m.formato == SAMPLEFORMAT_IEEEFP ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, v.planos_separados ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  // The count is cast because the arguments are variadic and libtiff reads a 16-bit count followed
  // by a pointer.
  if (!m.extras.empty()) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(m.extras.size()), m.extras.data());
  const std::size_t bps = m.bits / 8;
  // Separate planes store every sample in a pass of its own. RGB at 16 bits is one pass of 3
  // samples (6 bytes per stored pixel) when interleaved, and three passes of 1 sample (2 bytes)
  // when separate. The loops below serve both cases through `planos` and `por_unidad`.
  const int planos = v.planos_separados ? m.por_pixel : 1;
  const std::size_t por_unidad = v.planos_separados ? 1 : m.por_pixel;  // samples per stored pixel
  if (v.teselas) {
    // TIFF requires tile sides to be multiples of 16, so this is the smallest tile there is.
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // The size depends on the tags set above, so it is asked for last. For 16-bit RGB it is 16 *
    // 16 * 6 = 1536 bytes interleaved, or 512 for one separate plane.
    std::vector<char> tesela(static_cast<std::size_t>(TIFFTileSize(t)));
    for (int s = 0; s < planos; ++s)
      for (std::uint32_t y0 = 0; y0 < m.alto; y0 += 16)
        for (std::uint32_t x0 = 0; x0 < m.ancho; x0 += 16) {
          // Tiles on the right and bottom edges are filled only in part. Clearing first keeps the
          // previous tile's samples, which the predictor may also have changed in place, out of
          // the padding.
          std::fill(tesela.begin(), tesela.end(), 0);
          // The minimum stops at the picture's edge: in a 37-pixel row the tile starting at 32
          // copies 5 columns, and the other 11 stay zero.
          for (std::uint32_t y = y0; y < std::min(m.alto, y0 + 16); ++y)
            for (std::uint32_t x = x0; x < std::min(m.ancho, x0 + 16); ++x)
              std::memcpy(tesela.data() + ((y - y0) * 16 + (x - x0)) * por_unidad * bps, m.muestra(x, y, s),
                          por_unidad * bps);
          TIFFWriteTile(t, tesela.data(), x0, y0, 0, std::uint16_t(s));
        }
  } else {
    // Both sizes are odd on purpose of coverage: 21 rows make three full strips of 7, or in
    // separate planes four strips of 5 and a last one of a single row.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, v.planos_separados ? 5 : 7);
    std::vector<char> fila(m.ancho * por_unidad * bps);  // the predictor encodes in place
    // One plane is written completely before the next, because compressed scanlines have to arrive
    // in order within their strip. Interleaved data makes a single pass with s = 0.
    for (int s = 0; s < planos; ++s)
      for (std::uint32_t y = 0; y < m.alto; ++y) {
        // The source always advances by a whole interleaved pixel, while the row advances by
        // `por_unidad` samples; this is what pulls one plane out of interleaved data.
        for (std::uint32_t x = 0; x < m.ancho; ++x)
          std::memcpy(fila.data() + x * por_unidad * bps, m.muestra(x, y, s), por_unidad * bps);
        TIFFWriteScanline(t, fila.data(), y, std::uint16_t(s));
      }
  }
  // Closing flushes the last strip and writes the directory, so the file can be read only after
  // this.
  TIFFClose(t);
  return bytes_y_borrar(ruta);
}

Muestras muestras_de(const Imagen& img) {
  Muestras m;
  m.ancho = img.ancho;
  m.alto = img.alto;
  m.por_pixel = img.canales;
  m.bits = img.bits;
  // One and two channels are grey, without and with alpha; three and four are RGB and RGBA.
  m.fotometria = img.canales >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  // Declared as unassociated, so the colours are stored as they are and must come back without any
  // division by alpha.
  if (img.tiene_alfa()) m.extras = {EXTRASAMPLE_UNASSALPHA};
  // The samples are copied raw. That suits 16-bit data because libtiff takes samples in the
  // machine's own byte order.
  m.bytes.assign(reinterpret_cast<const char*>(img.datos.data()), img.datos.size());
  return m;
}

std::string escribir_con_libtiff(const Imagen& img, const Variante& v) {
  return escribir_con_libtiff(muestras_de(img), v);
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
      {"teselas_planos_rgb16", COMPRESSION_NONE, true, true, 3, 16},  // keeps 16 bits
      {"teselas_planos_lzw_rgba8", COMPRESSION_LZW, true, true, 4, 8},
      {"bigtiff_lzw_rgb16", COMPRESSION_LZW, false, false, 3, 16, true},
      {"bigtiff_teselas_gris8", COMPRESSION_ADOBE_DEFLATE, true, false, 1, 8, true},
  };
  for (const auto& v : variantes) {
    SCOPED_TRACE(v.nombre);
    // 37 x 21 is not a multiple of the tile side in either direction: it takes 3 x 2 tiles, with
    // the last column 5 pixels wide and the last row 5 high.
    const Imagen img = prueba::patron(37, 21, v.canales, v.bits, 5);
    const std::string bytes = escribir_con_libtiff(img, v);
    auto r = decodificar(bytes);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(prueba::iguales(r->imagen, img));
  }
}

TEST(TiffVariantes, PaletaYBlancoEsCeroPasanAlLectorRgba) {
  const auto ruta = ruta_temporal("paleta");
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  // A colour map has one 16-bit entry per possible index in each of three tables, so 8-bit indexes
  // need 256. Entries 1, 2 and 3 are pure red, green and blue; entry 0 stays black.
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
  // Indexes 0 to 3 come out as black, red, green and blue, with the map's 65535 reduced to 255.
  const std::vector<int> esperado = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::vector<int>(d->imagen.datos.begin(), d->imagen.datos.end()), esperado);
}

// A 3 x 2 picture whose every pixel differs, in a layout that goes through libtiff's RGBA
// reader (or, for "rgb8", the direct one), tagged with `orientacion`.
std::string tiff_orientado(const std::string& tipo, std::uint16_t orientacion) {
  const auto ruta = ruta_temporal(tipo + "_o");
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  EXPECT_NE(t, nullptr);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientacion);
  // Both rows share one strip.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  std::vector<std::vector<unsigned char>> filas;
  if (tipo == "rgb8" || tipo == "cmyk8") {
    const int n = tipo == "rgb8" ? 3 : 4;
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, n);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, n == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_SEPARATED);
    if (n == 4) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    // Samples are 20 + 40 * pixel number + channel: the first pixel begins 20, 21, 22 and the last
    // 220, 221, 222, so all fit in a byte. Black ink is held at 0 in CMYK, since full black would
    // hide the differences between pixels.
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
    // Multiplying by 257 spreads 0..255 exactly over 0..65535 (255 * 257 = 65535), so each index
    // stands for the grey of the same value.
    for (int i = 0; i < 256; ++i) r[i] = g[i] = b[i] = static_cast<std::uint16_t>(i * 257);
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    filas = {{10, 60, 110}, {160, 210, 250}};
  } else {  // bilevel: one bit per pixel
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // The highest bit is the leftmost pixel: the rows read 0 1 0 and 0 0 1, so the first pixel is
    // black and the last white, as the test's check on its base picture needs.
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
    // Compares the first sample of the first and last pixels. If they were equal, a half turn
    // could go unnoticed in the comparisons below.
    EXPECT_NE(d[0], d[d.size() - base->imagen.canales]) << tipo;
    // These are a half turn and the two quarter turns. A reader that applied a quarter turn would
    // also return 2 x 3 instead of 3 x 2.
    for (std::uint16_t o : {ORIENTATION_BOTRIGHT, ORIENTATION_RIGHTTOP, ORIENTATION_LEFTBOT}) {
      auto r = decodificar(tiff_orientado(tipo, o));
      ASSERT_TRUE(r) << tipo << " " << o << ": " << r.error();
      EXPECT_TRUE(prueba::iguales(r->imagen, base->imagen)) << tipo << " orientation " << o;
    }
  }
}

// One RGBA pixel (then a transparent and an opaque one) in a TIFF with the given alpha kind,
// as RGBA (the direct reader) or with a second, unspecified extra sample after the alpha, which
// only libtiff's RGBA reader serves.
std::string tiff_con_alfa(std::uint16_t tipo_alfa, bool rgba_libtiff, const std::array<std::uint8_t, 12>& px) {
  const auto ruta = ruta_temporal("alfa" + std::to_string(tipo_alfa));
  TIFF* t = TIFFOpen(ruta.c_str(), "w");
  EXPECT_NE(t, nullptr);
  if (!t) return {};
  // The fifth sample is what steers the file away from the direct reader.
  const std::uint16_t n = rgba_libtiff ? 5 : 4;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, n);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const std::uint16_t extras[] = {tipo_alfa, EXTRASAMPLE_UNSPECIFIED};
  // The count is 1 or 2, so with four samples per pixel only the alpha kind is taken from the
  // array.
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, n - 3, extras);
  std::vector<std::uint8_t> fila;
  for (int x = 0; x < 3; ++x) {
    fila.insert(fila.end(), px.begin() + x * 4, px.begin() + x * 4 + 4);
    // A filler for the unspecified sample; it must not show up in the decoded RGBA.
    if (rgba_libtiff) fila.push_back(77);
  }
  TIFFWriteScanline(t, fila.data(), 0, 0);
  TIFFClose(t);
  return bytes_y_borrar(ruta);
}

TEST(TiffVariantes, AlfaLlegaSinPremultiplicar) {
  // Straight (200, 100, 50) at alpha 128, stored straight or premultiplied ((100, 50, 25) at 128).
  const std::array<std::uint8_t, 12> recta = {200, 100, 50, 128, 9, 9, 9, 0, 10, 20, 30, 255};
  // 200 * 128 / 255 = 100.4 is stored as 100, and going back gives 100 * 255 / 128 = 199.2, hence
  // the tolerance of one step below. The transparent pixel loses its colour altogether.
  const std::array<std::uint8_t, 12> asociada = {100, 50, 25, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  struct Caso {
    const char* nombre;
    std::uint16_t tipo;
    bool rgba_libtiff;
    // A reference, so the two arrays above must outlive the table.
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
    // Only the alpha of the transparent pixel is checked: its 9, 9, 9 is stored as zeros in the
    // premultiplied form and cannot be recovered.
    EXPECT_EQ(m[7], 0);
    // At alpha 255 both forms hold the same bytes, so the opaque pixel has to be exact.
    for (int k = 8; k < 12; ++k) EXPECT_EQ(m[k], recta[k]) << k;
  }
}

// Floating-point samples (HDR merges) reach the picture as 16-bit samples clamped to 0..1.
TEST(TiffVariantes, RealesSeRecortanAlRangoVisible) {
  struct Valor {
    double v;
    std::uint16_t medio;  // the same value as a 16-bit float
    std::uint16_t esperado;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The expected sample is the value clamped to 0..1, times 65535, rounded to nearest: 0.25 gives
  // 16383.75, so 16384, and 0x1p-14 gives 3.9999, so 4. NaN becomes 0. Every finite value is exact
  // as a 16-bit float, so one expected number serves all three widths.
  const Valor valores[] = {
      {0, 0x0000, 0},           {0.25, 0x3400, 16384},     {0.5, 0x3800, 32768},
      {1, 0x3C00, 65535},       {1.75, 0x3F00, 65535},     {-0.25, 0xB400, 0},
      {std::nan(""), 0x7E00, 0}, {inf, 0x7C00, 65535},     {-inf, 0xFC00, 0},
      {0.375, 0x3600, 24576},   {0x1p-14, 0x0400, 4},      {0x1p-15, 0x0200, 2},  // a subnormal half
  };
  constexpr std::size_t kN = std::size(valores);
  struct Caso {
    Variante forma;
    int bits, canales;
  };
  const Caso casos[] = {
      {{"real32_gris", COMPRESSION_NONE, false, false, 0, 0}, 32, 1},
      {{"real32_lzw_teselas_rgb", COMPRESSION_LZW, true, false, 0, 0}, 32, 3},
      {{"real32_planos_teselas_rgba", COMPRESSION_ADOBE_DEFLATE, true, true, 0, 0}, 32, 4},
      {{"real64_planos_rgb", COMPRESSION_NONE, false, true, 0, 0}, 64, 3},
      {{"real16_deflate_grisalfa", COMPRESSION_ADOBE_DEFLATE, false, false, 0, 0}, 16, 2},
      {{"real32_bigtiff_rgb", COMPRESSION_LZW, false, false, 0, 0, true}, 32, 3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.forma.nombre);
    // Sample s of pixel (x, y) is value (x + y + s) mod kN: every value in every channel.
    Muestras m;
    // 19 columns are more than the 12 values, so each channel meets all of them in every row, and
    // more than 16, so the tiled cases need a second tile.
    m.ancho = 19;
    m.alto = 3;
    m.por_pixel = std::uint16_t(c.canales);
    m.bits = std::uint16_t(c.bits);
    m.formato = SAMPLEFORMAT_IEEEFP;
    m.fotometria = c.canales >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Cases with 2 or 4 channels end in alpha. It is unassociated, so the odd values it takes here
    // must not alter the colours.
    if (c.canales % 2 == 0) m.extras = {EXTRASAMPLE_UNASSALPHA};
    for (std::uint32_t y = 0; y < m.alto; ++y)
      for (std::uint32_t x = 0; x < m.ancho; ++x)
        for (int s = 0; s < c.canales; ++s) {
          const Valor& v = valores[(x + y + s) % kN];
          const float f = static_cast<float>(v.v);
          // The half is copied from its bit pattern in the table, while the other widths come from
          // the double.
          if (c.bits == 16) m.bytes.append(reinterpret_cast<const char*>(&v.medio), 2);
          if (c.bits == 32) m.bytes.append(reinterpret_cast<const char*>(&f), 4);
          if (c.bits == 64) m.bytes.append(reinterpret_cast<const char*>(&v.v), 8);
        }
    auto d = decodificar(escribir_con_libtiff(m, c.forma));
    ASSERT_TRUE(d) << d.error();
    // The result has 16 bits whether the file stored 16, 32 or 64.
    ASSERT_EQ(d->imagen.bits, 16);
    ASSERT_EQ(d->imagen.canales, c.canales);
    ASSERT_EQ(d->imagen.ancho, m.ancho);
    const std::uint16_t* r = d->imagen.muestras16();
    for (std::uint32_t y = 0; y < m.alto; ++y)
      for (std::uint32_t x = 0; x < m.ancho; ++x)
        for (int s = 0; s < c.canales; ++s) {
          // Decoded samples are interleaved even when the file kept its planes apart.
          const std::size_t i = (std::size_t{y} * m.ancho + x) * c.canales + s;
          ASSERT_EQ(r[i], valores[(x + y + s) % kN].esperado) << "x " << x << " y " << y << " muestra " << s;
        }
  }
}

// 16-bit CMYK (prepress files) becomes 16-bit RGB: each colour is (1 - ink) * (1 - black).
TEST(TiffVariantes, Cmyk16PasaARgb16) {
  struct Pixel {
    std::array<std::uint16_t, 5> tinta;  // C, M, Y, K, alpha
    std::array<std::uint16_t, 4> rgba;
  };
  // Fourth row: cyan and black 32768 both leave 32767, and 32767 * 32767 / 65535 = 16383; magenta
  // 0 leaves 32767; yellow 16384 leaves 49151, and 49151 * 32767 / 65535 = 24575. Its alpha of 0
  // is unassociated and must not darken the colours.
  const Pixel pixeles[] = {
      {{0, 0, 0, 0, 65535}, {65535, 65535, 65535, 65535}},         // paper
      {{0, 0, 0, 65535, 65535}, {0, 0, 0, 65535}},                 // black ink
      {{65535, 0, 0, 0, 40000}, {0, 65535, 65535, 40000}},         // cyan
      {{32768, 0, 16384, 32768, 0}, {16383, 32767, 24575, 0}},     // half black
      {{1000, 60000, 30000, 5000, 65535}, {59611, 5113, 32824, 65535}},
  };
  struct Caso {
    Variante forma;
    bool alfa;
  };
  const Caso casos[] = {
      {{"cmyk16", COMPRESSION_NONE, false, false, 0, 0}, false},
      {{"cmyk16_lzw_teselas", COMPRESSION_LZW, true, false, 0, 0}, false},
      {{"cmyk16_alfa_deflate", COMPRESSION_ADOBE_DEFLATE, false, false, 0, 0}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.forma.nombre);
    Muestras m;
    m.ancho = std::size(pixeles);
    m.alto = 2;
    m.por_pixel = c.alfa ? 5 : 4;
    m.bits = 16;
    m.fotometria = PHOTOMETRIC_SEPARATED;
    if (c.alfa) m.extras = {EXTRASAMPLE_UNASSALPHA};
    // Without alpha `por_pixel` is 4, so only the first 8 bytes of each `tinta` are written and
    // the fifth entry is left out; `rgba[3]` is then not compared either.
    for (std::uint32_t y = 0; y < m.alto; ++y)
      for (const Pixel& p : pixeles) m.bytes.append(reinterpret_cast<const char*>(p.tinta.data()), m.por_pixel * 2);
    auto d = decodificar(escribir_con_libtiff(m, c.forma));
    ASSERT_TRUE(d) << d.error();
    ASSERT_EQ(d->imagen.bits, 16);
    const int canales = c.alfa ? 4 : 3;
    ASSERT_EQ(d->imagen.canales, canales);
    for (std::uint32_t y = 0; y < m.alto; ++y)
      for (std::size_t x = 0; x < std::size(pixeles); ++x)
        for (int k = 0; k < canales; ++k)
          EXPECT_EQ(d->imagen.muestras16()[(y * m.ancho + x) * canales + k], pixeles[x].rgba[k])
              << "pixel " << x << " muestra " << k;
  }
  // Premultiplied inks are made straight before they become colours: cyan 16384 at alpha
  // 32768 is cyan 32768.
  Muestras m;
  m.ancho = m.alto = 1;
  m.por_pixel = 5;
  m.bits = 16;
  m.fotometria = PHOTOMETRIC_SEPARATED;
  m.extras = {EXTRASAMPLE_ASSOCALPHA};
  // 16384 * 65535 / 32768 = 32767.5, which rounds to 32768, and red is 65535 - 32768 = 32767.
  // Converting the stored ink first would give 49151, and dividing that by the alpha would pass
  // the maximum, so the order of the two steps shows in the result.
  const std::uint16_t asociada[] = {16384, 0, 0, 0, 32768};
  m.bytes.assign(reinterpret_cast<const char*>(asociada), sizeof asociada);
  auto d = decodificar(escribir_con_libtiff(m, {"cmyk16_asociada", COMPRESSION_NONE, false, false, 0, 0}));
  ASSERT_TRUE(d) << d.error();
  const std::uint16_t* r = d->imagen.muestras16();
  EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{32767, 65535, 65535, 32768}));
}

// A BigTIFF of more than 4 GiB whose strips and directory lie beyond the 32-bit offsets, read
// through a read-only mapping of the sparse file: only the pages the decoder touches load.
TEST(TiffGrande, BigTiffDeMasDe4GiBSeLee) {
  const auto ruta = ruta_temporal("bigtiff_grande");
  const Imagen img = prueba::patron(64, 40, 3, 16, 11);
  const auto escrito = quill::prueba::escribir_bigtiff_disperso(ruta, img, 5ull << 30);
  // Without sparse files the test would have to fill gigabytes of real disk, so it is skipped
  // instead of failing.
  if (escrito == quill::prueba::BigTiffDisperso::no_disperso) GTEST_SKIP() << "el sistema de archivos temporal no admite archivos dispersos";
  ASSERT_EQ(escrito, quill::prueba::BigTiffDisperso::escrito);
  const std::size_t n = std::filesystem::file_size(ruta);
  const int fd = ::open(ruta.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The mapping stays valid after the descriptor is closed, so the descriptor can go at once.
  void* mapa = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(mapa, MAP_FAILED);
  // The view hands over the mapped bytes without copying them. The mapping is gone by the time the
  // pictures are compared, so the decoded picture must own its samples.
  auto d = decodificar(std::string_view(static_cast<const char*>(mapa), n));
  ::munmap(mapa, n);
  // Removed before the result is asserted, so a failed decode does not leave the huge file behind.
  std::filesystem::remove(ruta);
  ASSERT_TRUE(d) << d.error();
  EXPECT_TRUE(prueba::iguales(d->imagen, img));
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
    // Thread `k` takes the rows where y % 3 == k. No two threads share a row, so the copies need
    // no lock; with a height of 1, two of the threads write nothing.
    for (std::uint32_t k = 0; k < 3; ++k)
      hilos.emplace_back([&, k] {
        // Counts from the last row down to 0; the test comes before the decrement, so the unsigned
        // counter does not wrap inside the body.
        for (std::uint32_t y = c.alto; y-- > 0;)
          if (y % 3 == k) std::memcpy(t->fila(y), img.datos.data() + y * fila, fila);
      });
    // All rows must be in place before `terminar` is called, and joining also makes the threads'
    // writes visible here.
    for (auto& h : hilos) h.join();
    auto bytes = t->terminar();
    ASSERT_TRUE(bytes) << bytes.error();
    const std::string esperado = *codificar_tiff(img);
    // The sizes are asserted first because std::equal below takes no end for the second range and
    // would read past it if the encoder's file were shorter.
    ASSERT_EQ(bytes->size(), esperado.size());
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), esperado.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  }
  // Layouts and sizes the encoder refuses, with its texts.
  EXPECT_EQ(TiffEnSitio::crear(4, 4, 5, 8).error(), "TIFF: disposición de píxeles no admitida (5 canales, 8 bits)");
  // An empty side and a depth other than 8 or 16 are refused on creation, before there is any row
  // to write.
  EXPECT_FALSE(TiffEnSitio::crear(0, 4, 3, 16).ok());
  EXPECT_FALSE(TiffEnSitio::crear(4, 4, 3, 12).ok());
  EXPECT_FALSE(TiffEnSitio::crear(65535, 65535, 3, 16).ok());  // beyond the pixel limit
}

}  // namespace
}  // namespace quill::codec
