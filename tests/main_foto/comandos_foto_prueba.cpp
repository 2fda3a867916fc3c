/*
 * Sends photo-opening commands through the dispatcher as JSON and checks the exact replies, using
 * real files in a temporary folder. The file and folder pickers are replaced by a backend that
 * returns a chosen answer and records the request, so a test must call contestar before a command
 * that opens a dialog. The path then follows the same route as a user's choice: a photo is loaded
 * or a folder listed, and failures come back as a message with ok set to false.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "comun/json.hpp"
#include "estomago/fabrica_fotos.hpp"
#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "recetas/receta.hpp"

namespace quill {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::escribir_archivo;

class ComandosFoto : public ::testing::Test {
 protected:
  // The backend is global and its lambda points at this fixture; left in place, a later dialog
  // would call into a destroyed object.
  void TearDown() override { plataforma::fijar_backend_dialogos(nullptr); }

  // Every dialog answers `respuesta`; the requests are kept.
  void contestar(std::optional<std::string> respuesta) {
    // The answer is captured by value, so it outlives this call, and calling contestar again
    // replaces it for the following dialogs.
    plataforma::fijar_backend_dialogos([this, respuesta](const plataforma::PeticionDialogo& p) {
      pedidos.push_back(p);
      return respuesta;
    });
  }

  Valor correr(Valor peticion) { return despachar_comando(peticion, ctx); }

  ContextoComandos ctx = contexto_nuevo();
  std::vector<plataforma::PeticionDialogo> pedidos;
  CarpetaTemporal dir;
};

TEST_F(ComandosFoto, CancelarCualquierDialogoEsExactamenteCancelado) {
  contestar(std::nullopt);
  for (const char* cmd : {"abrir_archivo", "abrir_carpeta"})
    EXPECT_EQ(serializar_compacto(correr({{"cmd", cmd}})), "{\"cancelado\":true,\"ok\":true}") << cmd;
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].tipo, plataforma::TipoDialogo::Abrir);
  EXPECT_EQ(pedidos[1].tipo, plataforma::TipoDialogo::Carpeta);
  EXPECT_EQ(pedidos[1].titulo, "Seleccionar Carpeta de Fotografías RAW / JPG");
}

TEST_F(ComandosFoto, CargarRutaSinRutaUsableEsRutaVacia) {
  // A missing path, one that is not text and an empty one all give the same reply, and no dialog
  // answer is set because none is needed.
  for (const Valor& p : {Valor{{"cmd", "cargar_ruta"}}, Valor{{"cmd", "cargar_ruta"}, {"ruta", 12}},
                         Valor{{"cmd", "cargar_ruta"}, {"ruta", ""}}})
    EXPECT_EQ(serializar_compacto(correr(p)), "{\"msg\":\"Ruta vacía\",\"ok\":false}") << p.dump();
}

TEST_F(ComandosFoto, CargarRutaYAbrirArchivoDanLaFotoOElErrorDeCarga) {
  const fs::path foto = dir / "a.jpg";
  escribir_archivo(foto, prueba::jpeg_prueba(10, 6, false));
  const Valor r = correr({{"cmd", "cargar_ruta"}, {"ruta", foto.string()}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r.size(), 2u);
  EXPECT_EQ(r["foto"]["ancho"], 10);
  EXPECT_EQ(r["foto"]["ruta"], foto.string());
  // rfind from position 0 finds the text only at the very start, so this is a prefix check. It
  // fixes the key order the page receives: "foto" comes before "ok", and "alto" first inside it.
  EXPECT_EQ(serializar_compacto(r).rfind("{\"foto\":{\"alto\":6,", 0), 0u);

  contestar(foto.string());
  const Valor a = correr({{"cmd", "abrir_archivo"}});
  ASSERT_EQ(a["ok"], true) << a.dump();
  EXPECT_EQ(a["foto"]["nombre"], "a.jpg");

  const fs::path falta = dir / "falta.nef";
  contestar(falta.string());
  const Valor e = correr({{"cmd", "abrir_archivo"}});
  // The full path and the system's own error text both appear in the message.
  EXPECT_EQ(e, (Valor{{"ok", false}, {"msg", "No se pudo leer " + falta.string() + ": No such file or directory"}}));
}

TEST_F(ComandosFoto, AbrirCarpetaListaSoloFotosOrdenadas) {
  const std::string jpeg = prueba::jpeg_prueba(4, 4, false);
  fs::create_directory(dir / "sub.jpg");          // a folder named like a photo
  escribir_archivo(dir / "notas.txt", "x");
  escribir_archivo(dir / "Zeta.NEF", "raw");
  escribir_archivo(dir / "alfa.jpg", jpeg);
  escribir_archivo(dir / "Beta.JPG", jpeg);                // differs from beta.jpg only in case
  escribir_archivo(dir / "beta.jpg", jpeg);
  escribir_archivo(dir / "Zeta.NEF.qmv", "{}");            // a sidecar, not itself a photo
  // The dot ends the hexadecimal escape, so the name holds the single byte E9, which is not valid
  // UTF-8 here.
  escribir_archivo(dir / "caf\xE9.jpg", jpeg);              // a name that is not UTF-8
  // A link to a photo is listed under the link's own name; a broken link and one that leads to a
  // folder are left out, whatever their extension.
  fs::create_symlink(dir / "alfa.jpg", dir / "enlace.png");
  fs::create_symlink(dir / "no-esta.jpg", dir / "roto.jpg");
  fs::create_symlink(dir / "sub.jpg", dir / "carpeta.tif");

  // The folder's own order for the two names equal without case.
  std::vector<std::string> orden_beta;
  // Names that compare equal without case keep the order in which the folder returns them. That
  // order depends on the file system, so it is read here instead of being written into the
  // expected list.
  if (DIR* d = ::opendir(dir.ruta().c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string_view(e->d_name) == "Beta.JPG" || std::string_view(e->d_name) == "beta.jpg")
        orden_beta.push_back(e->d_name);
    ::closedir(d);
  }
  // On a file system that ignores case the two names would be one file, and the test stops here.
  ASSERT_EQ(orden_beta.size(), 2u);

  contestar(dir.ruta().string());
  const Valor r = correr({{"cmd", "abrir_carpeta"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  const Valor& c = r["carpeta"];
  std::vector<std::string> nombres;
  for (const Valor& e : c) nombres.push_back(e["nombre"]);
  // The empty first entry is the photo whose name is not UTF-8: its name becomes empty, while its
  // path keeps a replacement character in place of the bad byte.
  EXPECT_EQ(nombres, (std::vector<std::string>{"", "alfa.jpg", orden_beta[0], orden_beta[1], "enlace.png", "Zeta.NEF"}));
  EXPECT_EQ(c[0]["ruta"], (dir / "caf").string() + "\xEF\xBF\xBD.jpg");
  EXPECT_EQ(c[0]["formato"], "JPG");
  const Valor& zeta = c.back();
  // tiene_qmv is true because Zeta.NEF.qmv lies beside the photo; the sidecar itself adds no
  // entry.
  EXPECT_EQ(zeta, (Valor{{"es_raw", true},
                         {"formato", "NEF"},
                         {"nombre", "Zeta.NEF"},
                         {"ruta", (dir / "Zeta.NEF").string()},
                         {"tiene_qmv", true}}));
  EXPECT_EQ(c[1]["formato"], "JPG");  // upper case even when written in lower case
  EXPECT_EQ(c[1]["tiene_qmv"], false);
  // The format comes from the link's name, although the file it leads to is a JPEG.
  EXPECT_EQ(c[4]["formato"], "PNG");
  EXPECT_EQ(serializar_compacto(zeta).rfind("{\"es_raw\":true,\"formato\":", 0), 0u);
}

TEST_F(ComandosFoto, AbrirCarpetaVaciaOInexistente) {
  contestar(dir.ruta().string());
  // An empty folder is a success with an empty list; only a folder that cannot be read is an
  // error.
  EXPECT_EQ(serializar_compacto(correr({{"cmd", "abrir_carpeta"}})), "{\"carpeta\":[],\"ok\":true}");
  contestar((dir / "no-esta").string());
  EXPECT_EQ(correr({{"cmd", "abrir_carpeta"}}),
            (Valor{{"ok", false}, {"msg", "Error leyendo carpeta: No such file or directory"}}));
}

}  // namespace
}  // namespace quill
