/*
 * Runs the reorganising of a photo folder and its undo on real temporary folders, comparing file
 * bytes before and after. Each test writes files, indexes them so that a catalog exists, and then
 * executes a strategy; the undo works from the manifest that the run leaves in the root. The tests
 * also follow the data keyed by photo path, which has to move with the photo: sidecars, catalog
 * tags, edit history, search vectors and the people agenda.
 */
#include "archivista/orden.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

#include "archivista/etiquetar.hpp"
#include "archivista/fabrica_archivo.hpp"
#include "archivista/indexar.hpp"
#include "historial/historial.hpp"
#include "servicio_oxvel/cache_embeddings.hpp"
#include "musculos/vision_personas/agenda_archivo.hpp"
#include "plataforma/archivos.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {
namespace {

using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

// A JPEG with an EXIF capture date.
std::string foto(const std::string& fecha, std::uint32_t semilla) {
  // The seed changes the noise, so photos that share a date still differ in bytes and a swap
  // between two of them shows up.
  return quill::prueba::con_exif(prueba::jpeg(prueba::ruido(96, 64, semilla)), prueba::tiff_exif(fecha));
}

// Every regular file under the root (catalog and manifest aside) with its bytes.
std::map<std::string, std::string> contenido(const fs::path& raiz) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::recursive_directory_iterator(raiz)) {
    const std::string n = e.path().filename().native();
    // The catalog carries its own update time and the manifest comes and goes with a run, so
    // either would upset a before-and-after comparison. is_regular_file follows links, hence the
    // separate test that drops links to files.
    if (!e.is_regular_file() || e.is_symlink() || n == kNombreCatalogo || n == kNombreManifiesto) continue;
    // Keyed by relative path, so a file that moved counts as a difference even when its bytes are
    // the same.
    m[fs::relative(e.path(), raiz).native()] = leer_archivo_entero(e.path());
  }
  return m;
}

// The photo root is a subfolder of the temporary one, which leaves room beside it for the history
// file and for photos outside the root. The fixture does not create it; each test does.
class Orden : public ::testing::Test {
 protected:
  // A failed ASSERT leaves the test body early, so the hook is cleared here too. Otherwise later
  // tests would inherit failing renames from a lambda that refers to a local variable already
  // gone.
  void TearDown() override { plataforma::fijar_fallo_mover(nullptr); }
  std::string raiz() const { return (d.ruta() / "fotos").native(); }
  fs::path en(const std::string& rel) const { return fs::path(raiz()) / rel; }
  void indexar() { ASSERT_TRUE(archivista_indexar(raiz()).ok()); }

  // Must stay above historial, whose initialiser calls d.ruta(): members are built in declaration
  // order.
  prueba::CarpetaTemporal d;
  fs::path historial = d.ruta() / "historial_ediciones.qmvh";
  // Where "estudio_pedidos" puts a photo that is not RAW, was taken on 2024-05-17 and has no
  // client, theme or delivered state: year, day, then category.
  const std::string destino = "2024/2024-05-17/02_Editados_Maestros/";
};

// The photo's planned name is already taken, so it arrives under a counter name. Everything
// attached to it has to follow that final name, and then return to the old one on undo.
TEST_F(Orden, ChoqueSidecarEtiquetasEHistorialIdaYVuelta) {
  fs::create_directories(en(destino));
  const std::string bytes = foto("2024:05:17 10:22:01", 1);
  escribir_archivo(en("IMG_0001.jpg"), bytes);
  escribir_archivo(en("IMG_0001.jpg.qmv"), "{\"receta\":1}");
  escribir_archivo(en(destino + "IMG_0001.jpg"), foto("2024:05:17 10:22:01", 2));  // already in place
  indexar();
  Etiquetas e;
  e.pedido = "P-7";  // a tag that plays no part in the plan
  ASSERT_TRUE(archivista_actualizar(raiz(), {en("IMG_0001.jpg").native()}, e).ok());
  // 7 is just a marker that lets the history entry be recognised after its path changes.
  ASSERT_TRUE(historial::historial_guardar(historial, en("IMG_0001.jpg").native(), Valor(7), Valor::array()).ok());
  const auto antes = contenido(raiz());

  auto r = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial);
  ASSERT_TRUE(r.ok()) << r.error();
  // The outcome holds a second result for the summary, separate from the success of the moves, so
  // both are checked before the records are read.
  ASSERT_TRUE(r->resumen.ok()) << r->resumen.error();
  // Counts photos, not files: the sidecar adds nothing, and the photo already in place needs no
  // move.
  EXPECT_EQ(r->cuenta, 1u);
  const fs::path llegada = en(destino + "IMG_0001_1.jpg");
  EXPECT_TRUE(leer_archivo_entero(llegada) == bytes);
  // The sidecar takes the photo's full new name plus .qmv, so the counter lands before .jpg here
  // as well.
  EXPECT_EQ(leer_archivo_entero(en(destino + "IMG_0001_1.jpg.qmv")), "{\"receta\":1}");
  EXPECT_FALSE(fs::exists(en("IMG_0001.jpg")));
  auto m = manifiesto_desde_json(leer_archivo_entero(en(std::string(kNombreManifiesto))));
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_EQ(m->movimientos.size(), 1u);
  EXPECT_EQ(m->movimientos[0].origen, en("IMG_0001.jpg").native());
  // The manifest must hold the name really used, counter included. With the planned name, undo
  // would pick up the other photo that was there first.
  EXPECT_EQ(m->movimientos[0].destino, llegada.native());
  // The moved record keeps its tags and identity; the history follows the photo.
  const auto& regs = r->resumen->registros;
  // Looked up by path because the position of a record in the catalog can change when its path
  // does.
  auto it = std::find_if(regs.begin(), regs.end(), [&](const auto& x) { return x.ruta == llegada.native(); });
  ASSERT_NE(it, regs.end());
  EXPECT_EQ(it->pedido, "P-7");
  EXPECT_EQ(it->nombre, "IMG_0001_1.jpg");
  EXPECT_TRUE(it->tiene_qmv);
  EXPECT_EQ(historial::historial_cargar(historial, llegada.native())->estado, Valor(7));

  auto u = archivista_deshacer_orden(raiz(), historial);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->cuenta, 1u);
  // Covers paths and bytes together: photo, sidecar and the untouched neighbour.
  EXPECT_EQ(contenido(raiz()), antes);
  // A complete undo removes the manifest, which is why the second undo below finds nothing to
  // reverse.
  EXPECT_FALSE(fs::exists(en(std::string(kNombreManifiesto))));
  const auto& vuelta = u->resumen->registros;
  it = std::find_if(vuelta.begin(), vuelta.end(), [&](const auto& x) { return x.ruta == en("IMG_0001.jpg").native(); });
  ASSERT_NE(it, vuelta.end());
  EXPECT_EQ(it->pedido, "P-7");
  EXPECT_EQ(historial::historial_cargar(historial, en("IMG_0001.jpg").native())->estado, Valor(7));
  EXPECT_EQ(archivista_deshacer_orden(raiz(), historial).error(), "No hay reorganización reciente para deshacer");
  EXPECT_EQ(archivista_deshacer_orden("", historial).error(), "No hay reorganización reciente para deshacer");
  EXPECT_EQ(archivista_ejecutar_orden("", "x", historial).error(), "Primero indexá la carpeta en ra Zorezovuze");
}

TEST_F(Orden, ElVectorDeBusquedaSigueALaFotoIdaYVuelta) {
  fs::create_directories(raiz());
  escribir_archivo(en("IMG_0001.jpg"), foto("2024:05:17 10:22:01", 1));
  indexar();
  const std::string vieja = en("IMG_0001.jpg").native(), nueva = en(destino + "IMG_0001.jpg").native();
  // The second entry lies outside the root. It checks that renaming one key does not drop or alter
  // vectors of photos that did not move.
  oxvel::guardar_en_cache(raiz(), {{vieja, {0.25f, -1.0f}}, {"/otra/foto.jpg", {1.0f}}});
  ASSERT_TRUE(archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial).ok());
  auto c = oxvel::cargar_cache(raiz()).cache;
  // Still two entries: the vector was moved to the new key, neither copied nor lost.
  EXPECT_EQ(c.size(), 2u);
  EXPECT_FALSE(c.contains(vieja));
  EXPECT_EQ(c[nueva], (std::vector<float>{0.25f, -1.0f}));
  ASSERT_TRUE(archivista_deshacer_orden(raiz(), historial).ok());
  c = oxvel::cargar_cache(raiz()).cache;
  EXPECT_FALSE(c.contains(nueva));
  EXPECT_EQ(c[vieja], (std::vector<float>{0.25f, -1.0f}));
  EXPECT_EQ(c["/otra/foto.jpg"], std::vector<float>{1.0f});
}

TEST_F(Orden, LaAgendaDeLaRaizSigueALasFotosMovidasIdaYVuelta) {
  fs::create_directories(raiz());
  escribir_archivo(en("IMG_0001.jpg"), foto("2024:05:17 10:22:01", 1));
  escribir_archivo(en("b.jpg"), foto("2024:05:17 10:22:01", 2));
  indexar();
  const std::string fuera = (d.ruta() / "otra" / "x.jpg").native();
  // Ana is saved twice and ends as one person with two photos, one inside the root and one
  // outside. Luis has just the outside photo, so his entry must not change.
  const vision::DatosPersona personas[] = {
      {"Ana", "", "", en("IMG_0001.jpg").native(), {}},
      {"Ana", "", "", fuera, {}},
      {"Luis", "", "", fuera, {}},
  };
  std::uint64_t ms = 1000;
  // The clock gives 1000, 1001 and 1002, so the saves have distinct, repeatable times.
  for (const auto& p : personas) ASSERT_TRUE(vision::agenda_guardar_persona(raiz(), p, [&] { return ms++; }).ok());
  const fs::path archivo = vision::ruta_agenda(raiz());
  ASSERT_EQ(archivo.parent_path(), fs::path(raiz()));
  const std::string original = leer_archivo_entero(archivo);

  auto r = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->cuenta, 2u);
  auto movida = vision::leer_agenda(leer_archivo_entero(archivo));
  ASSERT_TRUE(movida.ok()) << movida.error();
  ASSERT_EQ(movida->personas.size(), 2u);
  // Only the path under the root is rewritten, and the order of the photos is kept.
  EXPECT_EQ(movida->personas[0].fotos, (std::vector<std::string>{en(destino + "IMG_0001.jpg").native(), fuera}));
  EXPECT_EQ(movida->personas[1].fotos, std::vector<std::string>{fuera});
  // Written as a save writes it, and still private.
  EXPECT_EQ(leer_archivo_entero(archivo), *vision::escribir_agenda(*movida));
  EXPECT_EQ(fs::status(archivo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  auto u = archivista_deshacer_orden(raiz(), historial);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->cuenta, 2u);
  // Byte equality after the round trip means that the two rewrites changed nothing but the paths,
  // and changed those back.
  EXPECT_EQ(leer_archivo_entero(archivo), original);
}

TEST_F(Orden, UnaAgendaIlegibleNoSeToca) {
  fs::create_directories(raiz());
  escribir_archivo(en("IMG_0001.jpg"), foto("2024:05:17 10:22:01", 1));
  // The JSON is cut off after the photo list, yet it contains the path about to move. A plain text
  // replacement would alter it; the run has to leave it alone and still move the photo.
  const std::string rota = "{\"schema\": \"quillmere.agenda_personas.v1\", \"personas\": [{\"fotos\": [\"" +
                           en("IMG_0001.jpg").native() + "\"]";
  const fs::path archivo = vision::ruta_agenda(raiz());
  escribir_archivo(archivo, rota);
  indexar();
  auto r = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->cuenta, 1u);
  EXPECT_EQ(leer_archivo_entero(archivo), rota);
}

// Two kinds of failure in one run: a rename that fails is skipped, while a folder that cannot be
// created ends the run with an error. The moves made before that must still be undoable.
TEST_F(Orden, FalloEnElTercerRenombreYParadaDejanUnRegistroQueDeshaceExacto) {
  fs::create_directories(raiz());
  // Years 2020 to 2023 give each photo its own year folder under "cronologica".
  for (int k = 0; k < 4; ++k)
    escribir_archivo(en("f" + std::to_string(k) + ".jpg"), foto("202" + std::to_string(k) + ":05:17 10:22:01", k));
  // A regular file named 2023 occupies the place of f3's year folder, so creating that folder
  // fails.
  escribir_archivo(en("2023"), "un archivo donde iría una carpeta");
  indexar();
  const auto antes = contenido(raiz());
  std::atomic<int> fotos{0};
  plataforma::fijar_fallo_mover([&](const fs::path& desde, const fs::path&) {
    // Sidecars pass uncounted, so the third counted call is f2, after f0 and f1.
    if (desde.extension() == ".qmv") return 0;
    return ++fotos == 3 ? EIO : 0;
  });
  // f0 and f1 move, f2's rename fails and is skipped, f3 cannot get its folder: the run stops.
  auto r = archivista_ejecutar_orden(raiz(), "cronologica", historial);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_TRUE(fs::exists(en("2020/2020-05/2020-05-17/f0.jpg")));
  EXPECT_TRUE(fs::exists(en("f2.jpg")));
  auto m = manifiesto_desde_json(leer_archivo_entero(en(std::string(kNombreManifiesto))));
  ASSERT_TRUE(m.ok());
  // The manifest lists f0 and f1 although the run returned an error; without it those two could
  // not be taken back.
  EXPECT_EQ(m->movimientos.size(), 2u);
  plataforma::fijar_fallo_mover(nullptr);
  auto u = archivista_deshacer_orden(raiz(), historial);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->cuenta, 2u);
  // Compares files only, so empty folders left behind would not show here.
  EXPECT_EQ(contenido(raiz()), antes);
}

TEST_F(Orden, OrigenOcupadoSeConservaYEnlaceNoSeMueve) {
  fs::create_directories(raiz());
  escribir_archivo(en("a.jpg"), foto("2024:05:17 10:22:01", 1));
  escribir_archivo(en("b.jpg"), foto("2024:05:17 10:22:01", 2));
  escribir_archivo(d.ruta() / "fuera.jpg", foto("2024:05:17 10:22:01", 3));
  fs::create_symlink(d.ruta() / "fuera.jpg", en("enlace.jpg"));
  indexar();
  auto r = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial);
  ASSERT_TRUE(r.ok());
  // Just a.jpg and b.jpg; the link is left where it is.
  EXPECT_EQ(r->cuenta, 2u);
  EXPECT_TRUE(fs::is_symlink(en("enlace.jpg")));
  escribir_archivo(en("a.jpg"), "nuevo");  // put at an origin before the undo
  auto u = archivista_deshacer_orden(raiz(), historial);
  ASSERT_TRUE(u.ok());
  // Only b.jpg returns. Moving a.jpg back would overwrite the new file at its origin, so it stays
  // at the destination.
  EXPECT_EQ(u->cuenta, 1u);
  EXPECT_EQ(leer_archivo_entero(en("a.jpg")), "nuevo");
  EXPECT_TRUE(fs::exists(en(destino + "a.jpg")));
  auto m = manifiesto_desde_json(leer_archivo_entero(en(std::string(kNombreManifiesto))));
  ASSERT_TRUE(m.ok());
  // The manifest survives with the one move not reversed, keeping the record of where that photo
  // came from.
  ASSERT_EQ(m->movimientos.size(), 1u);
  EXPECT_EQ(m->movimientos[0].origen, en("a.jpg").native());
}

TEST_F(Orden, PlanVacioYManifiestoSinMotivo) {
  fs::create_directories(en(destino));
  // Already at its planned place, so the plan has no moves.
  escribir_archivo(en(destino + "a.jpg"), foto("2024:05:17 10:22:01", 1));
  indexar();
  auto r = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->cuenta, 0u);
  const std::string texto = leer_archivo_entero(en(std::string(kNombreManifiesto)));
  // A manifest is written even for zero moves, indented by two spaces; undo then accepts it,
  // reports 0 and removes it.
  EXPECT_NE(texto.find("{\n  \"fecha_seg\": "), std::string::npos) << texto;
  EXPECT_NE(texto.find(",\n  \"movimientos\": []\n}"), std::string::npos) << texto;
  EXPECT_EQ(archivista_deshacer_orden(raiz(), historial)->cuenta, 0u);
  EXPECT_FALSE(fs::exists(en(std::string(kNombreManifiesto))));

  // Laid out so that the movement without motivo sits whole on the fourth line, the position the
  // error has to report.
  const std::string sin_motivo = "{\n  \"fecha_seg\": 1,\n  \"movimientos\": [\n    {\"origen\": \"" + en("a.jpg").native() +
                                 "\", \"destino\": \"" + en(destino + "a.jpg").native() + "\"}\n  ]\n}";
  escribir_archivo(en(std::string(kNombreManifiesto)), sin_motivo);
  auto u = archivista_deshacer_orden(raiz(), historial);
  ASSERT_FALSE(u.ok());
  EXPECT_NE(u.error().find("`motivo`"), std::string::npos) << u.error();
  EXPECT_NE(u.error().find("line 4"), std::string::npos) << u.error();
  // A manifest that cannot be read in full moves nothing.
  EXPECT_TRUE(fs::exists(en(destino + "a.jpg")));
}

TEST_F(Orden, DosEjecucionesALaVezNoPierdenNada) {
  fs::create_directories(raiz());
  for (int k = 0; k < 12; ++k) escribir_archivo(en("f" + std::to_string(k) + ".jpg"), foto("2024:05:17 10:22:01", k));
  indexar();
  const auto antes = contenido(raiz());
  // One slot per thread, read after both joins, so the counters need no lock.
  std::uint64_t movidas[2] = {0, 0};
  std::thread a([&] { movidas[0] = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial)->cuenta; });
  std::thread b([&] { movidas[1] = archivista_ejecutar_orden(raiz(), "estudio_pedidos", historial)->cuenta; });
  a.join();
  b.join();
  // The split between the runs may vary, but each photo is counted once: a photo moved by both
  // would push the sum above 12.
  EXPECT_EQ(movidas[0] + movidas[1], 12u);
  const auto despues = contenido(raiz());
  ASSERT_EQ(despues.size(), antes.size());
  // at() throws if a photo is missing or arrived under a counter name, so a clash between the two
  // runs would also fail here.
  for (const auto& [rel, bytes] : antes) EXPECT_EQ(despues.at(destino + rel), bytes) << rel;
}

}  // namespace
}  // namespace quill::archivista
