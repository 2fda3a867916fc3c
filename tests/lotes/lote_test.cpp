/*
 * Checks applying a style to many photos at once and undoing it. An operation first takes the lock
 * of a RanuraUltimoLote and hands it over to the call; the slot also keeps the record of the last
 * batch. Applying blends the style into the recipe in the sidecar next to each photo, and the
 * record keeps what was there, so undo can put the bytes back or delete a sidecar the batch
 * created. If a write fails, the batch rolls itself back and the earlier record stays, unless the
 * rollback fails too. Write errors are produced with fijar_fallo_escritura.
 */
#include "lotes/lote.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "comun/archivo.hpp"
#include "lotes/exif_sintetico.hpp"
#include "lotes/iso_foto.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill::lotes {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;
using recetas::RecetaRevelado;

TEST(FotosDeLote, Extensiones) {
  // Letter case does not matter and only the last suffix counts, so a.NEF.qmv and x.dng.bak are
  // not photos. A name such as .jpg is all stem and has no extension. A byte that is not valid
  // UTF-8 must give false, not an error.
  const std::pair<const char*, bool> casos[] = {
      {"a.NEF", true},  {"a.nef", true},      {"b.pef", false},  {"B.PEF", false}, {"c.jpg", true},
      {"c.JPEG", true}, {"x.Tiff", true},     {"w.webp", true},  {"r.rw2", true},  {"d.txt", false},
      {".jpg", false},  {"sinextension", false}, {"a.NEF.qmv", false}, {"a.", false},  {"..", false},
      {"a.j\xFFg", false}, {"x.dng.bak", false}, {"v.cr3", true},
  };
  for (const auto& [nombre, esperado] : casos) EXPECT_EQ(es_foto_de_lote(nombre), esperado) << nombre;
}

TEST(IsoDeFoto, ExifSintetico) {
  CarpetaTemporal d;
  escribir_archivo(d / "a.jpg", prueba::jpeg_con_iso(800));
  escribir_archivo(d / "b.dng", prueba::raw_con_iso(6400));
  escribir_archivo(d / "c.jpg", std::string(1000, 'x'));
  escribir_archivo(d / "vacio.jpg", "");
  // The EXIF block begins after the 512 KiB that are read: unknown.
  escribir_archivo(d / "lejos.jpg", std::string(kBytesExifLote, '\0') + prueba::jpeg_con_iso(200));
  // One buffer serves all the calls. The empty file is read after two good ones, so a value left
  // over from them would show up as a wrong ISO.
  std::string bufer;
  EXPECT_EQ(iso_de_foto(d / "a.jpg", bufer), 800u);
  EXPECT_EQ(iso_de_foto(d / "b.dng", bufer), 6400u);
  EXPECT_EQ(iso_de_foto(d / "c.jpg", bufer), std::nullopt);
  EXPECT_EQ(iso_de_foto(d / "vacio.jpg", bufer), std::nullopt);
  EXPECT_EQ(iso_de_foto(d / "no.jpg", bufer), std::nullopt);
  EXPECT_EQ(iso_de_foto(d / "lejos.jpg", bufer), std::nullopt);
  EXPECT_EQ(iso_de_foto(*d, bufer), std::nullopt);  // a folder cannot be read
}

// Shared slot, folder and style for the batch tests. The helpers take the lock anew for each
// operation and return a failure to take it as an ordinary error, so a test can run several
// batches in a row on the same slot.
class Lote : public ::testing::Test {
 protected:
  // The write hook lives outside the fixture. It is cleared here because TearDown also runs after
  // a failed ASSERT, and a hook left behind could refer to locals of a test that has ended.
  void TearDown() override { fijar_fallo_escritura(nullptr); }

  Resultado<std::size_t> aplicar(const std::vector<fs::path>& fotos, const estilos::EstiloRevelado& e,
                                 float intensidad = 1.0f) {
    auto c = CerrojoLote::tomar(ranura);
    if (!c) return Error{c.error()};
    // The lock is moved into the call, which then owns it; the helper no longer holds it
    // afterwards.
    return aplicar_rutas_en_lote(std::move(*c), fotos, e, intensidad);
  }
  Resultado<std::size_t> carpeta(const fs::path& p, const estilos::EstiloRevelado& e) {
    auto c = CerrojoLote::tomar(ranura);
    if (!c) return Error{c.error()};
    return aplicar_carpeta_en_lote(std::move(*c), p, e);
  }
  Resultado<std::size_t> deshacer() {
    auto c = CerrojoLote::tomar(ranura);
    if (!c) return Error{c.error()};
    return deshacer_lote(std::move(*c));
  }
  // name -> bytes of every file in the folder (sidecars included).
  std::map<std::string, std::string> foto_de(const fs::path& carpeta) {
    // Comparing two of these maps catches changed bytes, missing files and leftovers in one step.
    // Subfolders appear as a marker and are not entered.
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(carpeta))
      m[e.path().filename()] = e.is_directory() ? "<carpeta>" : leer_archivo_entero(e.path());
    return m;
  }

  RanuraUltimoLote ranura;
  CarpetaTemporal d;
  // Relative to a default recipe, this style sets just exposure and shadows, so the expected
  // results can be worked out by hand.
  estilos::EstiloRevelado estilo = [] {
    RecetaRevelado r;
    r.exposicion_ev = 1.5f;
    r.sombras = 0.4f;
    return estilos::estilo_desde_receta("Mate", "Usuario", r);
  }();
};

TEST_F(Lote, CarpetaFiltraYEscribeSoloFotos) {
  escribir_archivo(d / "a.NEF", prueba::raw_con_iso(800));
  escribir_archivo(d / "b.pef", prueba::raw_con_iso(800));
  escribir_archivo(d / "c.jpg", prueba::jpeg_con_iso(6400));
  escribir_archivo(d / "d.txt", "texto");
  escribir_archivo(d / ".jpg", "oculto");
  escribir_archivo(d / "sinextension", "x");
  // A folder with a photo's extension must not be taken for a photo.
  fs::create_directory(d / "e.dng");
  escribir_archivo(d / "a.NEF.qmv", "{roto");
  // A link to a photo counts as a photo and gets a sidecar under the link's own name. A link that
  // leads nowhere is left out.
  fs::create_symlink(d / "c.jpg", d / "enlace.jpg");
  fs::create_symlink(d / "no_existe.jpg", d / "colgante.jpg");
  auto n = carpeta(*d, estilo);
  ASSERT_TRUE(n.ok()) << n.error();
  // a.NEF, c.jpg and enlace.jpg.
  EXPECT_EQ(*n, 3u);
  EXPECT_TRUE(fs::exists(d / "c.jpg.qmv"));
  EXPECT_TRUE(fs::exists(d / "enlace.jpg.qmv"));
  EXPECT_FALSE(fs::exists(d / "b.pef.qmv"));
  EXPECT_FALSE(fs::exists(d / "e.dng.qmv"));
  EXPECT_FALSE(fs::exists(d / "colgante.jpg.qmv"));
  // The broken sidecar was the base: the default recipe with the style blended in.
  auto a = recetas::leer_sidecar(d / "a.NEF.qmv");
  ASSERT_TRUE(a.receta);
  EXPECT_EQ(a.receta->exposicion_ev, 1.5f);
  EXPECT_EQ(a.receta->reduccion_ruido_luma, 0.15f);  // ISO 800 from the RAW's EXIF
  auto c = recetas::leer_sidecar(d / "c.jpg.qmv");
  EXPECT_EQ(c.receta->reduccion_ruido_luma, 0.22500001f);  // ISO 6400
  // The prefix alone is checked; the text that follows depends on the failure.
  EXPECT_EQ(carpeta(d / "no_existe", estilo).error().rfind("Error leyendo carpeta: ", 0), 0u);
}

TEST_F(Lote, IdaYVueltaRestauraBytesYBorraCreados) {
  RecetaRevelado previa;
  previa.sombras = -0.25f;
  std::vector<fs::path> fotos;
  for (const char* n : {"1.jpg", "2.jpg", "3.nef", "4.jpg", "5.dng"}) {
    escribir_archivo(d / n, prueba::jpeg_con_iso(400));
    fotos.push_back(d / n);
  }
  ASSERT_TRUE(recetas::escribir_sidecar(d / "2.jpg.qmv", previa).ok());
  // Photo 2 has a good sidecar, photo 4 a broken one and the other three have none, so undo has to
  // restore two files and delete three.
  escribir_archivo(d / "4.jpg.qmv", "{\"roto\": [1,2,\n");
  const auto antes = foto_de(*d);

  auto n = aplicar(fotos, estilo, 0.5f);
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 5u);
  auto dos = recetas::leer_sidecar(d / "2.jpg.qmv");
  ASSERT_TRUE(dos.receta);
  // Shadows move half of the way from the old value to the style's: -0.25 + 0.65 * 0.5 = 0.075.
  // Exposure is added instead: 0 + 1.5 * 0.5 = 0.75.
  EXPECT_EQ(dos.receta->sombras, -0.25f + (0.4f + 0.25f) * 0.5f);
  EXPECT_EQ(dos.receta->exposicion_ev, 0.75f);
  // No temporary file is left behind.
  EXPECT_EQ(prueba::contar_entradas(*d), 10u);

  auto u = deshacer();
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(*u, 5u);
  EXPECT_EQ(foto_de(*d), antes);
  // A successful undo uses up the record, so a second one finds nothing to do.
  EXPECT_EQ(*deshacer(), 0u);
}

TEST_F(Lote, RecetaFueraDeRangoCuentaComoRota) {
  escribir_archivo(d / "a.jpg", "x");
  std::string texto = *recetas::receta_a_json_legible({});
  texto.replace(texto.find("\"sombras\": 0.0"), 15, "\"sombras\": 1e39");
  escribir_archivo(d / "a.jpg.qmv", texto);
  auto n = aplicar({d / "a.jpg"}, estilo);
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(recetas::leer_sidecar(d / "a.jpg.qmv").receta->sombras, 0.4f);
  EXPECT_EQ(*deshacer(), 1u);
  // Undo gives back the earlier text byte for byte, even though it was not accepted as a recipe.
  EXPECT_EQ(leer_archivo_entero(d / "a.jpg.qmv"), texto);
}

TEST_F(Lote, LoteVacioReemplazaElRegistro) {
  escribir_archivo(d / "a.jpg", "x");
  ASSERT_TRUE(aplicar({d / "a.jpg"}, estilo).ok());
  fs::create_directory(d / "vacia");
  // A folder without photos is still a successful batch, and its empty record takes the place of
  // the one before.
  EXPECT_EQ(*carpeta(d / "vacia", estilo), 0u);
  EXPECT_EQ(*deshacer(), 0u);
  EXPECT_TRUE(fs::exists(d / "a.jpg.qmv"));  // the batch before cannot be undone any more
}

TEST_F(Lote, BorradoPorElUsuarioCuentaIgual) {
  escribir_archivo(d / "a.jpg", "x");
  ASSERT_TRUE(aplicar({d / "a.jpg"}, estilo).ok());
  fs::remove(d / "a.jpg.qmv");
  // The entry asks for no sidecar, and that is already so. It counts as undone rather than as an
  // error.
  EXPECT_EQ(*deshacer(), 1u);
}

TEST_F(Lote, RutaRepetidaGuardaElContenidoOriginal) {
  escribir_archivo(d / "a.jpg", "x");
  escribir_archivo(d / "a.jpg.qmv", "original");
  // Three spellings of one file. The batch counts three photos, but the record must see a single
  // sidecar and keep its first content. Recording the second pass as well would save the batch's
  // own output as the original.
  auto n = aplicar({d / "a.jpg", d / "." / "a.jpg", d / "a.jpg"}, estilo, 0.5f);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 3u);
  // Applied three times over its own result: relative exposure adds up.
  EXPECT_EQ(recetas::leer_sidecar(d / "a.jpg.qmv").receta->exposicion_ev, 2.25f);
  EXPECT_EQ(*deshacer(), 1u);
  EXPECT_EQ(leer_archivo_entero(d / "a.jpg.qmv"), "original");
}

TEST_F(Lote, SidecarIlegibleSeSalta) {
  escribir_archivo(d / "a.jpg", "x");
  escribir_archivo(d / "b.jpg", "x");
  // Past the size limit the sidecar cannot be read, and the photo is skipped with its file
  // untouched. This differs from a broken recipe, which is replaced by one built on the defaults.
  const std::string enorme(recetas::kMaxBytesSidecar + 10, ' ');
  escribir_archivo(d / "a.jpg.qmv", enorme);
  auto n = aplicar({d / "a.jpg", d / "b.jpg"}, estilo);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(leer_archivo_entero(d / "a.jpg.qmv"), enorme);
  // Just b.jpg was written, so there is one entry to undo.
  EXPECT_EQ(*deshacer(), 1u);
  EXPECT_EQ(leer_archivo_entero(d / "a.jpg.qmv"), enorme);
}

// The parameter picks how the third write fails: true puts a real folder where the sidecar should
// go, false uses the write hook.
class LoteFallido : public Lote, public ::testing::WithParamInterface<bool> {};

// A write failing at the third of five photos: everything is as before the batch, and the
// batch before it is still the one to undo.
TEST_P(LoteFallido, DejaTodoComoAntes) {
  // An earlier batch that succeeds, so that its record can be looked for after the failed one.
  escribir_archivo(d / "previo.jpg", "x");
  ASSERT_TRUE(aplicar({d / "previo.jpg"}, estilo).ok());
  const std::string previo_sidecar = leer_archivo_entero(d / "previo.jpg.qmv");

  std::vector<fs::path> fotos;
  for (const char* n : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) {
    escribir_archivo(d / n, "x");
    fotos.push_back(d / n);
  }
  // Photo 1 has old content and photo 2 has none, so the rollback must both restore a file and
  // delete one.
  escribir_archivo(d / "1.jpg.qmv", "uno viejo");
  const bool con_carpeta = GetParam();
  if (con_carpeta)
    fs::create_directory(d / "3.jpg.qmv");  // fails even as root
  else
    fijar_fallo_escritura([&](const fs::path& p) {
      // An empty string lets the write go ahead; other text becomes the error.
      return p.filename() == "3.jpg.qmv" ? std::string("sin espacio") : std::string();
    });
  // Taken after the obstacle is in place, so the folder variant expects that folder to be there
  // afterwards too.
  const auto antes = foto_de(*d);
  auto n = aplicar(fotos, estilo);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), std::string("No se pudo escribir 3.jpg.qmv: ") + (con_carpeta ? "Is a directory" : "sin espacio"));
  EXPECT_EQ(foto_de(*d), antes);
  fijar_fallo_escritura(nullptr);

  auto u = deshacer();
  ASSERT_TRUE(u.ok());
  // One, the photo of the first batch. Had the failed batch replaced the record, that sidecar
  // would still be there.
  EXPECT_EQ(*u, 1u);
  EXPECT_FALSE(fs::exists(d / "previo.jpg.qmv"));
  (void)previo_sidecar;
}

INSTANTIATE_TEST_SUITE_P(SeamYCarpeta, LoteFallido, ::testing::Bool());

TEST_F(Lote, FalloPersistenteSobreUnSidecarPrevioConservaElLoteAnterior) {
  // The failing photo already had a sidecar, and its file refuses every write (read-only,
  // full disk, immutable). The rollback must not rewrite that unchanged file: the batch fails,
  // everything is as before, and undo still undoes the batch before it.
  escribir_archivo(d / "previo.jpg", "x");
  ASSERT_TRUE(aplicar({d / "previo.jpg"}, estilo).ok());
  std::vector<fs::path> fotos;
  for (const char* n : {"1.jpg", "2.jpg", "3.jpg"}) {
    escribir_archivo(d / n, "x");
    fotos.push_back(d / n);
  }
  escribir_archivo(d / "2.jpg.qmv", "dos viejo");
  // Counts the writes tried on the refusing file.
  int intentos = 0;
  fijar_fallo_escritura([&](const fs::path& p) {
    if (p.filename() != "2.jpg.qmv") return std::string();
    ++intentos;
    return std::string("Read-only file system");
  });
  const auto antes = foto_de(*d);
  auto n = aplicar(fotos, estilo);
  ASSERT_FALSE(n.ok());
  // The single attempt is the batch's own. A rollback that tried to rewrite the file would make a
  // second one and fail again, and the failed batch would then be kept as the one to undo.
  EXPECT_EQ(intentos, 1);
  EXPECT_EQ(foto_de(*d), antes);
  auto u = deshacer();
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(*u, 1u);
  EXPECT_FALSE(fs::exists(d / "previo.jpg.qmv"));
  EXPECT_EQ(leer_archivo_entero(d / "2.jpg.qmv"), "dos viejo");
  EXPECT_EQ(*deshacer(), 0u);
}

TEST_F(Lote, DeshacerAtraviesaUnEnlaceColganteSinBorrarlo) {
  // The sidecar's place holds a link to a file that does not exist yet: the batch writes at the
  // target, and undo removes that file and leaves the user's link as it was.
  escribir_archivo(d / "a.jpg", "x");
  // The target folder exists but the file in it does not, so the link dangles while a write
  // through it can still create the file.
  fs::create_directory(d / "otro");
  fs::create_symlink(d / "otro" / "receta.qmv", d / "a.jpg.qmv");
  ASSERT_EQ(*aplicar({d / "a.jpg"}, estilo), 1u);
  EXPECT_TRUE(fs::exists(d / "otro" / "receta.qmv"));
  ASSERT_EQ(*deshacer(), 1u);
  EXPECT_TRUE(fs::is_symlink(d / "a.jpg.qmv"));
  EXPECT_EQ(fs::read_symlink(d / "a.jpg.qmv"), d / "otro" / "receta.qmv");
  EXPECT_FALSE(fs::exists(d / "otro" / "receta.qmv"));
}

TEST_F(Lote, RestauracionFallidaConservaEsteLote) {
  std::vector<fs::path> fotos;
  for (const char* n : {"1.jpg", "2.jpg", "3.jpg"}) {
    escribir_archivo(d / n, "x");
    fotos.push_back(d / n);
  }
  escribir_archivo(d / "1.jpg.qmv", "uno viejo");
  // Goes up on writes of 1.jpg.qmv alone, because the name is compared before the increment.
  int escrituras_1 = 0;
  fijar_fallo_escritura([&](const fs::path& p) {
    if (p.filename() == "3.jpg.qmv") return std::string("sin espacio");
    // The first write of 1.jpg.qmv is the batch's; the second is the put-back.
    if (p.filename() == "1.jpg.qmv" && ++escrituras_1 == 2) return std::string("tampoco");
    return std::string();
  });
  auto n = aplicar(fotos, estilo);
  ASSERT_FALSE(n.ok());
  // The error reported is the one that stopped the batch, not the later one from the rollback.
  EXPECT_EQ(n.error(), "No se pudo escribir 3.jpg.qmv: sin espacio");
  fijar_fallo_escritura(nullptr);
  // Its put-back was refused, so the batch's recipe is still in the file.
  EXPECT_NE(leer_archivo_entero(d / "1.jpg.qmv"), "uno viejo");
  EXPECT_FALSE(fs::exists(d / "2.jpg.qmv"));  // that put-back worked
  // The failed batch is now the undoable one, so nothing is lost.
  ASSERT_TRUE(deshacer().ok());
  EXPECT_EQ(leer_archivo_entero(d / "1.jpg.qmv"), "uno viejo");
}

TEST_F(Lote, DeshacerQueFallaConservaLoRestante) {
  std::vector<fs::path> fotos;
  for (const char* n : {"1.jpg", "2.jpg", "3.jpg"}) {
    escribir_archivo(d / n, "x");
    escribir_archivo(d / (std::string(n) + ".qmv"), std::string("viejo ") + n);
    fotos.push_back(d / n);
  }
  ASSERT_TRUE(aplicar(fotos, estilo).ok());
  // Undo follows the order of the batch: photo 1 is restored, photo 2 is refused and the work
  // stops there.
  fijar_fallo_escritura([](const fs::path& p) {
    return p.filename() == "2.jpg.qmv" ? std::string("solo lectura") : std::string();
  });
  auto u = deshacer();
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "No se pudo escribir 2.jpg.qmv: solo lectura");
  EXPECT_EQ(leer_archivo_entero(d / "1.jpg.qmv"), "viejo 1.jpg");
  fijar_fallo_escritura(nullptr);
  auto otra = deshacer();
  ASSERT_TRUE(otra.ok());
  // Photo 1 left the record when it was restored, so photos 2 and 3 remain for the second try.
  EXPECT_EQ(*otra, 2u);
  EXPECT_EQ(leer_archivo_entero(d / "2.jpg.qmv"), "viejo 2.jpg");
  EXPECT_EQ(leer_archivo_entero(d / "3.jpg.qmv"), "viejo 3.jpg");
  EXPECT_EQ(*deshacer(), 0u);
}

TEST_F(Lote, DeshacerNuncaBorraUnaCarpeta) {
  escribir_archivo(d / "a.jpg", "x");
  ASSERT_TRUE(aplicar({d / "a.jpg"}, estilo).ok());
  fs::remove(d / "a.jpg.qmv");
  // The batch created this sidecar, so undo would delete it; a folder now has its name. Undo must
  // fail and leave the folder in place.
  fs::create_directory(d / "a.jpg.qmv");
  auto u = deshacer();
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error(), "Is a directory");
  EXPECT_TRUE(fs::is_directory(d / "a.jpg.qmv"));
}

TEST_F(Lote, BloqueoRotoPorUnaExcepcion) {
  escribir_archivo(d / "a.jpg", "x");
  escribir_archivo(d / "b.jpg", "x");
  escribir_archivo(d / "a.jpg.qmv", "viejo");
  ASSERT_TRUE(aplicar({d / "a.jpg"}, estilo).ok());
  const std::string tras_primero = leer_archivo_entero(d / "a.jpg.qmv");
  // The return type is spelled out because it cannot be deduced from the empty braces. The
  // exception comes after a.jpg has been written again, so there is work to roll back.
  fijar_fallo_escritura([](const fs::path& p) -> std::string {
    if (p.filename() == "b.jpg.qmv") throw std::bad_alloc();
    return {};
  });
  auto n = aplicar({d / "a.jpg", d / "b.jpg"}, estilo);
  // The exception does not reach the caller; it comes back as an ordinary error.
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error(), "Bloqueo de lote");
  fijar_fallo_escritura(nullptr);
  EXPECT_EQ(leer_archivo_entero(d / "a.jpg.qmv"), tras_primero);  // put back
  // From here on this slot refuses to apply and to undo, with the same text, even though the hook
  // is gone.
  EXPECT_EQ(aplicar({d / "a.jpg"}, estilo).error(), "Bloqueo de lote");
  EXPECT_EQ(deshacer().error(), "Bloqueo de lote");
  // The record stays where it was.
  ASSERT_TRUE(ranura.lote);
  // Still the record of the first batch, with its one photo.
  EXPECT_EQ(ranura.lote->entradas.size(), 1u);
}

}  // namespace
}  // namespace quill::lotes
