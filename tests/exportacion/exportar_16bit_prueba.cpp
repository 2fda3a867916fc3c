#include <gtest/gtest.h>

#include <filesystem>

#include "codec/decodificar.hpp"
#include "comun/archivo.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::exportacion;

namespace {

struct Carpeta {
  fs::path p;
  Carpeta() {
    char t[] = "/tmp/quill-16bit-XXXXXX";
    p = ::mkdtemp(t);
  }
  ~Carpeta() { fs::remove_all(p); }
};

fs::path dng_plano(const fs::path& dir) {
  prueba::DngSintetico d;
  d.ancho = 48;
  d.alto = 32;
  d.llenar_cfa(6000, 5000, 4000);
  const fs::path f = dir / "plano.dng";
  d.escribir(f);
  return f;
}

}  // namespace

TEST(Cuantizacion, RedondeoYLimites) {
  EXPECT_EQ(cuantizar16(0.5f), 32768);
  EXPECT_EQ(cuantizar16(1.5f), 65535);
  EXPECT_EQ(cuantizar16(-0.2f), 0);
  EXPECT_EQ(cuantizar16(std::nanf("")), 0);
  EXPECT_EQ(cuantizar8(0.5f), 128);
  EXPECT_EQ(cuantizar8(2.0f), 255);
}

TEST(Exportar16Bit, TablaDeFormatos) {
  Carpeta c;
  const fs::path raw = dng_plano(c.p);
  struct Caso { const char* formato; codec::Formato esperado; int bits; const char* informe; };
  const Caso casos[] = {
      {"TIFF", codec::Formato::tiff, 16, "Exportado 16-bit real (TIFF) · 48×32 px · CPU f32 Safe · "},
      {"tif", codec::Formato::tiff, 16, "Exportado 16-bit real (TIF) · 48×32 px · CPU f32 Safe · "},
      {"png", codec::Formato::png, 16, "Exportado 16-bit real (PNG) · 48×32 px · CPU f32 Safe · "},
      {"webp", codec::Formato::webp, 8, "Exportado (WEBP) · 48×32 px · CPU f32 Safe · "},
      {"jpg", codec::Formato::jpeg, 8, "Exportado (JPG) · 48×32 px · CPU f32 Safe · "},
      {"", codec::Formato::jpeg, 8, "Exportado () · 48×32 px · CPU f32 Safe · "},
  };
  for (const auto& k : casos) {
    const fs::path f = c.p / (std::string("salida.") + k.formato);
    auto r = exportar_16bit_raw(raw, f, 2, ParamsExportGpu{}, 0, 0, k.formato);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->rfind(k.informe, 0), 0u) << *r;
    EXPECT_EQ(r->substr(r->size() - 3), " ms");
    auto d = codec::decodificar(*leer_archivo(f, 1 << 24));
    ASSERT_TRUE(d.ok()) << k.formato;
    EXPECT_EQ(d->formato, k.esperado);
    EXPECT_EQ(d->imagen.bits, k.bits);
    EXPECT_EQ(d->imagen.canales, 3);
  }
  // "jxl" writes lossless JPEG XL (not JPEG bytes under a .jxl name) with the 8-bit report.
  auto r = exportar_16bit_raw(raw, c.p / "a.jxl", 2, ParamsExportGpu{}, 0, 0, "jxl");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->rfind("Exportado (JXL) · 48×32 px · ", 0), 0u);
  auto jxl = *leer_archivo(c.p / "a.jxl", 1 << 20);
  EXPECT_TRUE((jxl[0] == '\xFF' && jxl[1] == '\x0A') || jxl.substr(4, 4) == "JXL ");
}

TEST(Exportar16Bit, RedimensionYErrores) {
  Carpeta c;
  const fs::path raw = dng_plano(c.p);
  auto r = exportar_16bit_raw(raw, c.p / "r.png", 2, ParamsExportGpu{}, 20, 10, "png");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r->find("20×10 px"), std::string::npos);
  r = exportar_16bit_raw(raw, c.p / "s.png", 2, ParamsExportGpu{}, 48, 32, "png");
  EXPECT_NE(r->find("48×32 px"), std::string::npos);
  // A decoder error is returned as it is and nothing is written.
  { std::ofstream(c.p / "falso.nef") << "no es un raw"; }
  r = exportar_16bit_raw(c.p / "falso.nef", c.p / "nada.tiff", 2, ParamsExportGpu{}, 0, 0, "tiff");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(c.p / "nada.tiff"));
  // An unwritable destination keeps the 16-bit failure text.
  r = exportar_16bit_raw(raw, c.p / "no" / "x.tiff", 2, ParamsExportGpu{}, 0, 0, "tiff");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error guardando 16-bit: ", 0), 0u);
}

TEST(ComandosExportacion, DialogoYValoresPorDefecto) {
  Carpeta c;
  std::vector<plataforma::PeticionDialogo> vistos;
  std::optional<std::string> respuesta;
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo& p) {
    vistos.push_back(p);
    return respuesta;
  });
  auto ctx = contexto_nuevo();
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "exportar_imagen"}}, ctx), (Valor{{"cancelado", true}, {"ok", true}}));
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos[0].nombre_inicial, "quillmere.jpg");
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "exportar_16bit_raw"}, {"params", 3}}, ctx),
            (Valor{{"cancelado", true}, {"ok", true}}));
  EXPECT_EQ(vistos.back().nombre_inicial, "quillmere_16bit.tiff");
  respuesta = (c.p / "x.tiff").string();
  const fs::path raw = dng_plano(c.p);
  const Valor r = despachar_comando(Valor{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", raw.string()},
                                          {"params", Valor{{"ev", 1}}}},
                                    ctx);
  EXPECT_EQ(r["ok"], true) << r.dump();
  EXPECT_TRUE(fs::exists(c.p / "x.tiff"));
  plataforma::fijar_backend_dialogos(nullptr);
}
