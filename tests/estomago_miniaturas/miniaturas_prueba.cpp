#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "soporte/carpeta_temporal.hpp"
#include "soporte/tramo_sin_perdida.hpp"
#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "codec/decodificar.hpp"
#include "estomago/miniaturas.hpp"
#include "main/despachador.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::estomago;

namespace {

using Carpeta = prueba::CarpetaTemporal;

std::string jpeg(std::uint32_t w, std::uint32_t h) {
  auto img = codec::crear_imagen(w, h, 3, 8);
  for (std::size_t i = 0; i < img->datos.size(); ++i) img->datos[i] = static_cast<std::uint8_t>(i * 13);
  return *codec::codificar_jpeg(*img, 90);
}

void escribir(const fs::path& f, const std::string& bytes) { std::ofstream(f, std::ios::binary) << bytes; }

codec::Imagen decodificar_url(const std::string& url) {
  EXPECT_EQ(url.rfind("data:image/jpeg;base64,", 0), 0u);
  auto bytes = codec::decodificar_base64(url.substr(url.find(',') + 1));
  return codec::decodificar(*bytes)->imagen;
}

}  // namespace

TEST(Miniaturas, EncajeEn96) {
  const std::pair<Tamano, Tamano> casos[] = {
      {{4000, 3000}, {96, 72}}, {{3000, 4000}, {72, 96}}, {{50, 20}, {96, 38}},
      {{1, 1000}, {1, 96}},     {{96, 96}, {96, 96}},     {{2560, 1600}, {96, 60}},
  };
  for (auto [de, a] : casos) EXPECT_EQ(encajar_miniatura(de.ancho, de.alto), a) << de.ancho << "x" << de.alto;
}

TEST(Miniaturas, FotoRealYErrores) {
  Carpeta c;
  auto url = hacer_miniatura(fs::path(QUILL_FIXTURES) / "fotos" / "bosque.jpg");
  ASSERT_TRUE(url.ok()) << url.error();
  const auto img = decodificar_url(*url);
  EXPECT_EQ(img.ancho, 96u);
  EXPECT_EQ(img.alto, 60u);
  // Small pictures are enlarged; 96 x 96 stays.
  escribir(c / "chica.jpg", jpeg(50, 20));
  EXPECT_EQ(decodificar_url(*hacer_miniatura(c / "chica.jpg")).ancho, 96u);
  escribir(c / "justa.jpg", jpeg(96, 96));
  EXPECT_EQ(decodificar_url(*hacer_miniatura(c / "justa.jpg")).alto, 96u);
  // The decoder follows the extension: PNG bytes under a .jpg name fail here.
  auto png = codec::crear_imagen(4, 4, 3, 8);
  escribir(c / "falsa.jpg", *codec::codificar_png(*png));
  auto r = hacer_miniatura(c / "falsa.jpg");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Error abriendo imagen: ", 0), 0u);
  EXPECT_EQ(hacer_miniatura(c / "no_existe.png").error().rfind("Error abriendo imagen: ", 0), 0u);
  // A RAW whose only JPEG run is 16,384 bytes has no preview.
  std::string raw(40000, '\0');
  std::string run = jpeg(8, 8);
  run.resize(16384 - 2, '\0');
  run += "\xFF\xD9";
  raw.replace(100, run.size(), run);
  escribir(c / "x.nef", raw);
  for (int i = 0; i < 2; ++i)  // not cached: the file is read again
    EXPECT_EQ(archivista_miniatura(c / "x.nef").error(), "RAW sin preview JPEG embebido");
}

TEST(Miniaturas, TamanosPorFormatoYPreviewDeRaw) {
  Carpeta c;
  auto img = codec::crear_imagen(600, 800, 3, 8);
  for (std::size_t i = 0; i < img->datos.size(); ++i) img->datos[i] = static_cast<std::uint8_t>(i % 251);
  // JPEGs take the smallest DCT scale that still covers the fit; the fit stays exact.
  struct Caso { std::uint32_t w, h; Tamano esperado; };
  const Caso casos[] = {{800, 600, {96, 72}}, {600, 800, {72, 96}}, {1, 1000, {1, 96}}, {770, 97, {96, 12}}};
  for (const auto& k : casos) {
    escribir(c / "t.jpg", jpeg(k.w, k.h));
    const auto m = decodificar_url(*hacer_miniatura(c / "t.jpg"));
    EXPECT_EQ((Tamano{m.ancho, m.alto}), k.esperado) << k.w << "x" << k.h;
  }
  // Other extensions get their own decoder.
  escribir(c / "p.PNG", *codec::codificar_png(*img));
  escribir(c / "t.tif", *codec::codificar_tiff(*img));
  escribir(c / "w.webp", *codec::codificar_webp_sin_perdida(*img));
  for (const char* n : {"p.PNG", "t.tif", "w.webp"}) {
    auto u = hacer_miniatura(c / n);
    ASSERT_TRUE(u.ok()) << n << ": " << u.error();
    const auto m = decodificar_url(*u);
    EXPECT_EQ((Tamano{m.ancho, m.alto}), (Tamano{72, 96})) << n;
  }
  // 96 x 96 is encoded as decoded, without resampling.
  const std::string justa = jpeg(96, 96);
  escribir(c / "justa.jpg", justa);
  EXPECT_EQ(*hacer_miniatura(c / "justa.jpg"),
            codec::data_url("image/jpeg", *codec::codificar_jpeg(codec::decodificar(justa)->imagen, 72)));
  // A RAW gives its longest JPEG run, decoded by content, never its sensor data.
  std::string raw(5000, '\x11');
  raw += jpeg(64, 48);  // below the preview size
  raw += std::string(3000, '\x22');
  raw += *codec::codificar_jpeg(*img, 95);
  raw += std::string(7000, '\x33');
  escribir(c / "cam.NEF", raw);
  auto u = hacer_miniatura(c / "cam.NEF");
  ASSERT_TRUE(u.ok()) << u.error();
  const auto m = decodificar_url(*u);
  EXPECT_EQ((Tamano{m.ancho, m.alto}), (Tamano{72, 96}));
  EXPECT_EQ(hacer_miniatura(c / "falta.cr2").error().rfind("Error leyendo RAW: ", 0), 0u);
  // A CR2's lossless sensor stream, longer than its preview, is never taken for it.
  escribir(c / "IMG.CR2", raw + prueba::tramo_sin_perdida(raw.size() * 2));
  auto cr2 = hacer_miniatura(c / "IMG.CR2");
  ASSERT_TRUE(cr2.ok()) << cr2.error();
  EXPECT_EQ((Tamano{decodificar_url(*cr2).ancho, decodificar_url(*cr2).alto}), (Tamano{72, 96}));
  std::string roto = std::string(100, '\0') + "\xFF\xD8\xFF\xE0" + std::string(20000, '\x44') + "\xFF\xD9";
  escribir(c / "roto.dng", roto);
  EXPECT_EQ(hacer_miniatura(c / "roto.dng").error().rfind("Error decodificando preview: ", 0), 0u);
}

TEST(Miniaturas, CachePrimeroEnEntrarPrimeroEnSalir) {
  CacheMiniaturas cache;
  for (int i = 0; i < 300; ++i) cache.guardar("r" + std::to_string(i), "u" + std::to_string(i));
  EXPECT_EQ(cache.buscar("r0"), "u0");  // a hit does not refresh
  cache.guardar("r300", "u300");
  EXPECT_EQ(cache.buscar("r0"), std::nullopt);
  EXPECT_EQ(cache.buscar("r1"), "u1");
  EXPECT_EQ(cache.entradas_lista(), 300u);
  // The same path stored twice: the list holds it twice, the map once.
  cache.guardar("r300", "v300");
  EXPECT_EQ(cache.entradas_lista(), 300u);
  EXPECT_EQ(cache.entradas_mapa(), 299u);
  EXPECT_EQ(cache.buscar("r300"), "v300");
}

TEST(Miniaturas, ComandoFallosSinCacheYFallasConcurrentes) {
  Carpeta c;
  auto ctx = contexto_nuevo();
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "archivista_miniatura"}, {"ruta", ""}}, ctx),
            (Valor{{"msg", "Falta ruta"}, {"ok", false}}));
  const fs::path f = c / "tarde.jpg";
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "archivista_miniatura"}, {"ruta", f.string()}}, ctx)["ok"], false);
  escribir(f, jpeg(300, 200));  // the failure was not cached
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "archivista_miniatura"}, {"ruta", f.string()}}, ctx)["ok"], true);
  // A stored thumbnail is served even after the file changes.
  const Valor antes = despachar_comando(Valor{{"cmd", "archivista_miniatura"}, {"ruta", f.string()}}, ctx);
  escribir(f, jpeg(10, 300));
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "archivista_miniatura"}, {"ruta", f.string()}}, ctx), antes);
  const fs::path g = c / "varios.jpg";
  escribir(g, jpeg(640, 480));
  std::vector<std::thread> hilos;
  std::vector<std::string> urls(8);
  for (int i = 0; i < 8; ++i) hilos.emplace_back([&, i] { urls[i] = *archivista_miniatura(g); });
  for (auto& h : hilos) h.join();
  for (const auto& u : urls) EXPECT_EQ(u, urls[0]);
}
