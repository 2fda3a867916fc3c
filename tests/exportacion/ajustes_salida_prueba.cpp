// The request fields an export adds: the size caps (refused before any dialog or decode), the
// JPEG quality and the quarter turns and mirrors of the 16-bit path.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "codec/remuestreo.hpp"
#include "comun/archivo.hpp"
#include "exportacion/ajustes_salida.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "exportacion/exportar_imagen.hpp"
#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/dng_sintetico.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::exportacion;

namespace {

using Carpeta = prueba::CarpetaTemporal;

// A picture whose every pixel says where it came from: r = x, g = y, b = 100 + x + 10 y.
codec::Imagen marcada(std::uint32_t w, std::uint32_t h, std::uint8_t bits = 8) {
  auto img = codec::crear_imagen(w, h, 3, bits);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t v[3] = {x, y, 100 + x + 10 * y};
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t{y} * w + x) * 3 + c;
        if (bits == 16)
          reinterpret_cast<std::uint16_t*>(img->datos.data())[i] = static_cast<std::uint16_t>(v[c] * 257);
        else
          img->datos[i] = static_cast<std::uint8_t>(v[c]);
      }
    }
  return *img;
}

// The develop view's canvas -> photo mapping (mirrors in the canvas frame, then the quarter
// turns), at the centre of canvas pixel (x, y): the source pixel it shows.
std::pair<std::uint32_t, std::uint32_t> pixel_de_la_vista(codec::Giro g, std::uint32_t x, std::uint32_t y,
                                                          std::uint32_t wt, std::uint32_t ht, std::uint32_t w,
                                                          std::uint32_t h) {
  double u = (x + 0.5) / wt, v = (y + 0.5) / ht;
  if (g.espejo_h) u = 1 - u;
  if (g.espejo_v) v = 1 - v;
  double a = u, b = v;
  switch (g.cuartos & 3) {
    case 1: a = v; b = 1 - u; break;
    case 2: a = 1 - u; b = 1 - v; break;
    case 3: a = 1 - v; b = u; break;
    default: break;
  }
  return {static_cast<std::uint32_t>(std::floor(a * w)), static_cast<std::uint32_t>(std::floor(b * h))};
}

// The first entry of the first quantisation table of a JPEG (its DC step).
int primer_paso_cuantizacion(const std::string& jpeg) {
  for (std::size_t i = 2; i + 5 < jpeg.size(); ++i)
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xDB)
      return static_cast<unsigned char>(jpeg[i + 5]);
  return -1;
}

const codec::Giro kGiros[] = {
    {0, false, false}, {1, false, false}, {2, false, false}, {3, false, false},
    {0, true, false},  {1, true, false},  {2, false, true},  {3, true, true},
};

}  // namespace

TEST(AjustesSalida, CalidadYGeometriaDesdeLaPeticion) {
  struct Caso { Valor v; int calidad; };
  const Caso casos[] = {{Valor(95), 95}, {Valor(1), 1}, {Valor(100), 100}, {Valor(0), 75}, {Valor(101), 75},
                        {Valor(92.5), 75}, {Valor("95"), 75}, {Valor(-3), 75}, {Valor(), 75}};
  for (const auto& k : casos) EXPECT_EQ(calidad_jpeg(k.v), k.calidad) << k.v.dump();
  EXPECT_EQ(calidad_jpeg(std::nullopt), 75);

  struct CasoGiro { Valor v; int cuartos; bool h, vv; };
  const CasoGiro giros[] = {
      {Valor{{"rot90", 1}, {"flip_h", true}, {"flip_v", false}}, 1, true, false},
      {Valor{{"rot90", 5}}, 1, false, false},
      {Valor{{"rot90", -1}}, 0, false, false},  // int(-0.5) is 0, as the shader reads it
      {Valor{{"rot90", -2}}, 3, false, false},
      {Valor{{"rot90", 2.6}}, 3, false, false},
      {Valor{{"rot90", "1"}, {"flip_h", 1}, {"flip_v", true}}, 0, false, true},
      {Valor::array({1, true, true}), 0, false, false},
  };
  for (const auto& k : giros) {
    const codec::Giro g = giro_desde_valor(k.v);
    EXPECT_EQ(int(g.cuartos), k.cuartos) << k.v.dump();
    EXPECT_EQ(g.espejo_h, k.h) << k.v.dump();
    EXPECT_EQ(g.espejo_v, k.vv) << k.v.dump();
  }
  EXPECT_TRUE(giro_desde_valor(std::nullopt).identidad());
}

TEST(AjustesSalida, LimitesDeTamano) {
  struct Caso { std::uint64_t w, h; const char* formato; bool ok; };
  const Caso casos[] = {
      {32768, 6103, "jpg", true},   {32769, 10, "jpg", false},   {10, 32769, "tiff", false},
      {14142, 14142, "png", true},  {14143, 14142, "png", false}, {16383, 100, "webp", true},
      {16384, 100, "WebP", false},  {0, 0, "jpg", true},          {(1ull << 32) + 5, 5, "jpg", false},
  };
  for (const auto& k : casos) {
    const Estado e = comprobar_tamano_salida(k.w, k.h, k.formato);
    EXPECT_EQ(e.ok(), k.ok) << k.w << "x" << k.h << " " << k.formato;
  }
  EXPECT_EQ(comprobar_tamano_salida(708661, 472441, "jpg").error(),
            "Tamaño de exportación excesivo: 708661 × 472441 px (máximo 32768 px por lado y 200 MP)");
}

// Over the caps both commands answer the cap's text before asking for a file, and never decode
// (the picture and the RAW path here could not be decoded at all).
TEST(AjustesSalida, AmbosComandosRechazanAntesDelDialogo) {
  int dialogos = 0;
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo&) {
    ++dialogos;
    return std::optional<std::string>("/nunca/escrito.jpg");
  });
  auto ctx = contexto_nuevo();
  const std::string texto = "Tamaño de exportación excesivo: 40000 × 30000 px (máximo 32768 px por lado y 200 MP)";
  for (const char* cmd : {"exportar_imagen", "exportar_16bit_raw"}) {
    const Valor r = despachar_comando(Valor{{"cmd", cmd}, {"ancho", 40000}, {"alto", 30000}, {"data_url", "x"},
                                            {"ruta_raw", "/no/existe.dng"}, {"formato", "jpg"}},
                                      ctx);
    EXPECT_EQ(r, (Valor{{"msg", texto}, {"ok", false}})) << cmd;
  }
  EXPECT_EQ(dialogos, 0);
  // The operations refuse on their own too.
  EXPECT_EQ(exportar_imagen("x", "/nunca.jpg", 40000, 30000, "jpg", "sRGB").error(), texto);
  EXPECT_EQ(exportar_16bit_raw("/no.dng", "/nunca.tiff", 2, {}, 40000, 30000, "tiff").error(), texto);
  plataforma::fijar_backend_dialogos(nullptr);
}

TEST(AjustesSalida, CalidadLlegaALasTablasDeCuantizacion) {
  Carpeta c;
  const std::string url = codec::data_url("image/png", *codec::codificar_png(marcada(32, 24)));
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo& p) {
    return std::optional<std::string>((c / p.nombre_inicial).string());
  });
  auto ctx = contexto_nuevo();
  // libjpeg's base table starts at 16, scaled by 200 - 2q percent (q >= 50).
  struct Caso { Valor calidad; int paso; };
  const Caso casos[] = {{Valor(95), 2}, {Valor(75), 8}, {Valor(), 8}, {Valor(50), 16}, {Valor(300), 8}};
  int n = 0;
  for (const auto& k : casos) {
    Valor pet{{"cmd", "exportar_imagen"}, {"data_url", url}, {"formato", "jpg"},
              {"nombre_sugerido", "q" + std::to_string(n++)}};
    if (!k.calidad.is_null()) pet["calidad"] = k.calidad;
    const Valor r = despachar_comando(pet, ctx);
    ASSERT_EQ(r["ok"], true) << r.dump();
    const std::string bytes = *leer_archivo(c / ("q" + std::to_string(n - 1) + ".jpg"), 1 << 20);
    EXPECT_EQ(primer_paso_cuantizacion(bytes), k.paso) << k.calidad.dump();
  }
  plataforma::fijar_backend_dialogos(nullptr);
}

// At the turned size the pixels move exactly as the develop view shows them, 8 and 16 bits,
// on a frame whose sides and every pixel differ.
TEST(GiroExportacion, OchoOrientacionesComoLaVista) {
  for (std::uint8_t bits : {std::uint8_t{8}, std::uint8_t{16}}) {
    const codec::Imagen src = marcada(5, 3, bits);
    for (const codec::Giro& g : kGiros) {
      const std::uint32_t wt = g.ancho_de(5, 3), ht = g.alto_de(5, 3);
      auto r = codec::redimensionar_girado(src, g, wt, ht, codec::Filtro::lanczos3);
      ASSERT_TRUE(r.ok());
      ASSERT_EQ(r->ancho, wt);
      ASSERT_EQ(r->alto, ht);
      for (std::uint32_t y = 0; y < ht; ++y)
        for (std::uint32_t x = 0; x < wt; ++x) {
          const auto [sx, sy] = pixel_de_la_vista(g, x, y, wt, ht, 5, 3);
          const std::size_t o = (std::size_t{y} * wt + x) * 3, s = (std::size_t{sy} * 5 + sx) * 3;
          for (int ch = 0; ch < 3; ++ch) {
            const auto a = bits == 16 ? reinterpret_cast<const std::uint16_t*>(r->datos.data())[o + ch] : r->datos[o + ch];
            const auto b = bits == 16 ? reinterpret_cast<const std::uint16_t*>(src.datos.data())[s + ch] : src.datos[s + ch];
            ASSERT_EQ(a, b) << int(g.cuartos) << g.espejo_h << g.espejo_v << " at " << x << "," << y;
          }
        }
    }
  }
}

// A resize through the view gives what resizing an explicitly turned copy gives, and the
// identity view is the plain resize byte for byte.
TEST(GiroExportacion, RedimensionarLeyendoAtravesDelGiro) {
  auto src = codec::crear_imagen(37, 23, 3, 16);
  for (std::size_t i = 0; i < src->datos.size(); ++i) src->datos[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 3));
  for (const codec::Giro& g : kGiros) {
    auto girada = codec::redimensionar_girado(*src, g, g.ancho_de(37, 23), g.alto_de(37, 23), codec::Filtro::lanczos3);
    ASSERT_TRUE(girada.ok());
    for (auto [w, h] : {std::pair{19u, 11u}, std::pair{50u, 31u}}) {
      auto directa = codec::redimensionar_girado(*src, g, w, h, codec::Filtro::lanczos3);
      auto referencia = codec::redimensionar_lanczos3(*girada, w, h);
      ASSERT_TRUE(directa.ok() && referencia.ok());
      const auto* a = reinterpret_cast<const std::uint16_t*>(directa->datos.data());
      const auto* b = reinterpret_cast<const std::uint16_t*>(referencia->datos.data());
      for (std::size_t i = 0; i < std::size_t{w} * h * 3; ++i) ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 1) << i;
    }
  }
  EXPECT_EQ(codec::redimensionar_girado(*src, {}, 19, 11, codec::Filtro::lanczos3)->datos,
            codec::redimensionar_lanczos3(*src, 19, 11)->datos);
}

// The 16-bit export of a RAW turned a quarter: the turned size, the unturned export's pixels
// moved; without the field nothing changes.
TEST(GiroExportacion, Exportar16BitGiradoYSinCampo) {
  Carpeta c;
  prueba::DngSintetico d;
  d.ancho = 48;
  d.alto = 32;
  d.datos.resize(std::size_t{d.ancho} * d.alto);
  for (std::uint32_t y = 0; y < d.alto; ++y)
    for (std::uint32_t x = 0; x < d.ancho; ++x) d.datos[std::size_t{y} * d.ancho + x] = static_cast<std::uint16_t>((x * 331 + y * 517) % 16384);
  const fs::path raw = c / "g.dng";
  d.escribir(raw);
  ASSERT_TRUE(exportar_16bit_raw(raw.string(), (c / "plano.tiff").string(), 2, {}, 0, 0, "tiff").ok());
  const codec::Imagen plano = codec::decodificar(*leer_archivo(c / "plano.tiff", 1 << 24))->imagen;
  // The TIFF written in place and the PNG's whole picture both take the turned rows.
  for (const char* formato : {"tiff", "png"}) {
    for (const codec::Giro& g : kGiros) {
      AjustesSalida a;
      a.giro = g;
      for (auto [w, h] : {std::pair{0u, 0u}, std::pair{g.ancho_de(48, 32), g.alto_de(48, 32)}}) {
        const fs::path f = c / (std::string("girado.") + formato);
        auto r = exportar_16bit_raw(raw.string(), f.string(), 2, {}, w, h, formato, nullptr, a);
        ASSERT_TRUE(r.ok()) << r.error();
        const codec::Imagen img = codec::decodificar(*leer_archivo(f, 1 << 24))->imagen;
        EXPECT_EQ(img.ancho, g.ancho_de(48, 32));
        EXPECT_EQ(img.alto, g.alto_de(48, 32));
        EXPECT_EQ(img.datos, codec::redimensionar_girado(plano, g, img.ancho, img.alto, codec::Filtro::lanczos3)->datos)
            << formato << " " << int(g.cuartos) << g.espejo_h << g.espejo_v;
      }
    }
  }
  // Through the command: without `geometria` (and with an unreadable one) the file is the plain export.
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo&) {
    return std::optional<std::string>((c / "cmd.tiff").string());
  });
  auto ctx = contexto_nuevo();
  for (const Valor& geo : {Valor(), Valor("x"), Valor{{"rot90", 0}}}) {
    Valor pet{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", raw.string()}, {"formato", "tiff"}};
    if (!geo.is_null()) pet["geometria"] = geo;
    ASSERT_EQ(despachar_comando(pet, ctx)["ok"], true);
    EXPECT_EQ(*leer_archivo(c / "cmd.tiff", 1 << 24), *leer_archivo(c / "plano.tiff", 1 << 24)) << geo.dump();
  }
  Valor pet{{"cmd", "exportar_16bit_raw"}, {"ruta_raw", raw.string()}, {"formato", "tiff"}, {"ancho", 32}, {"alto", 48},
            {"geometria", Valor{{"rot90", 1}, {"flip_h", false}, {"flip_v", false}}}};
  ASSERT_EQ(despachar_comando(pet, ctx)["ok"], true);
  const codec::Imagen girada = codec::decodificar(*leer_archivo(c / "cmd.tiff", 1 << 24))->imagen;
  EXPECT_EQ(girada.ancho, 32u);
  EXPECT_EQ(girada.alto, 48u);
  plataforma::fijar_backend_dialogos(nullptr);
}
