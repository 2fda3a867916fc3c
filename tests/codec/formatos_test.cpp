/*
 * Pins down the choices the codec makes around the pixels: the format it sees in a byte string or
 * an extension, the sizes it accepts, the JPEG scale it picks and the way sample layouts convert.
 * Most tests walk a local table of inputs with expected answers, and the limit and conversion
 * tests also build small pictures in memory. The size rule is checked first on its own, then
 * through crear_imagen, then through each decoder given a caller's limit. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "codec/ayudas.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/imagen.hpp"

namespace quill::codec {
namespace {

using namespace std::string_view_literals;

TEST(Formato, DeteccionPorContenido) {
  struct Caso {
    std::string_view bytes;
    Formato esperado;
  };
  // The sv suffix keeps the embedded NUL bytes. From a plain literal, "II*\0\x08\0\0\0" would
  // arrive as the three bytes "II*", which is the case expected to be unknown.
  const Caso casos[] = {
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, Formato::jpeg},
      {"\xFF\xD8\xFF"sv, Formato::jpeg},
      {"\xFF\xD8"sv, Formato::desconocido},  // too short for a JPEG start
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, Formato::png},
      {"\x89PNG\r\n\x1A"sv, Formato::desconocido},
      {"II*\0\x08\0\0\0"sv, Formato::tiff},
      {"MM\0*\0\0\0\x08"sv, Formato::tiff},
      {"II+\0\x08\0\0\0"sv, Formato::tiff},  // BigTIFF
      {"II*"sv, Formato::desconocido},
      {"RIFF\x10\0\0\0WEBPVP8L"sv, Formato::webp},
      {"RIFF\x10\0\0\0WAVEfmt "sv, Formato::desconocido},
      {"RIFF\x10\0\0\0WEB"sv, Formato::desconocido},
      {"GIF89a"sv, Formato::desconocido},
      {"\0\0\0\x0cJXL \r\n\x87\n"sv, Formato::desconocido},
      {""sv, Formato::desconocido},
  };
  for (const auto& c : casos)
    EXPECT_EQ(detectar_formato(c.bytes), c.esperado) << testing::PrintToString(std::string(c.bytes));
}

TEST(Formato, PorExtensionNombreYMime) {
  struct Caso {
    std::string_view ext;
    Formato esperado;
  };
  // Letter case does not matter, but the match is otherwise exact: a trailing blank is not
  // trimmed, and an unlisted extension gives desconocido rather than an error.
  const Caso casos[] = {{"jpg", Formato::jpeg},  {"JPEG", Formato::jpeg},  {"Png", Formato::png},
                        {"tif", Formato::tiff},  {"TIFF", Formato::tiff},  {"webp", Formato::webp},
                        {"gif", Formato::desconocido}, {"", Formato::desconocido},
                        {"jpg ", Formato::desconocido}, {"nef", Formato::desconocido}};
  for (const auto& c : casos) EXPECT_EQ(formato_por_extension(c.ext), c.esperado) << c.ext;
  EXPECT_EQ(tipo_mime(Formato::jpeg), "image/jpeg");
  EXPECT_EQ(tipo_mime(Formato::png), "image/png");
  EXPECT_EQ(tipo_mime(Formato::webp), "image/webp");
  EXPECT_EQ(nombre_formato(Formato::tiff), "TIFF");
}

TEST(LimitePixeles, AdmiteCamarasYRechazaBombas) {
  EXPECT_TRUE(comprobar_tamano(17320, 11547));       // 200 MP
  EXPECT_TRUE(comprobar_tamano(23200, 17400));       // 400 MP multi-shot
  EXPECT_FALSE(comprobar_tamano(65535, 65535));
  EXPECT_FALSE(comprobar_tamano(0, 100));
  EXPECT_FALSE(comprobar_tamano(100, 0));
  // 2^33 times 2^33 is 2^66, which is 0 in 64-bit arithmetic, so comparing the bare product with
  // the limit would not catch it.
  EXPECT_FALSE(comprobar_tamano(1ull << 33, 1ull << 33));  // product would wrap 64 bits
  // The limit is inclusive and counts pixels, not sides: a single row of exactly kMaxPixeles
  // passes and one pixel more fails.
  EXPECT_FALSE(comprobar_tamano(kMaxPixeles + 1, 1));
  EXPECT_TRUE(comprobar_tamano(kMaxPixeles, 1));
  auto r = crear_imagen(65535, 65535, 3, 8);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("demasiado grande"), std::string::npos) << r.error();
  // The size is fine here, so these two are refused for five channels and for 12 bits.
  EXPECT_FALSE(crear_imagen(10, 10, 5, 8));
  EXPECT_FALSE(crear_imagen(10, 10, 3, 12));
}

TEST(LimitePixeles, ElLimiteDelLlamadorLlegaACadaDecodificador) {
  // 100 x 50 is exactly 5000 pixels, so a limit of 5000 must pass and 4999 must fail. The limit
  // counts pixels, not samples, of which this RGB picture has 15000.
  const Imagen img = prueba::degradado(100, 50);
  const std::pair<const char*, Resultado<std::string>> archivos[] = {
      {"JPEG", codificar_jpeg(img, 90)},
      {"PNG", codificar_png(img)},
      {"TIFF", codificar_tiff(img)},
      {"WebP", codificar_webp_sin_perdida(img)},
  };
  for (const auto& [nombre, bytes] : archivos) {
    ASSERT_TRUE(bytes) << nombre;
    EXPECT_TRUE(decodificar(*bytes, 5000)) << nombre;
    auto r = decodificar(*bytes, 4999);
    ASSERT_FALSE(r) << nombre;
    // Finding the size in the text shows that the refusal came from the limit and not from some
    // other decoding error.
    EXPECT_NE(r.error().find("100×50"), std::string::npos) << r.error();
  }
  // A caller cannot raise the codec's own limit.
  EXPECT_FALSE(comprobar_tamano(kMaxPixeles + 1, 1, kMaxPixeles * 2));
  // 400 megapixels is below the 23200 x 17400 accepted above, so it is the caller's limit that
  // refuses it, and the text must quote that limit.
  EXPECT_NE(comprobar_tamano(20000, 20000, 200'000'000).error().find("máximo 200 megapíxeles"),
            std::string::npos);
}

// The answer is the largest of 1, 2, 4 and 8 whose scaled sides, rounded up, still reach both
// minimums. For 200 x 150 and a 96 x 72 target, 1/4 gives 50 x 38, too small, and 1/2 gives 100 x
// 75, so the answer is 2.
TEST(EscalaJpeg, MenorEscalaQueCubreElDestino) {
  struct Caso {
    std::uint32_t ancho, alto, min_ancho, min_alto;
    int esperado;
  };
  const Caso casos[] = {
      {6000, 4000, 96, 64, 8},  // 750 x 500
      {800, 600, 96, 72, 8},    // 100 x 75
      {760, 570, 96, 72, 4},    // 1/8 gives 95 x 72, one column short
      {200, 150, 96, 72, 2},
      {96, 72, 96, 72, 1},
      {50, 20, 96, 38, 1},  // enlarged: full size
      {1, 1000, 1, 96, 8},  // ceil keeps a one-pixel column
  };
  for (const auto& c : casos) {
    EXPECT_EQ(escala_jpeg_que_cubre(c.ancho, c.alto, c.min_ancho, c.min_alto), c.esperado)
        << c.ancho << "x" << c.alto;
  }
}

TEST(Conversion, DisposicionesYProfundidades) {
  Imagen gris = std::move(crear_imagen(2, 1, 2, 8).valor());
  // Two grey and alpha pixels: grey 10 with alpha 200, and grey 250 with alpha 0. The second must
  // still come out as 250, although it is fully transparent.
  gris.datos = {10, 200, 250, 0};
  Imagen rgb = a_rgb8(gris);
  EXPECT_EQ(rgb.canales, 3);
  EXPECT_EQ(std::vector<int>(rgb.datos.begin(), rgb.datos.end()), (std::vector<int>{10, 10, 10, 250, 250, 250}));
  Imagen rgba = a_rgba8(rgb);
  EXPECT_EQ(std::vector<int>(rgba.datos.begin(), rgba.datos.end()),
            (std::vector<int>{10, 10, 10, 255, 250, 250, 250, 255}));
  // Alpha dropped without compositing.
  EXPECT_EQ(a_rgb8(a_rgba8(gris)).datos, rgb.datos);

  Imagen dieciseis = std::move(crear_imagen(4, 1, 1, 16).valor());
  const std::uint16_t v[] = {0, 128, 32768, 65535};
  std::copy(std::begin(v), std::end(v), dieciseis.muestras16());
  // The expected values are those of dividing by 257 and rounding: 128 / 257 is 0.498 and gives 0,
  // while 32768 / 257 is 127.502 and gives 128.
  Imagen ocho = convertir(dieciseis, 1, 8);
  EXPECT_EQ(std::vector<int>(ocho.datos.begin(), ocho.datos.end()), (std::vector<int>{0, 0, 128, 255}));
  Imagen vuelta = convertir(ocho, 1, 16);
  // Widening multiplies by 257, so 255 reaches full scale. The 128 becomes 32896, not the 32768 it
  // came from: going down to 8 bits and back is not exact.
  EXPECT_EQ(vuelta.muestras16()[3], 65535);
  EXPECT_EQ(vuelta.muestras16()[2], 128 * 257);
}

// 8-bit colour to 8-bit grey has a path of its own: it gives what the way through 16-bit
// grey gives, for every red and green and a spread of blues, with and without alpha.
TEST(Conversion, GrisDe8BitsComoPasandoPor16) {
  for (int canales : {3, 4}) {
    // Red runs along the columns and green along the rows, with one block of 256 rows for each of
    // the nine blues.
    Imagen img = std::move(crear_imagen(256, 256 * 9, canales, 8).valor());
    std::size_t i = 0;
    for (int b : {0, 1, 17, 64, 127, 128, 200, 254, 255})
      for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 256; ++r, i += static_cast<std::size_t>(canales)) {
          img.datos[i] = static_cast<std::uint8_t>(r);
          img.datos[i + 1] = static_cast<std::uint8_t>(g);
          img.datos[i + 2] = static_cast<std::uint8_t>(b);
          // Alpha differs from pixel to pixel, so any influence of it on the grey would show.
          if (canales == 4) img.datos[i + 3] = static_cast<std::uint8_t>(r ^ g);
        }
    const Imagen directo = convertir(img, 1, 8);
    EXPECT_EQ(directo.datos, convertir(convertir(img, 1, 16), 1, 8).datos) << canales;
    // Rec. 709 weights: pure red, green, blue and white.
    const std::size_t rojo = 255, verde = 255 * 256, azul = 8 * 256 * 256;
    // The grey picture has one byte per pixel, so these offsets count pixels: 255 columns for red,
    // 255 rows for green, and eight whole blocks to reach blue 255.
    EXPECT_EQ(directo.datos[rojo], 54);
    EXPECT_EQ(directo.datos[verde], 182);
    EXPECT_EQ(directo.datos[azul], 18);
    // The three greys above add up to 54 + 182 + 18 = 254, yet white must be 255: the weighted sum
    // has to be rounded once, not channel by channel.
    EXPECT_EQ(directo.datos[azul + verde + rojo], 255);
  }
}

}  // namespace
}  // namespace quill::codec
