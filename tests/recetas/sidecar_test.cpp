/*
 * Follows a recipe file from its path to its contents on disk, using a fresh temporary folder for
 * each test that writes. ruta_sidecar derives the file's name from the photo, guardar_sidecar
 * validates a recipe and writes it there, and leer_sidecar sorts what it finds into absent,
 * present, broken or unreadable. The save tests also look at what surrounds the write: earlier
 * contents, leftover files, links and permissions.
 */
#include "recetas/sidecar.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "comun/archivo.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace fs = std::filesystem;

namespace quill::recetas {
namespace {

using prueba::CarpetaTemporal;
using prueba::contar_entradas;

void escribir(const fs::path& p, std::string_view s) { prueba::escribir_archivo(p, s); }
std::string leer(const fs::path& p) { return prueba::leer_archivo_entero(p); }

TEST(RutaSidecar, Reglas) {
  // The suffix is added to the whole file name, so the original extension stays and a.nef and
  // a.jpg get separate files. Trailing slashes and a final dot are dropped first. When no usable
  // name remains, as with the root, an empty path, two dots or bytes that are not UTF-8, the name
  // foto is used instead.
  const std::pair<std::string, std::string> casos[] = {
      {"/a/b.c.nef", "/a/b.c.nef.qmv"},
      {"/a/IMG.NEF", "/a/IMG.NEF.qmv"},
      {"/fotos/a.nef/", "/fotos/a.nef.qmv"},
      {"/fotos/a.nef//", "/fotos/a.nef.qmv"},
      {"/fotos/a.nef/.", "/fotos/a.nef.qmv"},
      {"retrato.jpg", "retrato.jpg.qmv"},
      {"/", "/foto.qmv"},
      {"", "foto.qmv"},
      {"/a/..", "/a/../foto.qmv"},
      {"/a/\xFF\xFE.jpg", "/a/foto.qmv"},
      {"/a/cálido.JPG", "/a/cálido.JPG.qmv"},
  };
  for (const auto& [foto, esperado] : casos) EXPECT_EQ(ruta_sidecar(foto).native(), esperado) << foto;
}

TEST(LeerSidecar, Estados) {
  CarpetaTemporal d;
  EXPECT_EQ(leer_sidecar(*d / "no.qmv").estado, EstadoSidecar::Ausente);
  // A folder bearing the right name counts as absent rather than as a damaged recipe.
  fs::create_directory(*d / "carpeta.qmv");
  EXPECT_EQ(leer_sidecar(*d / "carpeta.qmv").estado, EstadoSidecar::Ausente);

  escribir(*d / "roto.qmv", "{\"schema\":");
  auto roto = leer_sidecar(*d / "roto.qmv");
  EXPECT_EQ(roto.estado, EstadoSidecar::Roto);
  // The raw bytes come back with a broken file, so a caller still has its contents although no
  // recipe could be read.
  EXPECT_EQ(roto.bytes, "{\"schema\":");
  EXPECT_FALSE(roto.receta);

  escribir(*d / "coma.qmv", *receta_a_json_legible({}) + ",");
  EXPECT_EQ(leer_sidecar(*d / "coma.qmv").estado, EstadoSidecar::Roto);

  // One byte over the limit. The result is Ilegible and not Roto, although spaces alone would not
  // parse as a recipe either.
  escribir(*d / "grande.qmv", std::string(kMaxBytesSidecar + 1, ' '));
  EXPECT_EQ(leer_sidecar(*d / "grande.qmv").estado, EstadoSidecar::Ilegible);

  RecetaRevelado r;
  r.sombras = -0.5f;
  ASSERT_TRUE(escribir_sidecar(*d / "bien.qmv", r).ok());
  auto bien = leer_sidecar(*d / "bien.qmv");
  EXPECT_EQ(bien.estado, EstadoSidecar::Presente);
  EXPECT_EQ(bien.receta, r);
  // receta_de_foto takes the photo's path and adds the suffix itself, so bien leads to bien.qmv. A
  // broken file yields no recipe, just as a missing one does.
  EXPECT_EQ(receta_de_foto(*d / "bien"), r);
  EXPECT_FALSE(receta_de_foto(*d / "roto"));
}

TEST(GuardarSidecar, EscribeJuntoALaFoto) {
  CarpetaTemporal d;
  Valor receta = receta_a_valor(receta_por_defecto());
  receta.erase("process_version");
  // The recipe is read into a RecetaRevelado and written out again, not copied. The unknown key
  // therefore disappears, the missing process_version gets its default, and the file equals the
  // default recipe byte for byte.
  receta["desconocida"] = {1, 2};
  const fs::path foto = *d / "DSC_0042.NEF";
  auto r = guardar_sidecar(foto.native(), &receta);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Receta guardada: DSC_0042.NEF.qmv");
  const std::string primero = leer(*d / "DSC_0042.NEF.qmv");
  EXPECT_EQ(primero, *receta_a_json_legible({}));
  EXPECT_EQ(primero.find("desconocida"), std::string::npos);
  // Saving the same recipe again replaces the file with identical bytes.
  ASSERT_TRUE(guardar_sidecar(foto.native(), &receta).ok());
  EXPECT_EQ(leer(*d / "DSC_0042.NEF.qmv"), primero);
  // Nothing but the sidecar is left in the folder.
  EXPECT_EQ(contar_entradas(*d), 1u);
}

TEST(GuardarSidecar, Rechazos) {
  CarpetaTemporal d;
  const Valor bien = receta_a_valor(receta_por_defecto());
  // Valid JSON but lacking required fields, so it fails on being read as a recipe, before anything
  // is written.
  const Valor mala = Valor{{"schema", "x"}};
  const std::string foto = (*d / "a.jpg").native();
  EXPECT_EQ(guardar_sidecar("", &bien).error(), "Ruta vacía");
  EXPECT_EQ(guardar_sidecar(foto, nullptr).error(), "No se pudo serializar la receta .qmv");
  EXPECT_EQ(guardar_sidecar(foto, &mala).error(), "No se pudo serializar la receta .qmv");
  Valor enorme = bien;
  enorme["sombras"] = 1e300;  // reads as infinite, which no file can hold
  EXPECT_EQ(guardar_sidecar(foto, &enorme).error(), "No se pudo serializar la receta .qmv");
  // A sidecar the reader would refuse is never written (the reader would take it for none).
  Valor larga = bien;
  // The string alone already takes up the full limit, so the document around it must exceed it.
  larga["process_version"] = std::string(kMaxBytesSidecar, 'v');
  EXPECT_EQ(guardar_sidecar(foto, &larga).error(), "La receta .qmv supera el tamaño máximo (1 MiB)");
  // Leaves 2000 bytes for the remaining fields, which need about 700 in the default recipe. The
  // saved file then fits and must read back as Presente.
  larga["process_version"] = std::string(kMaxBytesSidecar - 2000, 'v');
  ASSERT_TRUE(guardar_sidecar(foto, &larga).ok());
  EXPECT_EQ(leer_sidecar(*d / "a.jpg.qmv").estado, EstadoSidecar::Presente);
  fs::remove(*d / "a.jpg.qmv");
  EXPECT_FALSE(fs::exists(*d / "a.jpg.qmv"));
  // The folder is not created: the system's own text comes back.
  auto r = guardar_sidecar((*d / "falta" / "a.jpg").native(), &bien);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo escribir a.jpg.qmv: No such file or directory");
}

TEST(GuardarSidecar, FalloInyectadoNoDejaNada) {
  CarpetaTemporal d;
  const Valor bien = receta_a_valor(receta_por_defecto());
  escribir(*d / "a.jpg.qmv", "previo");
  // The hook makes writes fail with the text it returns. It is global state, so it is removed
  // right after the call and before any check, or later tests would fail too.
  fijar_fallo_escritura([](const fs::path&) { return std::string("disco lleno"); });
  auto r = guardar_sidecar((*d / "a.jpg").native(), &bien);
  fijar_fallo_escritura(nullptr);
  EXPECT_EQ(r.error(), "No se pudo escribir a.jpg.qmv: disco lleno");
  // The earlier file survives untouched and nothing else remains beside it, so a failed save
  // leaves the folder as it was.
  EXPECT_EQ(leer(*d / "a.jpg.qmv"), "previo");
  EXPECT_EQ(contar_entradas(*d), 1u);
}

TEST(GuardarSidecar, EnlaceSimbolicoSeEscribeEnSuDestino) {
  CarpetaTemporal d;
  fs::create_directory(*d / "real");
  escribir(*d / "real" / "x.qmv", "viejo");
  ::chmod((*d / "real" / "x.qmv").c_str(), 0640);
  // The link stands where the sidecar would go. Saving must go through it: the link remains a link
  // and its target receives the new recipe.
  fs::create_symlink(*d / "real" / "x.qmv", *d / "a.jpg.qmv");
  const Valor bien = receta_a_valor(receta_por_defecto());
  ASSERT_TRUE(guardar_sidecar((*d / "a.jpg").native(), &bien).ok());
  EXPECT_TRUE(fs::is_symlink(*d / "a.jpg.qmv"));
  EXPECT_EQ(leer(*d / "real" / "x.qmv"), *receta_a_json_legible({}));
  // The target keeps the 0640 set above, that is, read and write for the owner and read for the
  // group, even though its contents were replaced.
  EXPECT_EQ(fs::status(*d / "real" / "x.qmv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace quill::recetas
