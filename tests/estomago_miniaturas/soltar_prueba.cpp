/*
 * Checks the scripts that dropped photos produce. The drop functions get the emitting end of a
 * channel, and esperar drains the receiving end until enough scripts have come, since loading goes
 * on in other threads. A photo that loads arrives as a call to __onFotoCargada and a failure as a
 * call to __onNotificacion; argumento cuts the JSON out of the call so that the tests compare
 * parsed values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "comun/json.hpp"
#include "estomago/soltar.hpp"

namespace fs = std::filesystem;
using namespace quill;
using namespace quill::estomago;

namespace {
// Polls up to 500 times with 20 ms pauses, so it gives up after some ten seconds. The result can
// be shorter than n on timeout, or longer when one drain brings several scripts, which is why
// callers assert the count before reading elements.
std::vector<std::string> esperar(ReceptorScripts& r, std::size_t n) {
  std::vector<std::string> todos;
  for (int i = 0; i < 500 && todos.size() < n; ++i) {
    for (auto& s : r.vaciar()) todos.push_back(std::move(s));
    if (todos.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return todos;
}
// The JSON inside "prefix(...);".
Valor argumento(const std::string& script, const std::string& prefijo) {
  EXPECT_EQ(script.rfind(prefijo, 0), 0u) << script.substr(0, 80);
  EXPECT_EQ(script.substr(script.size() - 2), ");");
  // Cuts off the prefix and the closing ");", so a call ending in ({"a":1}); leaves {"a":1}. Text
  // that is not valid JSON has no value to dereference.
  return *parsear_valor(script.substr(prefijo.size(), script.size() - prefijo.size() - 2));
}
}  // namespace

TEST(Soltar, ScriptsConTextosHostiles) {
  const std::string hostil = "a\"b\\c\n\x01</script><b>é";
  const std::string s = script_notificacion(hostil);
  EXPECT_EQ(argumento(s, "if(window.__onNotificacion)window.__onNotificacion("), hostil);
  // A raw newline would end a JavaScript string literal, so it must arrive escaped.
  EXPECT_EQ(s.find('\n'), std::string::npos);
  EXPECT_EQ(script_foto_cargada("{\"a\":1}"), "if(window.__onFotoCargada)window.__onFotoCargada({\"a\":1});");
}

TEST(Soltar, PrimeraRutaDeUnaSoltadaYUnHiloPorArchivo) {
  auto canal = crear_canal_scripts();
  const fs::path foto = fs::path(QUILL_FIXTURES) / "fotos" / "hoja.jpg";
  // The two missing paths act as a trap: had they been tried too, their failures would raise the
  // count above one. The empty drop also returns true and must send nothing.
  EXPECT_TRUE(manejar_soltar_archivos({foto.string(), "/no/existe/2.jpg", "/no/existe/3.jpg"}, canal.emisor));
  EXPECT_TRUE(manejar_soltar_archivos({}, canal.emisor));
  auto scripts = esperar(canal.receptor, 1);
  // The wait above stops at the first script, so this pause gives unwanted extra ones time to show
  // up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto& s : canal.receptor.vaciar()) scripts.push_back(s);
  ASSERT_EQ(scripts.size(), 1u);
  const Valor f = argumento(scripts[0], "if(window.__onFotoCargada)window.__onFotoCargada(");
  EXPECT_EQ(f["es_raw"], false);
  EXPECT_EQ(f["data_url"].get<std::string>().rfind("data:image/jpeg;base64,", 0), 0u);
  // A window drop: every file gets its own thread; failures arrive as notifications.
  const std::string malo = "/no/existe/carpeta\\con\\barras/fotó.jpg";
  for (int i = 0; i < 3; ++i) lanzar_hilo_soltar(malo, canal.emisor);
  const auto fallos = esperar(canal.receptor, 3);
  ASSERT_EQ(fallos.size(), 3u);
  for (const auto& s : fallos) {
    const Valor t = argumento(s, "if(window.__onNotificacion)window.__onNotificacion(");
    EXPECT_NE(t.get<std::string>().find("fotó.jpg"), std::string::npos);
    // The path has single backslashes and the script must carry them doubled, as JSON escapes
    // them; the four in this literal stand for two characters.
    EXPECT_NE(s.find("carpeta\\\\con\\\\barras"), std::string::npos);
  }
}

TEST(Soltar, FotoConNombreHostilEnFormaDeRegistro) {
  char plantilla[] = "/tmp/quill-soltar-XXXXXX";
  const fs::path dir = ::mkdtemp(plantilla);
  // "</script>" can only sit in the path, across a folder boundary.
  const fs::path sub = dir / "x</script><b>";
  // The slash in "</script>" splits the name into two nested folders, "x<" and "script><b>", so
  // both levels have to be created.
  fs::create_directories(sub);
  const std::string nombre = "a\"b\\c\n\x01\u2028é'); alert(1); ('.jpg";
  fs::copy_file(fs::path(QUILL_FIXTURES) / "fotos" / "hoja.jpg", sub / nombre);
  auto canal = crear_canal_scripts();
  // Several drops at once, each on its own thread.
  for (int i = 0; i < 3; ++i) lanzar_hilo_soltar((sub / nombre).string(), canal.emisor);
  const auto scripts = esperar(canal.receptor, 3);
  ASSERT_EQ(scripts.size(), 3u);
  for (const auto& s : scripts) {
    EXPECT_EQ(s.find('\n'), std::string::npos);
    const Valor f = argumento(s, "if(window.__onFotoCargada)window.__onFotoCargada(");
    // Equality after parsing shows that quotes, backslash, newline, control character and U+2028
    // all survive the escaping unchanged.
    EXPECT_EQ(f["nombre"], nombre);
    EXPECT_EQ(f["ruta"], (sub / nombre).string());
    // The record form: fields in their declared order, not sorted.
    std::size_t antes = 0;
    for (const char* campo : {"\"ruta\"", "\"nombre\"", "\"formato\"", "\"es_raw\"", "\"ancho\"", "\"alto\"",
                              "\"tamano_mb\"", "\"tiempo_ms\"", "\"data_url\"", "\"exif\""}) {
      const std::size_t p = s.find(campo);
      ASSERT_NE(p, std::string::npos) << campo;
      // Each field must start after the one before it. Sorted keys would put "alto" ahead of
      // "ruta" and fail here.
      EXPECT_GT(p, antes) << campo;
      antes = p;
    }
  }
  fs::remove_all(dir);
}
