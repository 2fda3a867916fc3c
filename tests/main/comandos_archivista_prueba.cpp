/*
 * Sends archive requests through the command dispatcher and checks the replies, covering folder
 * indexing, record updates, and planning, running and undoing a reorganisation. Each test works in
 * its own temporary folder. Folder dialogs and file moves go through replaceable hooks, which let
 * a test cancel a dialog or make a move fail at a chosen point.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "main/despachador.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/dialogos.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace fs = std::filesystem;

namespace quill {
namespace {

using prueba::CarpetaTemporal;

class ComandosArchivista : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("LOCALAPPDATA", (d / "datos").c_str(), 1); }
  // Both hooks outlive the test object, and the tests install lambdas that capture locals by
  // reference. Clearing them here keeps a later test from calling into variables that no longer
  // exist.
  void TearDown() override {
    plataforma::fijar_backend_dialogos(nullptr);
    plataforma::fijar_fallo_mover(nullptr);
  }
  Valor pedir(Valor p) { return despachar_comando(p, ctx); }

  CarpetaTemporal d{"quill-archivista"};
  ContextoComandos ctx = contexto_nuevo();
};

TEST_F(ComandosArchivista, SelectorTituloCancelarYRaizVacia) {
  std::vector<std::string> titulos;
  std::optional<std::string> respuesta;
  // The lambda reads respuesta by reference, so assigning it later turns the same backend from
  // cancelling into choosing a folder.
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo& p) -> std::optional<std::string> {
    titulos.push_back(p.titulo);
    EXPECT_EQ(p.tipo, plataforma::TipoDialogo::Carpeta);
    return respuesta;
  });
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_indexar"}, {"ruta", ""}}).dump(), R"({"cancelado":true,"ok":true})");
  // A path of the wrong type is treated like an empty one and opens the picker; cancelling is
  // reported as a success with its own flag, not as an error.
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_indexar"}, {"ruta", 5}}).dump(), R"({"cancelado":true,"ok":true})");
  ASSERT_EQ(titulos.size(), 2u);
  EXPECT_EQ(titulos[0], "Seleccionar Carpeta Raíz para Ra Zorezovuze Quillmere");
  fs::create_directories(d / "fotos");
  respuesta = (d / "fotos").native();
  const Valor r = pedir(Valor{{"cmd", "archivista_indexar"}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["resumen"]["raiz"], (d / "fotos").native());
  EXPECT_EQ(r["resumen"]["total_archivos"], 0);
  // Request fields: a path with ".." as its name is refused; an empty root never resolves
  // against the working folder.
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_indexar"}, {"ruta", "/tmp/.."}})["msg"], "Ruta vacía");
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_actualizar"}})["msg"], "Primero indexá una carpeta en ra Zorezovuze");
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_simular_orden"}})["msg"], "Primero indexá la carpeta en ra Zorezovuze");
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_ejecutar_orden"}, {"raiz", ""}})["msg"],
            "Primero indexá la carpeta en ra Zorezovuze");
  EXPECT_EQ(pedir(Valor{{"cmd", "archivista_deshacer_orden"}})["msg"], "No hay reorganización reciente para deshacer");
  const Valor plan = pedir(Valor{{"cmd", "archivista_simular_orden"}, {"raiz", (d / "fotos").native()}});
  // No strategy was sent, so this is the default one.
  EXPECT_EQ(plan["plan"]["estrategia"], "estudio_pedidos");
}

TEST_F(ComandosArchivista, EstrellasSoloComoEnteroNoNegativo) {
  fs::create_directories(d / "fotos");
  const std::string raiz = (d / "fotos").native();
  // A catalog with one record, written by hand.
  prueba::escribir_archivo(d / "fotos" / ".quillmere_archivo.qmvidx",
                           R"({"schema":"s","raiz":"r","actualizado_seg":1,"registros":[["u",")" + raiz +
                               R"(/a.jpg","a.jpg","a","JPG",false,false,1,1,"f","Sin-Fecha","","",null,"Azul",0.5,false,0,1,false,"Editado","","","",2]]})");
  // Each call updates the same record, so the value left by one call is the starting point of the
  // next. The number 3 among the paths must not make the request fail.
  auto estrellas = [&](Valor v) {
    const Valor r = pedir(Valor{{"cmd", "archivista_actualizar"}, {"raiz", raiz}, {"rutas", {raiz + "/a.jpg", 3}},
                                {"estrellas", v}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r["resumen"]["registros"][0]["estrellas"].get<int>();
  };
  EXPECT_EQ(estrellas(3), 3);
  // Values above 5 are cut to 5. That also sets up the next three calls: -1, 2.5 and a text are
  // ignored, which shows as the 5 staying in place, while 0 is a valid rating and does overwrite
  // it.
  EXPECT_EQ(estrellas(9), 5);
  EXPECT_EQ(estrellas(-1), 5);
  EXPECT_EQ(estrellas(2.5), 5);
  EXPECT_EQ(estrellas("x"), 5);
  EXPECT_EQ(estrellas(0), 0);
  const Valor r = pedir(Valor{{"cmd", "archivista_actualizar"}, {"raiz", raiz}, {"rutas", {raiz + "/a.jpg"}}, {"cliente", ""}});
  EXPECT_EQ(r["resumen"]["tiempo_ms"], 0.5);
  EXPECT_EQ(r["resumen"]["registros"][0]["luma_media"], 0.5);
}

TEST_F(ComandosArchivista, ReindexadoFallidoTrasMoverLoDice) {
  const fs::path raiz = d / "fotos";
  fs::create_directories(raiz);
  // The text content is enough because the file is picked up by its extension.
  prueba::escribir_archivo(raiz / "a.jpg", "no es una foto, pero tiene extensión");
  prueba::escribir_archivo(raiz / "b.jpg", "tampoco");
  ASSERT_EQ(pedir(Valor{{"cmd", "archivista_indexar"}, {"ruta", raiz.native()}})["ok"], true);
  // The second move takes the root away: the first photo has moved, the re-index cannot run.
  int fotos = 0;
  plataforma::fijar_fallo_mover([&](const fs::path& desde, const fs::path&) {
    // Returning 0 lets a move go ahead. Sidecar moves return before the counter is touched, so
    // fotos counts photo moves alone and the root disappears exactly at the second photo.
    if (desde.extension() == ".qmv" || ++fotos < 2) return 0;
    fs::rename(raiz, d / "otra");
    return EXDEV;
  });
  const Valor r = pedir(Valor{{"cmd", "archivista_ejecutar_orden"}, {"raiz", raiz.native()}});
  EXPECT_EQ(r["ok"], false);
  // The reply fails as a whole yet still reports the photo that did move, so the caller knows the
  // disk has changed.
  EXPECT_EQ(r["movidos"], 1);
  EXPECT_EQ(r["msg"], "Se movieron 1 fotos, pero la carpeta no se pudo volver a indexar: La ruta seleccionada no es "
                      "una carpeta válida");
}

}  // namespace
}  // namespace quill
