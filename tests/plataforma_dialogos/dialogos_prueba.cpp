/*
 * Checks the file dialogs without a screen: the requests that describe them, the filter and file
 * name rules, and the route from a caller to the main loop. Requests and matchers are tested as
 * plain functions. The later tests share one backend set through fijar_backend_dialogos, which
 * must be nullptr again before a test that expects the real route, or it would answer in its
 * place.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plataforma/dialogos.hpp"

namespace quill::plataforma {
namespace {

// at() throws on a request without filters instead of reading past the list.
const FiltroDialogo& fotos(const PeticionDialogo& p) { return p.filtros.at(0); }

TEST(Dialogos, FiltroDeFotosSinMayusculas) {
  const PeticionDialogo p = peticion_abrir();
  EXPECT_EQ(p.tipo, TipoDialogo::Abrir);
  EXPECT_EQ(p.titulo, "Quillmere Studio — Abrir RAW / DNG / Fotografía");
  ASSERT_EQ(p.filtros.size(), 2u);
  EXPECT_EQ(p.filtros[0].nombre,
            "Fotografías y RAW (*.nef;*.dng;*.cr2;*.cr3;*.arw;*.raf;*.jpg;*.png;*.tif;*.webp)");
  EXPECT_EQ(p.filtros[1].nombre, "Todos los archivos (*.*)");
  struct Caso {
    const char* nombre;
    bool en_fotos;
  };
  // The filter accepts more than its label lists: ORF, Rw2, jpeg and TIFF match too. The extension
  // must follow a dot and end the name, so "nef" and "x.nef.bak" fail.
  const Caso casos[] = {
      {"DSC_0001.NEF", true}, {"x.nef", true},   {"P1.ORF", true},   {"a.Rw2", true},
      {"b.jpeg", true},       {"c.TIFF", true},  {"d.webp", true},   {"e.pef", false},
      {"notas.txt", false},   {"nef", false},    {"x.nef.bak", false}, {"sin_punto", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(coincide_filtro(c.nombre, fotos(p)), c.en_fotos);
    // Read as an ordinary glob, this pattern would reject "nef" and "sin_punto", which have no
    // dot, so it has to be handled apart.
    EXPECT_TRUE(coincide_filtro(c.nombre, p.filtros[1]));  // "*.*" lists everything
  }
}

TEST(Dialogos, PatronesGlob) {
  EXPECT_TRUE(coincide_patron("IMG_0001.CR3", "img_????.cr3"));
  // Each ? takes exactly one character: "0001" fills the four, "01" leaves two unfilled.
  EXPECT_FALSE(coincide_patron("IMG_01.CR3", "img_????.cr3"));
  // A star can run across dots; here it takes "a.b".
  EXPECT_TRUE(coincide_patron("a.b.c", "*.c"));
  EXPECT_TRUE(coincide_patron("ÁRBOL.JPG", "árbol.*"));  // Unicode case too
  EXPECT_FALSE(coincide_patron("foto.jpg", "*.png"));
  // The empty pieces left by a doubled or final semicolon are dropped.
  EXPECT_EQ(separar_patrones("*.a;;*.b;"), (std::vector<std::string>{"*.a", "*.b"}));
}

TEST(Dialogos, GuardarConFormatoEnMayusculasVacioOLargo) {
  const PeticionDialogo p = peticion_guardar("retrato", "JPEG");
  EXPECT_EQ(p.tipo, TipoDialogo::Guardar);
  EXPECT_EQ(p.titulo, "Quillmere Studio — Exportar Fotografía");
  EXPECT_EQ(p.nombre_inicial, "retrato.jpeg");
  EXPECT_EQ(p.extension_defecto, "jpeg");
  ASSERT_EQ(p.filtros.size(), 2u);
  EXPECT_EQ(p.filtros[0].nombre, "Imagen (*.jpeg)");
  EXPECT_EQ(p.filtros[0].patrones, std::vector<std::string>{"*.jpeg"});
  EXPECT_EQ(p.filtros[1].nombre, "Todos (*.*)");

  const PeticionDialogo v = peticion_guardar("retrato", "");
  // An empty format still leaves the dot, both in the name and in the pattern.
  EXPECT_EQ(v.nombre_inicial, "retrato.");
  EXPECT_EQ(v.filtros[0].patrones, std::vector<std::string>{"*."});

  std::string largo;
  for (int i = 0; i < 5000; ++i) largo += "ñ";  // two bytes, one character each
  const PeticionDialogo l = peticion_guardar(largo, "png");
  // The limit counts characters, not bytes: that many letters of two bytes each give twice as many
  // bytes. A cut by bytes would stop at half of this size.
  EXPECT_EQ(l.nombre_inicial.size(), 2u * kMaxCaracteresNombre);
}

TEST(Dialogos, NombreGuardadoAgregaLaExtensionSoloSiFalta) {
  struct Caso {
    const char* escrito;
    const char* ext;
    const char* esperado;
  };
  // A typed extension stays even when it differs from the format, and a final dot is not doubled.
  // The leading dot of a hidden name is no extension, so "/x/.oculto" becomes "/x/.oculto.png".
  // Dots in folder names do not count either, as "/album.2024/foto" shows.
  const Caso casos[] = {
      {"/x/foto", "png", "/x/foto.png"},   {"/x/foto.tif", "png", "/x/foto.tif"},
      {"/x/foto.", "png", "/x/foto.png"},  {"/x/.oculto", "png", "/x/.oculto.png"},
      {"/album.2024/foto", "jpg", "/album.2024/foto.jpg"}, {"/x/foto", "", "/x/foto"},
  };
  for (const Caso& c : casos) EXPECT_EQ(nombre_guardado(c.escrito, c.ext), c.esperado) << c.escrito;
}

TEST(Dialogos, ElBackendDePruebaContestaCadaDialogo) {
  std::vector<PeticionDialogo> vistas;
  fijar_backend_dialogos([&](const PeticionDialogo& p) -> std::optional<std::string> {
    vistas.push_back(p);
    if (p.tipo == TipoDialogo::Carpeta) return std::string("/fotos");
    if (p.tipo == TipoDialogo::Guardar) return std::string();  // empty counts as nothing
    return std::nullopt;
  });
  EXPECT_EQ(elegir_carpeta("Elegir"), std::filesystem::path("/fotos"));
  EXPECT_FALSE(dialogo_guardar("a", "png"));
  EXPECT_FALSE(dialogo_abrir());
  // The backend holds a reference to vistas, so it is removed while vistas still exists.
  fijar_backend_dialogos(nullptr);
  ASSERT_EQ(vistas.size(), 3u);
  EXPECT_EQ(vistas[0].titulo, "Elegir");
  EXPECT_EQ(vistas[1].nombre_inicial, "a.png");
}

TEST(Dialogos, SinBucleEnMarchaEsCancelar) {
  fijar_backend_dialogos(nullptr);
  // No loop is there to show the dialog, so the call must come back empty instead of waiting for
  // an answer.
  EXPECT_FALSE(mostrar_dialogo(peticion_abrir()));
}

TEST(Dialogos, LaPeticionViajaAlBucleYVuelveSinPantalla) {
  // A main loop runs on another thread but GTK has no display: each call is carried to the
  // loop, answered there as a cancel, and several callers at once all get their answer.
  fijar_backend_dialogos(nullptr);
  GMainContext* ctx = g_main_context_default();
  GMainLoop* bucle = g_main_loop_new(ctx, FALSE);
  // The wait that follows is needed: a call made before the loop runs would be cancelled as in the
  // test above, and nothing would be carried across threads.
  std::thread principal([&] { g_main_loop_run(bucle); });
  while (!g_main_loop_is_running(bucle)) std::this_thread::yield();
  // Atomic because the four callers may add to it at the same time.
  std::atomic<int> respuestas{0};
  std::vector<std::thread> llamadas;
  for (int i = 0; i < 4; ++i)
    llamadas.emplace_back([&] {
      if (!mostrar_dialogo(peticion_carpeta("x"))) ++respuestas;
    });
  // The callers finish before the loop is told to quit, since a request still pending would have
  // no loop left to answer it.
  for (auto& t : llamadas) t.join();
  EXPECT_EQ(respuestas.load(), 4);
  g_main_loop_quit(bucle);
  // The loop's thread must have ended before the last reference is dropped.
  principal.join();
  g_main_loop_unref(bucle);
}

}  // namespace
}  // namespace quill::plataforma
