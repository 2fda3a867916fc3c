#include "archivista/constructor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archivista/campos_registro.hpp"
#include "archivista/fabrica_archivo.hpp"
#include "archivista/medidas.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::jpeg;
using prueba::lisa;
using prueba::pintar;

MedidasFoto medir(const codec::Imagen& img) {
  auto m = medir_foto(img);
  EXPECT_TRUE(m.has_value());
  return m.value_or(MedidasFoto{});
}

TEST(MedidasFoto, TablaDeColoresHashYFoco) {
  const MedidasFoto gris = medir(lisa(128, 128, 128));
  EXPECT_EQ(gris.color_familia, "B&N / Neutro");
  EXPECT_EQ(gris.dhash, 0u);
  EXPECT_EQ(gris.foco_score, 1);
  EXPECT_FALSE(gris.tiene_piel);
  struct Caso {
    std::uint8_t r, g, b;
    const char* familia;
    bool piel;
  };
  const Caso casos[] = {{224, 172, 140, "Dorado / Naranja", true},
                        {40, 80, 200, "Azul", false},
                        {200, 40, 40, "Rojo", false},
                        {230, 160, 40, "Amarillo", false}};
  for (const Caso& c : casos) {
    const MedidasFoto m = medir(lisa(c.r, c.g, c.b));
    EXPECT_EQ(m.color_familia, c.familia) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(m.tiene_piel, c.piel) << c.familia;
    EXPECT_GT(m.luma_media, 0.2f);
    EXPECT_LT(m.luma_media, 0.9f);
  }
  // Lighter on the left everywhere: every bit set.
  const auto cae = pintar(180, 80, [](std::uint32_t x, std::uint32_t) {
    const auto v = static_cast<std::uint8_t>(255 - x);
    return std::array<std::uint8_t, 3>{v, v, v};
  });
  EXPECT_EQ(medir(cae).dhash, UINT64_MAX);
  // A sharp checkerboard scores above the same board blurred by a downscale and upscale.
  const auto tablero = pintar(512, 384, [](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t v = ((x / 4 + y / 4) % 2) ? 230 : 25;
    return std::array<std::uint8_t, 3>{v, v, v};
  });
  auto chico = codec::redimensionar_triangulo(tablero, 32, 24);
  auto borroso = codec::redimensionar_triangulo(*chico, 512, 384);
  EXPECT_GT(medir(tablero).foco_score, medir(*borroso).foco_score + 10);
}

// Sharpness of one lit pixel on black: the Laplacian at it and at its four neighbours, the
// doubled weights of the central band (borders included), the clamped lightness. Expected
// scores worked by hand from the formula.
TEST(MedidasFoto, FocoPesosPorZonaYLuz) {
  struct Caso {
    std::uint32_t x, y;
    std::uint8_t v;
    float luma;
    std::uint8_t esperado;
  };
  const Caso casos[] = {{50, 40, 255, 0.5f, 44},  {28, 16, 255, 0.5f, 43}, {27, 15, 255, 0.5f, 23},
                        {100, 68, 200, 0.1f, 57}, {101, 69, 200, 0.9f, 14}, {1, 1, 255, 0.5f, 21}};
  for (const Caso& c : casos) {
    codec::Imagen g = std::move(codec::crear_imagen(128, 96, 1, 8).valor());
    g.datos[std::size_t{c.y} * 128 + c.x] = c.v;
    EXPECT_EQ(foco_de_gris(g, c.luma), c.esperado) << c.x << "," << c.y;
  }
}

TEST(CamposRegistro, NombresYFechas) {
  const std::pair<const char*, const char*> stems[] = {
      {"IMG_0042_edit_final.jpg", "img_0042"}, {"Boda-Final_v2_BN.tif", "boda"}, {"retrato_web__.png", "retrato"},
      {"foto.JPG", "foto"}, {"..", ".."}, {".oculto", ".oculto"}, {"", ""}, {"sin_punto", "sin_punto"}};
  for (auto [nombre, stem] : stems) EXPECT_EQ(stem_normalizado_de(nombre), stem) << nombre;
  const std::pair<const char*, const char*> meses[] = {
      {"2024:05:17 10:31:02", "2024-05"}, {"2023-11-04T08:00:00", "2023-11"}, {"2024:0", "Sin-Fecha"},
      {"FS-1700000000", "Sin-Fecha"},     {"abcd/ef", "Sin-Fecha"},        {"2024:5\xC3\xB1x", "Sin-Fecha"}};
  for (auto [fecha, mes] : meses) EXPECT_EQ(anio_mes_de(fecha), mes) << fecha;
  EXPECT_EQ(fecha_de(" \t2024:05:17 10:31:02\xE3\x80\x80", 5), "2024:05:17 10:31:02");
  EXPECT_EQ(fecha_de("   ", 1700000000), "FS-1700000000");
}

// An independent FNV-1a 64 over the size's 8 bytes (least significant first) and `bytes`.
std::uint64_t fnv(std::uint64_t tamano, const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  auto uno = [&](unsigned char b) { h = (h ^ b) * 1099511628211ull; };
  for (int i = 0; i < 8; ++i) uno(static_cast<unsigned char>(tamano >> (8 * i)));
  for (unsigned char b : bytes) uno(b);
  return h;
}

class Constructor : public ::testing::Test {
 protected:
  std::optional<RegistroArchivo> construir(const fs::path& p, const RegistroArchivo* previo = nullptr) {
    return registro_de_archivo(p, previo, bufer);
  }
  CarpetaTemporal d;
  BuferLectura bufer;
};

TEST_F(Constructor, HashDeCabezaYColaContraFnvIndependiente) {
  std::string b(81921, '\0');
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 31 % 253);
  const std::string justo = b.substr(0, 81920);
  escribir_archivo(d / "justo.jpg", justo);
  escribir_archivo(d / "mas.jpg", b);
  EXPECT_EQ(construir(d / "justo.jpg")->uid, hex16(fnv(81920, justo.substr(0, 65536))));
  EXPECT_EQ(construir(d / "mas.jpg")->uid, hex16(fnv(81921, b.substr(0, 65536) + b.substr(81921 - 16384))));
  // Bytes between head and tail do not count.
  std::string medio = b;
  medio[65536] ^= 1;  // the one byte between head and tail
  escribir_archivo(d / "medio.jpg", medio);
  EXPECT_EQ(construir(d / "medio.jpg")->uid, construir(d / "mas.jpg")->uid);
  EXPECT_FALSE(construir(d / "falta.jpg"));
}

TEST_F(Constructor, ReusoSinLeerYSidecarNuevo) {
  const fs::path raw = d / "DSC_0001.NEF";
  escribir_archivo(raw, prueba::crudo("2024:05:17 10:22:01", jpeg(prueba::ruido(320, 240))));
  auto primero = construir(raw);
  ASSERT_TRUE(primero);
  EXPECT_EQ(primero->estado, "Crudo");
  EXPECT_EQ(primero->formato, "NEF");
  EXPECT_TRUE(primero->es_raw);
  EXPECT_EQ(primero->camara.find("NIKON"), 0u) << primero->camara;
  EXPECT_EQ(primero->iso, 400u);
  EXPECT_EQ(primero->fecha, "2024:05:17 10:22:01");
  EXPECT_EQ(primero->anio_mes, "2024-05");
  EXPECT_NE(primero->dhash, 0u);
  RegistroArchivo previo = *primero;
  previo.cliente = "Ana";
  previo.estrellas = 4;
  // New bytes of the same size under the old time: the record is reused unread.
  std::string otro = prueba::leer_archivo_entero(raw);
  std::reverse(otro.begin(), otro.end());
  const auto t = fs::last_write_time(raw);
  escribir_archivo(raw, otro);
  fs::last_write_time(raw, t);
  auto reusado = construir(raw, &previo);
  ASSERT_TRUE(reusado);
  EXPECT_EQ(*reusado, previo);
  // A sidecar appears: "Crudo" becomes "Editado", nothing else changes.
  escribir_archivo(d / "DSC_0001.NEF.qmv", "{}");
  auto con_qmv = construir(raw, &previo);
  EXPECT_TRUE(con_qmv->tiene_qmv);
  EXPECT_EQ(con_qmv->estado, "Editado");
  EXPECT_EQ(con_qmv->uid, previo.uid);
  // A changed file is read again and keeps the tags exactly, "Crudo" included.
  fs::last_write_time(raw, t + std::chrono::seconds(5));
  auto nuevo = construir(raw, &previo);
  EXPECT_NE(nuevo->uid, previo.uid);
  EXPECT_EQ(nuevo->estado, "Crudo");
  EXPECT_EQ(nuevo->cliente, "Ana");
  EXPECT_EQ(nuevo->estrellas, 4);
}

TEST_F(Constructor, CrudoConMiniaturaMideComoSuJpegYCorteIndecodificable) {
  // The preview carries an EXIF thumbnail (a complete JPEG inside its APP1 segment).
  const std::string miniatura = jpeg(lisa(200, 30, 30, 160, 120), 60);
  const std::string preview =
      quill::prueba::con_exif(jpeg(prueba::ruido(640, 480, 3)), quill::prueba::tiff_exif(1, false, miniatura));
  escribir_archivo(d / "a.nef", prueba::crudo("2024:05:17 10:22:01", preview, 300000));
  escribir_archivo(d / "a.jpg", preview);
  auto crudo = construir(d / "a.nef");
  auto foto = construir(d / "a.jpg");
  ASSERT_TRUE(crudo && foto);
  EXPECT_EQ(crudo->dhash, foto->dhash);
  EXPECT_EQ(crudo->color_familia, foto->color_familia);
  EXPECT_EQ(crudo->luma_media, foto->luma_media);
  EXPECT_EQ(crudo->foco_score, foto->foco_score);
  EXPECT_NE(crudo->color_familia, "Rojo");  // not the thumbnail's colour
  EXPECT_EQ(foto->estado, "Editado");

  const std::string entero = jpeg(prueba::ruido(640, 480));
  escribir_archivo(d / "cortado.jpg", entero.substr(0, entero.size() / 2));
  auto cortado = construir(d / "cortado.jpg");
  ASSERT_TRUE(cortado);
  EXPECT_EQ(cortado->dhash, 0u);
  EXPECT_EQ(cortado->color_familia, "Neutro");
  EXPECT_EQ(cortado->foco_score, 50);
  EXPECT_EQ(cortado->luma_media, 0.45f);
  // Names: an empty extension, none at all.
  escribir_archivo(d / "fin.", entero);
  EXPECT_EQ(construir(d / "fin.")->formato, "");
  escribir_archivo(d / "sinpunto", entero);
  EXPECT_EQ(construir(d / "sinpunto")->formato, "IMG");
}

TEST_F(Constructor, FotoGrandeSeMideEntera) {
  // A JPEG above the 8 MiB read limit still gets its measures.
  const std::string grande = jpeg(prueba::ruido(3000, 2000), 100);
  ASSERT_GT(grande.size(), kLimiteLecturaFoto);
  escribir_archivo(d / "grande.jpg", grande);
  auto r = construir(d / "grande.jpg");
  ASSERT_TRUE(r);
  EXPECT_NE(r->dhash, 0u);
  EXPECT_NE(r->color_familia, "Neutro");
}

}  // namespace
}  // namespace quill::archivista
