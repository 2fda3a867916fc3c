// Encode, decode back, compare: exact for the lossless formats, close for JPEG.
#include <png.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

#include "codec/ayudas.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "soporte/jxl_prueba.hpp"

namespace quill::codec {
namespace {

using prueba::iguales;
using prueba::patron;

struct Disposicion {
  int canales, bits;
};
// One to four channels, each at 8 and at 16 bits. PNG and TIFF must give back all eight unchanged;
// the exact WebP test takes only 8-bit RGB and RGBA, because that encoder converts the rest.
constexpr Disposicion kTodas[] = {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {1, 16}, {2, 16}, {3, 16}, {4, 16}};

using Codificador = std::function<Resultado<std::string>(const Imagen&)>;

// A failed ASSERT returns from this helper only, so the caller's loop still tries the remaining
// layouts; SCOPED_TRACE tells which one failed.
void ida_y_vuelta_exacta(const char* nombre, const Codificador& codificar, Formato formato,
                         const Disposicion& d) {
  SCOPED_TRACE(testing::Message() << nombre << " " << d.canales << " canales, " << d.bits << " bits");
  // The odd width gives rows such as 37 * 3 = 111 bytes, so a stride padded to four bytes would
  // shift the rows that follow. The seed differs per layout, for example 3 * 31 + 8 = 101 for
  // 8-bit RGB.
  const Imagen original = patron(37, 23, d.canales, d.bits, d.canales * 31 + d.bits);
  auto archivo = codificar(original);
  ASSERT_TRUE(archivo) << archivo.error();
  EXPECT_EQ(detectar_formato(*archivo), formato);
  auto vuelta = decodificar(*archivo);
  ASSERT_TRUE(vuelta) << vuelta.error();
  EXPECT_EQ(vuelta->formato, formato);
  EXPECT_TRUE(vuelta->advertencia.empty());
  EXPECT_TRUE(iguales(vuelta->imagen, original));
}

TEST(IdaVuelta, PngExactoEnTodasLasDisposiciones) {
  // The lambda lets the call leave out the options argument, which a std::function built directly
  // from codificar_png could not do.
  for (const auto& d : kTodas) ida_y_vuelta_exacta("PNG", [](const Imagen& i) { return codificar_png(i); }, Formato::png, d);
}

TEST(IdaVuelta, SinPerdidaEnCadaNivelDeCompresionYEsfuerzo) {
  const Imagen img = patron(33, 17, 4, 8, 9);
  // The level may change the size of the file and the time spent, never the pixels. One list
  // serves both encoders.
  for (int nivel : {0, 1, 3, 9}) {
    auto png = codificar_png(img, {nivel});
    ASSERT_TRUE(png) << png.error();
    auto vuelta = decodificar(*png);
    ASSERT_TRUE(vuelta);
    EXPECT_TRUE(iguales(vuelta->imagen, img)) << "PNG " << nivel;
    auto webp = codificar_webp_sin_perdida(img, {nivel});
    ASSERT_TRUE(webp) << webp.error();
    vuelta = decodificar(*webp);
    ASSERT_TRUE(vuelta);
    EXPECT_TRUE(iguales(vuelta->imagen, img)) << "WebP " << nivel;
  }
  for (int esfuerzo : {1, 2, 7}) {
    auto jxl = codificar_jxl_sin_perdida(img, {esfuerzo});
    ASSERT_TRUE(jxl) << jxl.error();
    // JPEG XL is read back by a helper of the tests, not by decodificar, so a failure here carries
    // no error text.
    auto vuelta = prueba::decodificar_jxl_prueba(*jxl);
    ASSERT_TRUE(vuelta.has_value());
    EXPECT_TRUE(iguales(*vuelta, img)) << "JXL " << esfuerzo;
  }
}

TEST(IdaVuelta, TiffExactoEnTodasLasDisposiciones) {
  for (const auto& d : kTodas) ida_y_vuelta_exacta("TIFF", codificar_tiff, Formato::tiff, d);
}

TEST(IdaVuelta, WebpSinPerdidaExactoConYSinAlfa) {
  for (const auto& d : {Disposicion{3, 8}, Disposicion{4, 8}})
    ida_y_vuelta_exacta(
        "WebP", [](const Imagen& i) { return codificar_webp_sin_perdida(i); }, Formato::webp, d);
  // Fully transparent pixels keep their colour.
  Imagen img = patron(16, 16, 4, 8, 7);
  // Starts at the first alpha byte and steps over two 4-byte pixels, so every other pixel becomes
  // transparent. A WebP encoder may rewrite the colour under such pixels unless told to be exact,
  // and iguales would catch that.
  for (std::size_t i = 3; i < img.datos.size(); i += 8) img.datos[i] = 0;
  auto archivo = codificar_webp_sin_perdida(img);
  ASSERT_TRUE(archivo) << archivo.error();
  auto vuelta = decodificar(*archivo);
  ASSERT_TRUE(vuelta) << vuelta.error();
  EXPECT_TRUE(iguales(vuelta->imagen, img));
}

TEST(IdaVuelta, WebpConvierteOtrasDisposicionesYRechazaLadosExcesivos) {
  // Dropping to 8 bits loses data, so only the resulting layout is checked, not the samples.
  auto archivo = codificar_webp_sin_perdida(patron(8, 8, 3, 16));
  ASSERT_TRUE(archivo) << archivo.error();
  auto vuelta = decodificar(*archivo);
  ASSERT_TRUE(vuelta);
  EXPECT_EQ(vuelta->imagen.canales, 3);
  EXPECT_EQ(vuelta->imagen.bits, 8);
  // WebP allows at most 16383 pixels per side. This picture is one over, though its pixel count is
  // tiny, so crear_imagen accepts it and the encoder has to refuse.
  auto grande = crear_imagen(16384, 1, 3, 8);
  ASSERT_TRUE(grande);
  EXPECT_FALSE(codificar_webp_sin_perdida(*grande));
}

TEST(IdaVuelta, JpegXlSinPerdidaExactoSegunSuPropioDecodificador) {
  for (int canales : {3, 4}) {
    const Imagen original = patron(41, 19, canales, 8, canales);
    auto archivo = codificar_jxl_sin_perdida(original);
    ASSERT_TRUE(archivo) << archivo.error();
    ASSERT_GE(archivo->size(), 2u);
    // The cast is needed because char may be signed, and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>((*archivo)[0]), 0xFF);  // bare codestream
    EXPECT_EQ(static_cast<unsigned char>((*archivo)[1]), 0x0A);
    auto vuelta = prueba::decodificar_jxl_prueba(*archivo);
    ASSERT_TRUE(vuelta.has_value());
    EXPECT_TRUE(iguales(*vuelta, original)) << canales << " canales";
  }
  // Several groups (256 x 256 each) encoded on the thread runner.
  const Imagen grande = patron(700, 300, 4, 8, 11);
  // 700 x 300 takes 3 x 2 groups, and those on the right and bottom edges are only partly filled,
  // 188 wide or 44 tall.
  auto varios = codificar_jxl_sin_perdida(grande);
  ASSERT_TRUE(varios) << varios.error();
  auto vuelta_grande = prueba::decodificar_jxl_prueba(*varios);
  ASSERT_TRUE(vuelta_grande.has_value());
  EXPECT_TRUE(iguales(*vuelta_grande, grande));
  // Grey and 16-bit input are written as 8-bit RGB.
  auto archivo = codificar_jxl_sin_perdida(patron(5, 5, 1, 16));
  ASSERT_TRUE(archivo) << archivo.error();
  auto vuelta = prueba::decodificar_jxl_prueba(*archivo);
  ASSERT_TRUE(vuelta.has_value());
  // The grey source cannot equal an RGB result, so only the channel count is compared.
  EXPECT_EQ(vuelta->canales, 3);
}

TEST(IdaVuelta, JpegCercanoYSiempreRgb) {
  const Imagen original = prueba::degradado(64, 48);
  auto archivo = codificar_jpeg(original, 90);
  ASSERT_TRUE(archivo) << archivo.error();
  auto vuelta = decodificar(*archivo);
  ASSERT_TRUE(vuelta) << vuelta.error();
  // These checks must stop the test before the loop below, which indexes the decoded samples by
  // the size of the original.
  ASSERT_EQ(vuelta->imagen.ancho, 64u);
  ASSERT_EQ(vuelta->imagen.alto, 48u);
  ASSERT_EQ(vuelta->imagen.canales, 3);
  double error = 0;
  for (std::size_t i = 0; i < original.datos.size(); ++i)
    error += std::abs(int(original.datos[i]) - int(vuelta->imagen.datos[i]));
  // The mean absolute difference per sample, over all three channels: with 64 * 48 * 3 = 9216
  // samples the summed error must stay under 18432.
  EXPECT_LT(error / original.datos.size(), 2.0);
  // Quality changes the size; out-of-range qualities are clamped, not refused.
  auto baja = codificar_jpeg(original, 10);
  ASSERT_TRUE(baja);
  EXPECT_LT(baja->size(), archivo->size());
  EXPECT_TRUE(codificar_jpeg(original, 0));
  EXPECT_TRUE(codificar_jpeg(original, 500));
  // Grey, alpha and 16-bit pictures become three-component JPEGs.
  for (const auto& d : kTodas) {
    // 9 x 7 is not a multiple of the 8 x 8 JPEG block, so partly filled blocks are encoded too.
    auto j = codificar_jpeg(patron(9, 7, d.canales, d.bits), 72);
    ASSERT_TRUE(j) << j.error();
    auto v = decodificar_jpeg(*j);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->imagen.canales, 3);
    // Every layout encodes as its RGB conversion does, byte for byte (RGBA goes in unconverted).
    EXPECT_EQ(*j, *codificar_jpeg(a_rgb8(patron(9, 7, d.canales, d.bits)), 72)) << int(d.canales) << "/" << int(d.bits);
  }
}

TEST(IdaVuelta, JpegCmykSeConvierteARgb) {
  // Adobe's inverted CMYK as libjpeg gives it: 255 is no ink. Paper white, full black, cyan.
  const unsigned char cmyk[] = {255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 255};
  // Three flat 8 x 8 blocks side by side, 24 x 8 in all; x / 8 picks the colour. As each colour
  // fills whole blocks and 4:4:4 keeps full chroma resolution, neighbours do not bleed into each
  // other.
  std::vector<unsigned char> bloque;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x)
      for (int k = 0; k < 4; ++k) bloque.push_back(cmyk[(x / 8) * 4 + k]);
  tjhandle h = tjInitCompress();
  unsigned char* salida = nullptr;
  unsigned long tamano = 0;
  // With a null output pointer TurboJPEG allocates the buffer itself, so it must go back through
  // tjFree, after its bytes are copied into the string. Pitch 0 means tightly packed rows.
  ASSERT_EQ(tjCompress2(h, bloque.data(), 24, 0, 8, TJPF_CMYK, &salida, &tamano, TJSAMP_444, 100, 0), 0);
  const std::string jpeg(reinterpret_cast<char*>(salida), tamano);
  tjFree(salida);
  tjDestroy(h);
  auto r = decodificar(jpeg);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->imagen.canales, 3);
  // Reads row 4, and the columns used below, 4, 12 and 20, lie inside the three blocks. The
  // tolerance of 3 leaves room for JPEG rounding.
  auto px = [&](int x, int k) { return int(r->imagen.datos[(4 * 24 + x) * 3 + k]); };
  EXPECT_NEAR(px(4, 0), 255, 3);  // white
  EXPECT_NEAR(px(4, 2), 255, 3);
  EXPECT_NEAR(px(12, 0), 0, 3);  // black
  EXPECT_NEAR(px(20, 0), 0, 3);  // cyan: no red, full green and blue
  EXPECT_NEAR(px(20, 1), 255, 3);
  EXPECT_NEAR(px(20, 2), 255, 3);
}

TEST(IdaVuelta, JpegAEscalaReducidaYCabecera) {
  auto archivo = codificar_jpeg(prueba::degradado(203, 101), 80);
  ASSERT_TRUE(archivo);
  auto dims = leer_dimensiones_jpeg(*archivo);
  ASSERT_TRUE(dims) << dims.error();
  EXPECT_EQ(dims->ancho, 203u);
  EXPECT_EQ(dims->alto, 101u);
  struct Caso {
    int denominador;
    std::uint32_t ancho, alto;
  };
  // Scaled sides round up, not to the nearest: 101 / 4 is 25.25 and gives 26. The source sides are
  // not multiples of 8, so the difference shows.
  for (const auto& c : {Caso{1, 203, 101}, Caso{2, 102, 51}, Caso{4, 51, 26}, Caso{8, 26, 13}}) {
    auto r = decodificar_jpeg(*archivo, c.denominador);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->imagen.ancho, c.ancho) << c.denominador;
    EXPECT_EQ(r->imagen.alto, c.alto) << c.denominador;
  }
  // A denominator that is not supported is an error; it is not replaced by the nearest one, and 0
  // must not reach a division.
  EXPECT_FALSE(decodificar_jpeg(*archivo, 3));
  EXPECT_FALSE(decodificar_jpeg(*archivo, 0));
}

TEST(IdaVuelta, Png16BitsEnOrdenDeRedSinEtiquetaLineal) {
  Imagen img = std::move(crear_imagen(1, 1, 1, 16).valor());
  // The two bytes differ, so a swapped order would read back as 02 01.
  img.muestras16()[0] = 0x0102;
  auto archivo = codificar_png(img);
  ASSERT_TRUE(archivo) << archivo.error();
  // Chunk names are stored uncompressed in a PNG, so a plain search of the file is enough to show
  // that neither chunk was written.
  EXPECT_EQ(archivo->find("gAMA"), std::string::npos);
  EXPECT_EQ(archivo->find("sRGB"), std::string::npos);
  // Raw check: read the row with libpng's full reader and no transforms.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Read position over the encoded file. libpng takes a plain function pointer, so the callback
  // cannot capture anything and gets this object through png_get_io_ptr.
  struct Lector {
    const std::string* s;
    std::size_t pos;
  } lector{&*archivo, 0};
  png_set_read_fn(png, &lector, [](png_structp p, png_bytep d, png_size_t n) {
    auto* l = static_cast<Lector*>(png_get_io_ptr(p));
    std::memcpy(d, l->s->data() + l->pos, n);
    l->pos += n;
  });
  // The header has to be read before any row. No byte swap is requested, so the row arrives in the
  // file's own order, two bytes for the single 16-bit grey pixel.
  png_read_info(png, info);
  unsigned char fila[2] = {};
  png_read_row(png, fila, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  EXPECT_EQ(fila[0], 0x01);
  EXPECT_EQ(fila[1], 0x02);
}

// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened gives an
// empty string, so the caller checks that it exists first.
std::string leer(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(IdaVuelta, FotoRealDecodificaCompletaYAEscala) {
  const std::filesystem::path foto = std::filesystem::path(QUILL_FIXTURES) / "fotos" / "hoja.jpg";
  // Without the photo the test is skipped, not failed.
  if (!std::filesystem::exists(foto)) GTEST_SKIP() << "sin " << foto;
  const std::string bytes = leer(foto);
  auto dims = leer_dimensiones_jpeg(bytes);
  ASSERT_TRUE(dims) << dims.error();
  auto completa = decodificar(bytes);
  ASSERT_TRUE(completa) << completa.error();
  // The header reader and the full decoder must agree on the size of a real photo, not just on
  // files written by this codec.
  EXPECT_EQ(completa->imagen.ancho, dims->ancho);
  EXPECT_EQ(completa->imagen.alto, dims->alto);
  EXPECT_TRUE(completa->advertencia.empty()) << completa->advertencia;
  auto octavo = decodificar_jpeg(bytes, 8);
  ASSERT_TRUE(octavo) << octavo.error();
  // Adding 7 before dividing rounds up: a width of 4001 gives 501.
  EXPECT_EQ(octavo->imagen.ancho, (dims->ancho + 7) / 8);
  // Re-encoded as PNG and TIFF it decodes back to the same pixels.
  for (int formato = 0; formato < 2; ++formato) {
    // The reference is the already decoded picture, so the JPEG's own loss plays no part and the
    // comparison can be exact.
    auto archivo = formato == 0 ? codificar_png(completa->imagen) : codificar_tiff(completa->imagen);
    ASSERT_TRUE(archivo) << archivo.error();
    auto vuelta = decodificar(*archivo);
    ASSERT_TRUE(vuelta) << vuelta.error();
    EXPECT_TRUE(iguales(vuelta->imagen, completa->imagen));
  }
}

}  // namespace
}  // namespace quill::codec
