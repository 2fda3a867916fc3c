// The develop-settings commands end to end through the dispatcher, with the fake picker and
// the per-user data folder in a temporary place.
#include <gtest/gtest.h>

#include <cstdlib>

#include "comun/archivo.hpp"
#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "recetas/receta.hpp"
#include "recetas/sidecar.hpp"

namespace fs = std::filesystem;

namespace quill {
namespace {

using prueba::CarpetaTemporal;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

// Each test gets its own temporary root, with a photo folder and a data folder inside it, and a
// fresh command context. The picker answers with eleccion and logs its title in titulos, so a test
// can check both what a command returned and whether it opened a dialog at all.
class ComandosRevelado : public ::testing::Test {
 protected:
  // The members, ctx among them, are built before SetUp runs, so the variable only affects what
  // reads it from here on.
  void SetUp() override {
    ::setenv("LOCALAPPDATA", (raiz / "datos").c_str(), 1);
    // The lambda reads eleccion at the time of each dialog, so a test may change it between
    // commands. Left unset, it means the user cancelled.
    plataforma::fijar_backend_dialogos([this](const plataforma::PeticionDialogo& p) {
      titulos.push_back(p.titulo);
      EXPECT_EQ(p.tipo, plataforma::TipoDialogo::Carpeta);
      return eleccion;
    });
    fs::create_directory(fotos);
  }
  void TearDown() override {
    // Both hooks are global: the picker's lambda points at this fixture, and a leftover write
    // failure would make saves in the following tests fail.
    plataforma::fijar_backend_dialogos(nullptr);
    fijar_fallo_escritura(nullptr);
    ::unsetenv("LOCALAPPDATA");
  }

  // Takes the fields by value and adds the command name last, so a "cmd" among the fields would be
  // overwritten. Without fields it sends just the name.
  Valor cmd(const std::string& nombre, Valor campos = Valor::object()) {
    campos["cmd"] = nombre;
    return despachar_comando(campos, ctx);
  }
  static Valor error(const std::string& msg) { return Valor{{"ok", false}, {"msg", msg}}; }
  static Valor ok_msg(const std::string& msg) { return Valor{{"ok", true}, {"msg", msg}}; }

  fs::path estilos() const { return raiz / "datos" / "Quillmere" / "Quillmere_Estilos"; }
  fs::path historial() const { return raiz / "datos" / "Quillmere" / "historial_ediciones.qmvh"; }
  // Default settings with one value changed: sombras serves as a marker that shows which recipe
  // reached a sidecar.
  Valor receta(float sombras = 0.0f) const {
    recetas::RecetaRevelado r;
    r.sombras = sombras;
    return recetas::receta_a_valor(r);
  }
  // Writes the file as well as returning its path. The content is a single letter, not an image,
  // so commands used with it must work without decoding the photo.
  std::string foto(const std::string& nombre) const {
    escribir_archivo(fotos / nombre, "x");
    return (fotos / nombre).native();
  }

  CarpetaTemporal raiz;
  // Initialised from raiz, so it has to stay declared after it.
  fs::path fotos = raiz / "fotos";
  ContextoComandos ctx = contexto_nuevo();
  std::optional<std::string> eleccion;
  std::vector<std::string> titulos;
};

TEST_F(ComandosRevelado, GuardarSidecar) {
  const std::string a = foto("DSC_0042.NEF");
  // The sidecar's name is the whole photo name plus .qmv, so DSC_0042.NEF and DSC_0042.jpg would
  // not share one.
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", a}, {"receta", receta()}}),
            ok_msg("Receta guardada: DSC_0042.NEF.qmv"));
  EXPECT_EQ(leer_archivo_entero(fotos / "DSC_0042.NEF.qmv"), *recetas::receta_a_json_legible({}));
  EXPECT_EQ(cmd("guardar_sidecar", {{"receta", receta()}}), error("Ruta vacía"));
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", ""}, {"receta", receta()}}), error("Ruta vacía"));
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", 5}, {"receta", receta()}}), error("Ruta vacía"));
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", a}}), error("No se pudo serializar la receta .qmv"));
  // An object is not enough: this one cannot be read as a recipe, and it gives the same message as
  // a missing recipe.
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", a}, {"receta", {{"schema", "x"}}}}),
            error("No se pudo serializar la receta .qmv"));
  // The missing folder is not created, and the message names only the sidecar file, not its full
  // path.
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", (fotos / "no" / "a.jpg").native()}, {"receta", receta()}}),
            error("No se pudo escribir a.jpg.qmv: No such file or directory"));
}

TEST_F(ComandosRevelado, GuardarEstiloYListo) {
  // Only real booleans count as options. Here relativo is false and gives "Absoluto", while the
  // number 0 for iso_param is ignored and leaves the default, true.
  Valor r = cmd("guardar_estilo", {{"nombre", "Mi estilo/B"}, {"relativo", false}, {"iso_param", 0}, {"receta", receta()}});
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["msg"], "Estilo 'Mi estilo/B' guardado (.qmvstyle)");
  ASSERT_EQ(r["estilos"].size(), 1u);
  const Valor& e = r["estilos"][0];
  EXPECT_EQ(e["nombre"], "Mi estilo/B");
  EXPECT_EQ(e["modo_exposicion"], "Absoluto");
  EXPECT_EQ(e["adaptacion_iso_parametrica"], true);
  EXPECT_EQ(e["categoria"], "Usuario");
  EXPECT_EQ(e["modulos"], Valor({{"atmosfera_aura", true}, {"balance_blancos", false}, {"exposicion_luz", true},
                                 {"saturacion_oklch", true}}));
  // The value is held as a 32-bit float; 0.65 widened to double prints as 0.6499999761581421,
  // which must match exactly.
  EXPECT_EQ(e["receta"]["saturacion"]["proteccion_piel"].get<double>(), 0.6499999761581421);
  // The space and the slash become underscores in the file name only; the style keeps its name as
  // typed.
  EXPECT_TRUE(fs::exists(estilos() / "Mi_estilo_B.qmvstyle"));

  // With no name at all the style is called "Estilo", unlike an empty name, which is refused
  // below. The text "false" is not a boolean, so relativo keeps its default and the mode is
  // "Relativo".
  Valor s = cmd("guardar_estilo", {{"relativo", "false"}, {"iso_param", false}, {"receta", receta()}});
  EXPECT_EQ(s["msg"], "Estilo 'Estilo' guardado (.qmvstyle)");
  ASSERT_TRUE(fs::exists(estilos() / "Estilo.qmvstyle"));
  const std::string texto = leer_archivo_entero(estilos() / "Estilo.qmvstyle");
  EXPECT_NE(texto.find("\"modo_exposicion\": \"Relativo\""), std::string::npos);
  EXPECT_NE(texto.find("\"adaptacion_iso_parametrica\": false"), std::string::npos);

  EXPECT_EQ(cmd("guardar_estilo", {{"nombre", ""}, {"receta", receta()}}),
            error("El nombre del estilo no puede estar vacío"));
  EXPECT_EQ(cmd("guardar_estilo", {{"nombre", "x"}}), error("Datos de estilo inválidos"));
  EXPECT_EQ(cmd("guardar_estilo", {{"nombre", "x"}, {"receta", "no"}}), error("Datos de estilo inválidos"));

  Valor listo = cmd("listo");
  ASSERT_EQ(listo["estilos"].size(), 2u);
  // This style was saved second but is listed first, so the list does not follow the order of
  // saving.
  EXPECT_EQ(listo["estilos"][0]["nombre"], "Estilo");
  EXPECT_EQ(listo["estilos"][1]["nombre"], "Mi estilo/B");
}

TEST_F(ComandosRevelado, ListoSinCarpetaDeEstilos) {
  EXPECT_EQ(cmd("listo")["estilos"], Valor::array());
  // Listing must not create the styles folder as a side effect.
  EXPECT_FALSE(fs::exists(estilos()));
}

TEST_F(ComandosRevelado, AplicarEstiloCarpeta) {
  ASSERT_EQ(cmd("guardar_estilo", {{"nombre", "Mate"}, {"receta", receta(0.5f)}})["ok"], true);
  foto("a.NEF");
  foto("c.jpg");
  foto("b.pef");

  // Style names are matched with case, so "mate" does not find "Mate". The check comes before the
  // picker, as the empty titulos shows.
  EXPECT_EQ(cmd("aplicar_estilo_carpeta", {{"estilo", "mate"}}), error("Estilo no encontrado"));
  EXPECT_EQ(cmd("aplicar_estilo_carpeta"), error("Estilo no encontrado"));
  EXPECT_TRUE(titulos.empty());

  EXPECT_EQ(serializar_compacto(cmd("aplicar_estilo_carpeta", {{"estilo", "Mate"}})), R"({"cancelado":true,"ok":true})");
  EXPECT_EQ(titulos, std::vector<std::string>{"Aplicar estilo 'Mate' a carpeta"});
  EXPECT_FALSE(fs::exists(fotos / "c.jpg.qmv"));

  // A folder that cannot be read is an error, unlike a cancelled dialog, which is a success with
  // its own flag.
  eleccion = (raiz / "no_existe").native();
  EXPECT_EQ(cmd("aplicar_estilo_carpeta", {{"estilo", "Mate"}}),
            error("Error leyendo carpeta: No such file or directory"));

  eleccion = fotos.native();
  // Three files are in the folder but only two count as photos; b.pef is the one left out.
  EXPECT_EQ(cmd("aplicar_estilo_carpeta", {{"estilo", "Mate"}}),
            ok_msg("Estilo 'Mate' aplicado a 2 fotos (Ctrl+Z para deshacer)"));
  EXPECT_EQ(recetas::leer_sidecar(fotos / "c.jpg.qmv").receta->sombras, 0.5f);
  // c.jpg had no sidecar before the batch, so restoring it means deleting the new one. The batch
  // is then used up, and a second undo reports that there is nothing to do, still with ok set to
  // true.
  EXPECT_EQ(cmd("deshacer_lote"), ok_msg("Lote revertido: 2 archivos .qmv restaurados"));
  EXPECT_FALSE(fs::exists(fotos / "c.jpg.qmv"));
  EXPECT_EQ(cmd("deshacer_lote"), ok_msg("No hay ningún lote reciente para deshacer"));
}

TEST_F(ComandosRevelado, AplicarRecetaCarpeta) {
  EXPECT_EQ(cmd("aplicar_receta_carpeta"), error("Receta inválida"));
  // The braces build an array of two numbers, which is not a recipe. As with styles, bad input is
  // refused before any dialog opens.
  EXPECT_EQ(cmd("aplicar_receta_carpeta", {{"receta", {1, 2}}}), error("Receta inválida"));
  EXPECT_TRUE(titulos.empty());
  EXPECT_EQ(serializar_compacto(cmd("aplicar_receta_carpeta", {{"receta", receta()}})), R"({"cancelado":true,"ok":true})");
  EXPECT_EQ(titulos, std::vector<std::string>{"Aplicar revelado actual a carpeta completa"});
  eleccion = "";  // an empty choice counts as cancelled
  EXPECT_EQ(cmd("aplicar_receta_carpeta", {{"receta", receta()}})["cancelado"], true);
  foto("uno.jpg");
  eleccion = fotos.native();
  // The count goes into a fixed text, so a single photo still reads "1 fotos".
  EXPECT_EQ(cmd("aplicar_receta_carpeta", {{"receta", receta(0.3f)}}),
            ok_msg("Revelado aplicado a 1 fotos (Ctrl+Z para deshacer)"));
  EXPECT_EQ(recetas::leer_sidecar(fotos / "uno.jpg.qmv").receta->sombras, 0.3f);
}

TEST_F(ComandosRevelado, AplicarReveladoRutas) {
  const std::string a = foto("a.jpg"), b = foto("b.nef");
  fs::create_directory(fotos / "carpeta.jpg");
  const std::string sin = "Seleccioná al menos un archivo RAW o foto válida";
  EXPECT_EQ(cmd("aplicar_revelado_rutas", {{"receta", receta()}}), error(sin));
  EXPECT_EQ(cmd("aplicar_revelado_rutas", {{"rutas", "a.jpg"}, {"receta", receta()}}), error(sin));
  // A folder named like a photo, a path that does not exist and a number are each skipped; with
  // nothing left, the reply is the same as for no paths at all.
  EXPECT_EQ(cmd("aplicar_revelado_rutas",
                {{"rutas", {(fotos / "carpeta.jpg").native(), (fotos / "no.jpg").native(), 7}}, {"receta", receta()}}),
            error(sin));
  // Paths are checked first: only with a usable one does a missing style and recipe get its own
  // message.
  EXPECT_EQ(cmd("aplicar_revelado_rutas", {{"rutas", {a}}}), error("Falta estilo o receta de revelado"));
  // An unknown style name is not an error in itself; the command falls back to the recipe, and it
  // is the 3 that is refused.
  EXPECT_EQ(cmd("aplicar_revelado_rutas", {{"rutas", {a}}, {"estilo", "nada"}, {"receta", 3}}),
            error("Receta inválida para aplicar"));
  // None of the refused calls may leave a batch behind, or a later undo would act on it.
  EXPECT_FALSE(ctx.ultimo_lote->lote);

  // The number among the paths is skipped without failing the rest, giving 2 applied. The unknown
  // style falls back to the recipe, which is reported as 'Revelado Actual'.
  Valor r = cmd("aplicar_revelado_rutas", {{"rutas", {a, 5, b}}, {"estilo", "nada"}, {"intensidad", "0.5"}, {"receta", receta(0.8f)}});
  EXPECT_EQ(r, Valor({{"ok", true},
                      {"aplicados", 2},
                      {"msg", "'Revelado Actual' aplicado a 2 archivo(s) .qmv (Ctrl+Z / Deshacer Lote para revertir)"}}));
  EXPECT_EQ(recetas::leer_sidecar(fotos / "a.jpg.qmv").receta->sombras, 0.8f);  // text intensity: 1.0

  ASSERT_EQ(cmd("guardar_estilo", {{"nombre", "Mate"}, {"receta", receta(0.2f)}})["ok"], true);
  // A style that is found wins over the recipe sent with it, so the 0.9 is never used.
  Valor m = cmd("aplicar_revelado_rutas", {{"rutas", {a}}, {"estilo", "Mate"}, {"intensidad", 0.5}, {"receta", receta(0.9f)}});
  EXPECT_EQ(m["msg"], "'Mate' aplicado a 1 archivo(s) .qmv (Ctrl+Z / Deshacer Lote para revertir)");
  // Intensity blends from the sidecar already on disk towards the style: 0.8 + (0.2 - 0.8) × 0.5 =
  // 0.5. The expression is spelled out in floats because the comparison is exact and rounding may
  // differ from a plain 0.5f.
  EXPECT_EQ(recetas::leer_sidecar(fotos / "a.jpg.qmv").receta->sombras, 0.8f + (0.2f - 0.8f) * 0.5f);
  EXPECT_EQ(cmd("deshacer_lote")["msg"], "Lote revertido: 1 archivos .qmv restaurados");
  // Undo brings back the sidecar as the previous batch left it, not the state before both batches.
  EXPECT_EQ(recetas::leer_sidecar(fotos / "a.jpg.qmv").receta->sombras, 0.8f);
}

TEST_F(ComandosRevelado, FalloDeEscrituraEnLote) {
  const std::string a = foto("a.jpg"), b = foto("b.jpg"), c = foto("c.jpg");
  escribir_archivo(fotos / "a.jpg.qmv", "viejo");
  // An empty text lets the write go ahead; any other text makes it fail with that message. Only
  // the second of the three photos is hit.
  fijar_fallo_escritura([](const fs::path& p) {
    return p.filename() == "b.jpg.qmv" ? std::string("No space left on device") : std::string();
  });
  EXPECT_EQ(cmd("aplicar_revelado_rutas", {{"rutas", {a, b, c}}, {"receta", receta()}}), error("No se pudo escribir b.jpg.qmv: No space left on device"));
  // A batch is all or nothing: after the failure a.jpg has its old sidecar text, c.jpg has none,
  // and there is no batch to undo.
  EXPECT_EQ(leer_archivo_entero(fotos / "a.jpg.qmv"), "viejo");
  EXPECT_FALSE(fs::exists(fotos / "c.jpg.qmv"));
  EXPECT_EQ(cmd("deshacer_lote"), ok_msg("No hay ningún lote reciente para deshacer"));
}

TEST_F(ComandosRevelado, BloqueoDeLote) {
  ASSERT_EQ(cmd("guardar_estilo", {{"nombre", "Mate"}, {"receta", receta()}})["ok"], true);
  const std::string a = foto("a.jpg");
  // Marks the shared batch record as broken. Everything else below is valid, with a saved style, a
  // real photo and a chosen folder, so only this flag can explain the refusals.
  ctx.ultimo_lote->roto = true;
  eleccion = fotos.native();
  const Valor bloqueo = error("Bloqueo de lote");
  EXPECT_EQ(cmd("deshacer_lote"), bloqueo);
  EXPECT_EQ(cmd("aplicar_estilo_carpeta", {{"estilo", "Mate"}}), bloqueo);
  EXPECT_EQ(cmd("aplicar_receta_carpeta", {{"receta", receta()}}), bloqueo);
  EXPECT_EQ(cmd("aplicar_revelado_rutas", {{"rutas", {a}}, {"receta", receta()}}), bloqueo);
  // The refusal must come before any sidecar is written.
  EXPECT_FALSE(fs::exists(fotos / "a.jpg.qmv"));
}

TEST_F(ComandosRevelado, Historial) {
  // A photo without history, or a request without a path, is a normal answer with ok true, not an
  // error.
  EXPECT_EQ(serializar_compacto(cmd("historial_cargar", {{"ruta", "/f/a.nef"}})), R"({"encontrado":false,"ok":true})");
  EXPECT_EQ(serializar_compacto(cmd("historial_cargar")), R"({"encontrado":false,"ok":true})");
  // Saving without a path also reports success but stores nothing, so the history file is not even
  // created.
  EXPECT_EQ(cmd("historial_guardar", {{"estado", 1}}), Valor({{"ok", true}}));
  EXPECT_FALSE(fs::exists(historial()));

  EXPECT_EQ(cmd("historial_guardar", {{"ruta", "/f/a.nef"}, {"estado", {{"ev", 0.5}, {"b", 1}}}}), Valor({{"ok", true}}));
  // Parts that were not saved get defaults on loading: an empty list for versiones here, and null
  // for estado in the next case.
  EXPECT_EQ(serializar_compacto(cmd("historial_cargar", {{"ruta", "/f/a.nef"}})),
            R"({"encontrado":true,"estado":{"b":1,"ev":0.5},"ok":true,"versiones":[]})");
  EXPECT_EQ(cmd("historial_guardar", {{"ruta", "/f/b.nef"}, {"versiones", {{{"n", "v1"}}}}}), Valor({{"ok", true}}));
  EXPECT_EQ(serializar_compacto(cmd("historial_cargar", {{"ruta", "/f/b.nef"}})),
            R"({"encontrado":true,"estado":null,"ok":true,"versiones":[{"n":"v1"}]})");
  EXPECT_TRUE(fs::exists(historial()));

  const std::string a = foto("a.jpg");
  escribir_archivo(fotos / "a.jpg.qmv", "receta");
  ASSERT_EQ(cmd("historial_guardar", {{"ruta", a}, {"estado", 1}})["ok"], true);
  // borrado tells whether a history entry was removed, not the sidecar. The text "true" is not a
  // boolean, so the entry goes but the .qmv stays.
  EXPECT_EQ(cmd("historial_borrar", {{"ruta", a}, {"borrar_qmv", "true"}}), Valor({{"ok", true}, {"borrado", true}}));
  EXPECT_TRUE(fs::exists(fotos / "a.jpg.qmv"));
  // Now the sidecar is deleted although no entry is left, hence borrado false.
  EXPECT_EQ(cmd("historial_borrar", {{"ruta", a}, {"borrar_qmv", true}}), Valor({{"ok", true}, {"borrado", false}}));
  EXPECT_FALSE(fs::exists(fotos / "a.jpg.qmv"));
  // Deleting one photo's entry keeps those of the others.
  EXPECT_EQ(cmd("historial_cargar", {{"ruta", "/f/a.nef"}})["encontrado"], true);

  // A failed save gives the system's text.
  fijar_fallo_escritura([](const fs::path&) { return std::string("Read-only file system"); });
  EXPECT_EQ(cmd("historial_guardar", {{"ruta", "/f/c.nef"}}), error("No se pudo escribir historial_ediciones.qmvh: Read-only file system"));
}

}  // namespace
}  // namespace quill
