/*
 * Checks the startup helpers by exact value: refresh rate conversion, interface address,
 * browser-mode text and local data paths. The path test redirects LOCALAPPDATA for the whole
 * process and has to restore it before ending.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "main/arranque.hpp"

namespace {

TEST(Arranque, RefrescoDelMonitor) {
  // Millihertz are divided by 1000 and rounded down, with 60 as the floor and as the answer for a
  // missing value: 74973 gives 74, and 59940 gives 59, raised to 60.
  struct {
    std::optional<std::uint32_t> mhz;
    std::uint32_t hz;
  } casos[] = {{std::nullopt, 60}, {0, 60},        {1000, 60},   {59940, 60},  {60000, 60},
               {60999, 60},        {61000, 61},    {74973, 74},  {75000, 75},  {144000, 144},
               {359000, 359},      {360000, 360}};  // the profile caps at 240 later
  for (auto c : casos) EXPECT_EQ(quill::refresco_desde_mhz(c.mhz), c.hz) << c.mhz.value_or(0);
}

TEST(Arranque, DireccionConToken) {
  EXPECT_EQ(quill::origen_interfaz(41234), "http://127.0.0.1:41234/");
  EXPECT_EQ(quill::url_interfaz(41234, "f00d"), "http://127.0.0.1:41234/?k=f00d");
}

TEST(Arranque, TextoModoNavegadorDeSeisLineas) {
  const std::string t = quill::texto_modo_navegador("http://127.0.0.1:5/?k=x");
  EXPECT_EQ(t,
            "No se detectó WebKitGTK en este equipo.\n"
            "\n"
            "Quillmere Studio ya se abrió en tu navegador web en:\n"
            "http://127.0.0.1:5/?k=x\n"
            "\n"
            "¿Querés abrir la página oficial de WebKitGTK para usarlo en ventana nativa?");
  EXPECT_EQ(quill::textos_arranque::kTituloModoNavegador, "Quillmere Studio \u2022 Modo Navegador");
  EXPECT_EQ(quill::textos_arranque::kTituloVentana, "QUILLMERE STUDIO \u2014 Cuarto Oscuro Nativo Druvo");
}

TEST(Arranque, CarpetasBajoDatosLocales) {
  // The process id keeps simultaneous runs from sharing a folder.
  const std::string raiz = ::testing::TempDir() + "quill_arranque_" + std::to_string(::getpid());
  const char* previo = std::getenv("LOCALAPPDATA");
  // Copied before setenv, which may invalidate the pointer getenv returned. Afterwards that
  // pointer is only tested for null, telling an unset variable from an empty one.
  const std::string guardado = previo ? previo : "";
  ::setenv("LOCALAPPDATA", raiz.c_str(), 1);
  EXPECT_EQ(quill::carpeta_datos_vista_web(), std::filesystem::path(raiz) / "QuillmereStudio" / "WebView2");
  EXPECT_EQ(quill::archivo_puerto_ui(), std::filesystem::path(raiz) / "Quillmere" / "puerto_ui");
  if (previo)
    ::setenv("LOCALAPPDATA", guardado.c_str(), 1);
  else
    ::unsetenv("LOCALAPPDATA");
  // Removing a folder that does not exist is no error, so this works whether or not the calls
  // created it.
  std::filesystem::remove_all(raiz);
}

}  // namespace
