/*
 * Tests exportar_imagen, which decodes an image from a data URL, optionally resizes it or
 * simulates printing inks, and writes it in the requested format. The helper lienzo makes a known
 * RGBA picture that data_url_png wraps as a PNG URL; since PNG is lossless, the same picture also
 * serves as the reference for what is read back with leer. Lossless outputs must return those
 * pixels, while JPEG is compared with the encoder's own bytes. The error tests use a write-failure
 * hook that stays active until it is cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "soporte/carpeta_temporal.hpp"
#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "comun/archivo.hpp"
#include "exportacion/exportar_imagen.hpp"
#include "soporte/jxl_prueba.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::exportacion;

namespace {

using Carpeta = prueba::CarpetaTemporal;

// An RGBA picture of w x h with a gradient and varying alpha, as the page's canvas sends it.
codec::Imagen lienzo(std::uint32_t w, std::uint32_t h) {
  auto img = codec::crear_imagen(w, h, 4, 8);
  // The colour bytes wrap at 256: pixel 40 has red 280, stored as 24. Alpha runs from 64 to at
  // most 191, so no pixel is fully opaque or fully clear, and losing or compositing alpha would
  // change the result.
  for (std::size_t i = 0; i < img->pixeles(); ++i) {
    img->datos[i * 4] = static_cast<std::uint8_t>(i * 7);
    img->datos[i * 4 + 1] = static_cast<std::uint8_t>(i * 3);
    img->datos[i * 4 + 2] = 200;
    img->datos[i * 4 + 3] = static_cast<std::uint8_t>(64 + i % 128);
  }
  return *img;
}

std::string data_url_png(std::uint32_t w, std::uint32_t h) {
  return codec::data_url("image/png", *codec::codificar_png(lienzo(w, h)));
}

// A template, because the two sides may be different container types. It compares lengths as well
// as values, and returning a bool keeps a failure from dumping whole images.
template <class A, class B>
bool mismos(const A& a, const B& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

codec::Decodificada leer(const fs::path& f) {
  auto bytes = leer_archivo(f, 1 << 26);
  auto d = codec::decodificar(*bytes);
  EXPECT_TRUE(d.ok()) << f;
  // A failed decode is recorded but doesn't stop the test. The caller gets an empty result, and
  // its own checks then run on that instead of on a missing value.
  return d.ok() ? std::move(*d) : codec::Decodificada{};
}

}  // namespace

TEST(TintaImpresion, TablaDeColores) {
  struct Caso { std::uint8_t in[3], out[3]; };
  // Zero channels are lifted: pure black becomes 1 on all three, while the zeros beside a 255
  // become 10. White, mid grey and the dark grey at 10 pass unchanged, so the lift depends on the
  // other channels of the pixel.
  const Caso casos[] = {
      {{255, 255, 255}, {255, 255, 255}}, {{0, 0, 0}, {1, 1, 1}},       {{255, 0, 0}, {255, 10, 10}},
      {{0, 128, 255}, {10, 128, 255}},    {{128, 128, 128}, {128, 128, 128}}, {{10, 10, 10}, {10, 10, 10}},
  };
  for (const auto& c : casos) {
    // The simulation writes into its argument and the table is const, so each row works on a copy.
    std::uint8_t px[3] = {c.in[0], c.in[1], c.in[2]};
    simular_tinta(px);
    EXPECT_EQ(px[0], c.out[0]);
    EXPECT_EQ(px[1], c.out[1]);
    EXPECT_EQ(px[2], c.out[2]);
  }
  // Case is ignored but spaces are not trimmed: "cmyk " with a trailing space is not taken as
  // CMYK.
  for (const char* s : {"CMYK", "cmyk", "CmYk"}) EXPECT_TRUE(es_espacio_cmyk(s)) << s;
  for (const char* s : {"sRGB", "DisplayP3", "AdobeRGB", "ProPhotoRGB", "cmyk "}) EXPECT_FALSE(es_espacio_cmyk(s)) << s;
}

TEST(ExportarImagen, FormatosYAlfa) {
  Carpeta c;
  const std::string url = data_url_png(10, 6);
  struct Caso { const char* formato; const char* espacio; codec::Formato esperado; int canales; };
  // Format names ignore case but must match otherwise, so "png " with a space falls back to JPEG
  // like "gif" or an empty name. The CMYK rows have three channels where sRGB has four, because
  // the ink simulation leaves no alpha.
  const Caso casos[] = {
      {"png", "sRGB", codec::Formato::png, 4},   {"TIF", "sRGB", codec::Formato::tiff, 4},
      {"webp", "sRGB", codec::Formato::webp, 4}, {"jpg", "sRGB", codec::Formato::jpeg, 3},
      {"gif", "sRGB", codec::Formato::jpeg, 3},  {"", "sRGB", codec::Formato::jpeg, 3},
      {"png ", "sRGB", codec::Formato::jpeg, 3}, {"png", "CMYK", codec::Formato::png, 3},
      {"webp", "cmyk", codec::Formato::webp, 3},
  };
  for (const auto& k : casos) {
    // The name joins format and colour space, so the two png rows get separate files. It has no
    // usual extension, which shows that the format argument decides the encoding.
    const fs::path f = c / (std::string("salida_") + k.formato + k.espacio);
    auto r = exportar_imagen(url, f, 0, 0, k.formato, k.espacio);
    ASSERT_TRUE(r.ok()) << k.formato << ": " << r.error();
    EXPECT_EQ(*r, "Exportado " + f.string() + " (10×6 px · " + k.espacio + ")");
    const auto d = leer(f);
    EXPECT_EQ(d.formato, k.esperado) << k.formato;
    EXPECT_EQ(d.imagen.canales, k.canales) << k.formato << " " << k.espacio;
    // Lossless formats give back the page's pixels (alpha included) or the simulated inks.
    codec::Imagen ref = lienzo(10, 6);
    // The reference goes through the same simulation as the export. This checks that the step is
    // applied and survives encoding; the ink values themselves are checked in the colour table
    // test.
    if (es_espacio_cmyk(k.espacio)) ref = simular_impresion(ref);
    // JPEG has no alpha channel, so the reference is reduced to RGB first and the encoded bytes
    // are compared.
    if (k.esperado == codec::Formato::jpeg)
      EXPECT_EQ(*leer_archivo(f, 1 << 20), *codec::codificar_jpeg(codec::a_rgb8(ref), 75)) << k.formato;
    else
      EXPECT_TRUE(mismos(d.imagen.datos, ref.datos)) << k.formato << " " << k.espacio;
  }
}

TEST(ExportarImagen, JpegXlSinPerdidaYTamanoExacto) {
  Carpeta c;
  const std::string url = data_url_png(10, 6);
  const fs::path f = c / "a.jxl";
  // The upper-case name is accepted here too, and the report uses the JPEG-XL wording that the
  // other formats don't have.
  auto r = exportar_imagen(url, f, 0, 0, "JXL", "sRGB");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Exportado JPEG-XL " + f.string() + " (10×6 px · sRGB)");
  // Decoded back: the page's RGB exactly, alpha dropped without compositing.
  auto j = codec::prueba::decodificar_jxl_prueba(*leer_archivo(f, 1 << 20));
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->ancho, 10u);
  EXPECT_EQ(j->alto, 6u);
  EXPECT_TRUE(mismos(j->datos, codec::a_rgb8(lienzo(10, 6)).datos));
  // Exact resize without keeping the aspect ratio; the report names the final size.
  auto r2 = exportar_imagen(data_url_png(1000, 1000), c / "b.png", 1200, 300, "png", "sRGB");
  ASSERT_TRUE(r2.ok());
  EXPECT_NE(r2->find("(1200×300 px · sRGB)"), std::string::npos) << *r2;
  // Going from 1000×1000 to 1200×300 enlarges one side and shrinks the other in a single call, and
  // the alpha channel must still be there afterwards.
  const auto d = leer(c / "b.png");
  EXPECT_EQ(d.imagen.ancho, 1200u);
  EXPECT_EQ(d.imagen.alto, 300u);
  EXPECT_EQ(d.imagen.canales, 4);
  // The decoded size asked for again: no resampling, the pixels stay.
  ASSERT_TRUE(exportar_imagen(url, c / "igual.png", 10, 6, "png", "sRGB").ok());
  EXPECT_TRUE(mismos(leer(c / "igual.png").imagen.datos, lienzo(10, 6).datos));
  // With one side at 0 no resize takes place, so the width stays 10.
  ASSERT_TRUE(exportar_imagen(url, c / "cero.png", 0, 6, "png", "sRGB").ok());
  EXPECT_EQ(leer(c / "cero.png").imagen.ancho, 10u);
  // A data URL without a comma is decoded whole.
  const std::string sin_coma = url.substr(url.find(',') + 1);
  EXPECT_TRUE(exportar_imagen(sin_coma, c / "c.png", 0, 0, "png", "sRGB").ok());
}

TEST(ExportarImagen, ErroresNoEscribenNada) {
  Carpeta c;
  // The character @ is outside the Base64 alphabet, so this fails while the text is decoded. The
  // next case is valid Base64 holding text that is no image, so it gets one step further and fails
  // under a different prefix.
  auto r = exportar_imagen("data:image/png;base64,@@@", c / "x.png", 0, 0, "png", "sRGB");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error decodificando imagen de exportación: ", 0), 0u);
  r = exportar_imagen("data:image/png;base64," + codec::codificar_base64("no es imagen"), c / "x.png", 0, 0,
                      "png", "sRGB");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error cargando buffer para exportar: ", 0), 0u);
  // The parent folder doesn't exist, so the write itself fails. JPEG and JPEG XL each have their
  // own prefix, and the rest of the message depends on the system.
  r = exportar_imagen(data_url_png(4, 4), c / "no" / "x.jpg", 0, 0, "jpg", "sRGB");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error guardando JPEG: ", 0), 0u);
  r = exportar_imagen(data_url_png(4, 4), c / "no" / "x.jxl", 0, 0, "jxl", "sRGB");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error escribiendo archivo JPEG-XL: ", 0), 0u);
  // This has to come before the existing file is created below, since it expects the folder to
  // hold nothing at all.
  EXPECT_TRUE(fs::is_empty(*c));
  // A write that fails over an existing file leaves it whole, with each format's text.
  const fs::path viejo = c / "viejo";
  { std::ofstream(viejo) << "anterior"; }
  fijar_fallo_escritura([](const fs::path&) { return std::string("disco lleno"); });
  // PNG, TIFF and WebP share one message, while JPEG and JPEG XL have their own, so each format is
  // paired with its full text.
  const std::pair<const char*, const char*> fallos[] = {
      {"png", "Error guardando archivo: disco lleno"}, {"tiff", "Error guardando archivo: disco lleno"},
      {"webp", "Error guardando archivo: disco lleno"}, {"jpg", "Error guardando JPEG: disco lleno"},
      {"jxl", "Error escribiendo archivo JPEG-XL: disco lleno"},
  };
  for (auto [formato, texto] : fallos) {
    r = exportar_imagen(data_url_png(4, 4), viejo, 0, 0, formato, "sRGB");
    ASSERT_FALSE(r.ok()) << formato;
    EXPECT_EQ(r.error(), texto);
  }
  fijar_fallo_escritura(nullptr);
  EXPECT_EQ(*leer_archivo(viejo, 100), "anterior");
  std::size_t entradas = 0;
  // Counts entries by walking the folder; the loop variable is not needed, hence the attribute.
  // One entry means that just the old file is there and no temporary file was left.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(*c)) ++entradas;
  EXPECT_EQ(entradas, 1u);
}
