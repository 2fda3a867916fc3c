#include "archivista/indexar.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archivista/etiquetar.hpp"
#include "archivista/fabrica_archivo.hpp"
#include "archivista/resumen.hpp"
#include "comun/archivo.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {
namespace {

using prueba::escribir_archivo;
using prueba::jpeg;
using prueba::lisa;

std::vector<std::string> rutas_de(const ResumenArchivista& r) {
  std::vector<std::string> v;
  for (const auto& x : r.registros) v.push_back(x.ruta);
  return v;
}

TEST(Indexar, RecorridoOrdenEnlacesYTotales) {
  prueba::CarpetaTemporal d;
  const fs::path raiz = d.ruta();
  const std::string foto = jpeg(prueba::ruido(160, 120));
  fs::create_directories(raiz / ".hidden");
  fs::create_directories(raiz / "a");
  fs::create_directories(raiz / "a b");
  escribir_archivo(raiz / ".hidden" / "x.jpg", foto);
  escribir_archivo(raiz / ".dot.jpg", foto);
  escribir_archivo(raiz / "a.jpg.qmv", "{}");
  escribir_archivo(raiz / "notes.txt", "x");
  escribir_archivo(raiz / "B.NEF", prueba::crudo("2024:05:17 10:22:01", jpeg(prueba::ruido(320, 240, 9))));
  escribir_archivo(raiz / "B.NEF.qmv", "{}");
  escribir_archivo(raiz / "a" / "x.jpg", foto);
  escribir_archivo(raiz / "a b" / "x.jpg", foto);
  fs::create_directory_symlink(raiz, raiz / "a" / "ciclo");  // back to the root: the walk ends
  fs::create_symlink(raiz / "a" / "x.jpg", raiz / "enlace.jpg");
  ASSERT_EQ(::mkfifo((raiz / "tubo.jpg").c_str(), 0600), 0);  // never opened, never listed

  auto r = archivista_indexar(raiz);
  ASSERT_TRUE(r.ok()) << r.error();
  const std::string s = raiz.native();
  EXPECT_EQ(rutas_de(*r), (std::vector<std::string>{s + "/B.NEF", s + "/a/x.jpg", s + "/a b/x.jpg", s + "/enlace.jpg"}));
  EXPECT_EQ(r->raiz, s);
  EXPECT_EQ(r->total_archivos, 4u);
  EXPECT_EQ(r->total_raw, 1u);
  EXPECT_EQ(r->total_con_qmv, 1u);
  EXPECT_EQ(r->total_editados, 4u);  // three photos that are not RAW, one RAW with a sidecar
  EXPECT_EQ(r->posibles_duplicados, 2u);  // three copies of one picture
  EXPECT_EQ(r->grupos_genealogicos, 3u);  // b, x, enlace
  EXPECT_GT(r->tiempo_ms, 0.0f);
  auto leido = leer_catalogo(raiz, "");
  ASSERT_TRUE(leido.ok()) << leido.error();
  EXPECT_EQ(leido->registros, r->registros);
  EXPECT_EQ(leido->raiz, s);
  // The summary value: sorted keys, widened float.
  const Valor v = resumen_archivista_a_valor(*r);
  EXPECT_EQ(v["registros"][0]["luma_media"].get<double>(), static_cast<double>(r->registros[0].luma_media));
  EXPECT_EQ(v["total_archivos"], 4);
  EXPECT_FALSE(archivista_indexar(raiz / "notes.txt").ok());
  EXPECT_EQ(archivista_indexar(raiz / "falta").error(), "La ruta seleccionada no es una carpeta válida");
}

// The workers take the largest files first; the catalog still follows path order, and each
// record is its own file's (sizes grow along the path order here, so the two orders differ).
TEST(Indexar, OrdenDeRutasConLosMayoresPrimero) {
  prueba::CarpetaTemporal d;
  const fs::path raiz = d.ruta();
  std::vector<std::string> esperadas;
  for (int i = 0; i < 6; ++i) {
    const fs::path p = raiz / ("f" + std::to_string(i) + ".jpg");
    escribir_archivo(p, jpeg(prueba::ruido(64 + 48 * static_cast<std::uint32_t>(i), 48 + 36 * static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i))));
    esperadas.push_back(p.native());
  }
  auto r = archivista_indexar(raiz);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(rutas_de(*r), esperadas);
  for (const RegistroArchivo& x : r->registros) EXPECT_EQ(x.tamano_bytes, fs::file_size(x.ruta)) << x.ruta;
}

TEST(Indexar, EtiquetasYUidSobrevivenAlReindexar) {
  prueba::CarpetaTemporal d;
  const fs::path raiz = d.ruta();
  escribir_archivo(raiz / "a.jpg", jpeg(prueba::ruido(160, 120, 1)));
  escribir_archivo(raiz / "b.NEF", prueba::crudo("2024:05:17 10:22:01", jpeg(prueba::ruido(320, 240, 2))));
  auto primero = archivista_indexar(raiz);
  ASSERT_TRUE(primero.ok());
  Etiquetas e;
  e.cliente = "Ana";
  e.estrellas = 9;
  e.estado = "Entregado";
  auto tag = archivista_actualizar(raiz.native(), {(raiz / "b.NEF").native()}, e);
  ASSERT_TRUE(tag.ok()) << tag.error();
  EXPECT_EQ(tag->tiempo_ms, 0.5f);
  EXPECT_EQ(tag->total_entregados, 1u);
  auto segundo = archivista_indexar(raiz);
  ASSERT_TRUE(segundo.ok());
  ASSERT_EQ(segundo->registros.size(), 2u);
  EXPECT_EQ(segundo->registros[0].uid, primero->registros[0].uid);
  EXPECT_EQ(segundo->registros[1].uid, primero->registros[1].uid);
  EXPECT_EQ(segundo->registros[1].cliente, "Ana");
  EXPECT_EQ(segundo->registros[1].estrellas, 5);
  EXPECT_EQ(segundo->registros[1].estado, "Entregado");
}

TEST(Indexar, CatalogoIlegibleSeApartaIntacto) {
  prueba::CarpetaTemporal d;
  const fs::path raiz = d.ruta();
  escribir_archivo(raiz / "a.jpg", jpeg(lisa(40, 80, 200)));
  const std::string danado = R"({"schema":"x","raiz":"/r","actualizado_seg":1,"registros":[{"uid":)";
  escribir_archivo(ruta_catalogo(raiz), danado);
  ASSERT_TRUE(archivista_indexar(raiz).ok());
  int apartados = 0;
  for (const auto& e : fs::directory_iterator(raiz)) {
    const std::string n = e.path().filename().native();
    if (n.rfind(".quillmere_archivo.qmvidx.danado-", 0) == 0) {
      ++apartados;
      EXPECT_EQ(prueba::leer_archivo_entero(e.path()), danado);
    }
  }
  EXPECT_EQ(apartados, 1);
  EXPECT_TRUE(leer_catalogo(raiz, "").ok());
  // A failed catalog write does not fail the run.
  fijar_fallo_escritura([](const fs::path&) { return std::string("sin espacio"); });
  auto r = archivista_indexar(raiz);
  fijar_fallo_escritura(nullptr);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->total_archivos, 1u);
}

TEST(Rafagas, SemillaVentanaYMejorFoco) {
  auto reg = [](std::uint64_t dhash, std::string stem, std::uint8_t foco) {
    RegistroArchivo r;
    r.dhash = dhash;
    r.stem_normalizado = std::move(stem);
    r.foco_score = foco;
    return r;
  };
  const std::uint64_t a = 0xFFFF'0000'FFFF'0000ull;
  std::vector<RegistroArchivo> v = {
      reg(a, "a", 40),
      reg(a ^ 0x7F, "b", 55),   // 7 bits: joins
      reg(a ^ 0xFF, "c", 90),   // 8 bits: does not
      reg(a ^ 0x1, "a", 99),    // the seed's stem: never joins
      reg(a ^ 0x3, "e", 55),    // joins; equal best focus, later wins
      reg(0, "f", 99),          // hash 0: never grouped
  };
  marcar_rafagas(v);
  EXPECT_FALSE(v[0].es_mejor_rafaga);
  EXPECT_FALSE(v[1].es_mejor_rafaga);
  // v[2] seeds the next group, which takes v[3] (7 bits from it, another stem): v[3] is its best.
  EXPECT_FALSE(v[2].es_mejor_rafaga);
  EXPECT_TRUE(v[3].es_mejor_rafaga);
  EXPECT_TRUE(v[4].es_mejor_rafaga);
  EXPECT_FALSE(v[5].es_mejor_rafaga);

  // The window is the 24 records after the seed.
  std::vector<RegistroArchivo> w;
  w.push_back(reg(a, "s", 10));
  for (int i = 0; i < 24; ++i) w.push_back(reg(~a, "x" + std::to_string(i), 10));
  w.push_back(reg(a, "fuera", 99));
  marcar_rafagas(w);
  EXPECT_FALSE(w.back().es_mejor_rafaga);
  const auto t = totales_archivista("/r", w, 1.0f);
  EXPECT_EQ(t.posibles_duplicados, 24u);  // 24 copies of ~a beyond the first, and a twice
}

}  // namespace
}  // namespace quill::archivista
