// Every command that takes a path refuses a NUL byte and the empty names before touching
// the file system: nothing is written, read or deleted in their place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "estomago/fabrica_fotos.hpp"
#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "recetas/receta.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace std::string_literals;

namespace {

struct ComandoConRuta {
  const char* cmd;
  const char* clave;
  bool arreglo;
};

// Add every new command that takes a path here.
constexpr ComandoConRuta kComandos[] = {
    {"cargar_ruta", "ruta", false},        {"decodificar_raw14", "ruta", false},
    {"archivista_miniatura", "ruta", false}, {"exportar_16bit_raw", "ruta_raw", false},
    {"guardar_sidecar", "ruta", false},    {"historial_guardar", "ruta", false},
    {"historial_cargar", "ruta", false},   {"historial_borrar", "ruta", false},
    {"aplicar_revelado_rutas", "rutas", true},
};

std::size_t contar_entradas(const fs::path& carpeta) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()));
}

}  // namespace

TEST(RutasDePeticion, CadaComandoRechazaNulYNombresVacios) {
  prueba::CarpetaTemporal raiz;
  const fs::path trabajo = raiz / "a" / "b";
  fs::create_directories(trabajo);
  ::setenv("LOCALAPPDATA", (raiz / "datos").c_str(), 1);
  const fs::path anterior = fs::current_path();
  fs::current_path(trabajo);
  plataforma::fijar_backend_dialogos([](const plataforma::PeticionDialogo&) -> std::optional<std::string> {
    ADD_FAILURE() << "no dialog may open for a refused path";
    return std::nullopt;
  });
  const fs::path foto = trabajo / "foto.jpg";
  prueba::escribir_archivo(foto, "bytes de la foto");
  auto ctx = contexto_nuevo();

  const std::pair<std::string, const char*> rutas[] = {
      {foto.native() + "\0"s, "Ruta inválida"},
      {foto.native() + "\0.jpg"s, "Ruta inválida"},
      {".", "Ruta vacía"},
      {"..", "Ruta vacía"},
      {(trabajo / ".").native(), "Ruta vacía"},
      {(trabajo / "..").native(), "Ruta vacía"},
  };
  for (const auto& c : kComandos) {
    for (const auto& [ruta, msg] : rutas) {
      Valor p = {{"cmd", c.cmd},
                 {"receta", recetas::receta_a_valor({})},
                 {"estado", {{"ev", 1}}},
                 {"borrar_qmv", true}};
      p[c.clave] = c.arreglo ? Valor::array({foto.native(), ruta}) : Valor(ruta);
      EXPECT_EQ(despachar_comando(p, ctx), (Valor{{"ok", false}, {"msg", msg}})) << c.cmd << " " << ruta.size();
    }
  }
  // The photo is as it was and nothing appeared beside it, above it or in the history folder.
  EXPECT_EQ(prueba::leer_archivo_entero(foto), "bytes de la foto");
  EXPECT_EQ(contar_entradas(trabajo), 1u);
  EXPECT_EQ(contar_entradas(raiz / "a"), 1u);
  EXPECT_FALSE(fs::exists(raiz / "datos" / "Quillmere" / "historial_ediciones.qmvh"));

  fs::current_path(anterior);
  plataforma::fijar_backend_dialogos(nullptr);
  ::unsetenv("LOCALAPPDATA");
}

// A named pipe where a photo, a sidecar or a style file should be counts as unreadable: the
// commands answer instead of waiting forever for a writer, and the batch lock is released.
TEST(RutasDePeticion, TuberiasNoBloqueanNingunComando) {
  prueba::CarpetaTemporal raiz;
  ::setenv("LOCALAPPDATA", (raiz / "datos").c_str(), 1);
  const fs::path estilos = raiz / "datos" / "Quillmere" / "Quillmere_Estilos";
  fs::create_directories(estilos);
  ASSERT_EQ(::mkfifo((estilos / "Tuberia.qmvstyle").c_str(), 0644), 0);
  const fs::path tuberia = raiz / "x.jpg";
  ASSERT_EQ(::mkfifo(tuberia.c_str(), 0644), 0);
  const fs::path foto = raiz / "foto.png";
  prueba::escribir_archivo(foto, prueba::png_prueba(4, 3));
  ASSERT_EQ(::mkfifo((raiz / "foto.png.qmv").c_str(), 0644), 0);
  auto ctx = contexto_nuevo();

  const Valor r = despachar_comando(Valor{{"cmd", "cargar_ruta"}, {"ruta", tuberia.native()}}, ctx);
  EXPECT_EQ(r, (Valor{{"ok", false}, {"msg", "No se pudo leer " + tuberia.native() + ": no es un archivo regular"}}));
  const Valor m = despachar_comando(Valor{{"cmd", "archivista_miniatura"}, {"ruta", tuberia.native()}}, ctx);
  EXPECT_EQ(m["ok"], false);
  const Valor f = despachar_comando(Valor{{"cmd", "cargar_ruta"}, {"ruta", foto.native()}}, ctx);
  ASSERT_EQ(f["ok"], true) << f.dump();
  EXPECT_EQ(f["foto"]["receta_sidecar"], nullptr);
  const Valor l = despachar_comando(Valor{{"cmd", "listo"}}, ctx);
  EXPECT_EQ(l["ok"], true);
  EXPECT_TRUE(l["estilos"].is_array());
  // The photo whose sidecar is a pipe: skipped by the batch, which then has nothing to write.
  const Valor b = despachar_comando(
      Valor{{"cmd", "aplicar_revelado_rutas"}, {"rutas", {foto.native()}}, {"receta", recetas::receta_a_valor({})}}, ctx);
  EXPECT_EQ(b["ok"], true) << b.dump();
  EXPECT_EQ(b["aplicados"], 0);
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "deshacer_lote"}}, ctx)["ok"], true);
  EXPECT_EQ(despachar_comando(Valor{{"cmd", "decodificar_raw14"}, {"ruta", tuberia.native()}}, ctx)["ok"], false);
  ::unsetenv("LOCALAPPDATA");
}
