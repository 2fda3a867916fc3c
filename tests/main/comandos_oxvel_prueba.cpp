#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "main/despachador.hpp"
#include "plataforma/dialogos.hpp"
#include "soporte/carpeta_temporal.hpp"
#include "soporte/servidor_guionado.hpp"

namespace fs = std::filesystem;

namespace quill {
namespace {

using prueba::CarpetaTemporal;
using prueba::Guion;
using prueba::ServidorGuionado;

// Waits (up to a minute) until a child program has written `p` completely (its line ends).
std::string esperar_archivo(const fs::path& p) {
  for (int i = 0; i < 6000; ++i) {
    const std::string s = prueba::leer_archivo_entero(p);
    // The shell creates the output file empty before anything is written to it, so existence alone
    // would be too early a signal.
    if (!s.empty() && s.back() == '\n') return s;
    ::poll(nullptr, 0, 10);
  }
  // A timeout returns empty text, which makes the caller's comparison fail instead of hanging the
  // test.
  return {};
}

// The shebang line and the owner's execute permission are both needed for the file to be started
// directly as a program.
void escribir_guion(const fs::path& p, const std::string& cuerpo) {
  prueba::escribir_archivo(p, "#!/bin/sh\n" + cuerpo + "\n");
  fs::permissions(p, fs::perms::owner_all);
}

class ComandosOxvel : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(herramientas);
    // For the port set below, a scripted server is created and destroyed within one statement. Its
    // port number was just in use but nobody listens on it any more, so connections are refused
    // until a test sets the port of a live server.
    fs::create_directories(bandera);
    ::setenv("QUILLMERE_OXVEL_HERRAMIENTAS", herramientas.c_str(), 1);
    ::setenv("QUILLMERE_OXVEL_BANDERA", bandera.c_str(), 1);
    ::setenv("QUILLMERE_OXVEL_PUERTO", std::to_string(ServidorGuionado({Guion{}}).puerto()).c_str(), 1);
    ::unsetenv("QUILLMERE_PYTHON");
  }
  void TearDown() override {
    plataforma::fijar_backend_dialogos(nullptr);
    for (const char* v : {"QUILLMERE_OXVEL_HERRAMIENTAS", "QUILLMERE_OXVEL_BANDERA", "QUILLMERE_OXVEL_PUERTO",
                          "QUILLMERE_PYTHON"})
      ::unsetenv(v);
  }
  // The request is taken by value, so adding the command name does not alter the caller's object.
  // The compact text makes the comparison cover the full set of keys, which come out in
  // alphabetical order.
  std::string pedir(const char* cmd, Valor extra = Valor::object()) {
    extra["cmd"] = cmd;
    return serializar_compacto(despachar_comando(extra, ctx));
  }

  // Members are initialised in declaration order, so the temporary folder has to come before the
  // two paths built from it.
  CarpetaTemporal d{"quill-oxvel"};
  const fs::path herramientas = *d / "herramientas";
  const fs::path bandera = *d / "bandera";
  ContextoComandos ctx = contexto_nuevo();
};

TEST_F(ComandosOxvel, EstadoSinServicioYConUn503) {
  // The shared start of both replies; the reason comes from strerror, so the expected text follows
  // the system's own wording.
  const std::string sin = std::string(R"({"activo":false,"msg":"Sin conexión Oxvel: )") + std::strerror(ECONNREFUSED);
  EXPECT_EQ(pedir("oxvel_estado"), sin + R"(","ocupada_manual":false,"ok":true,"tray_existe":false,"tray_ruta":""})");
  fs::create_directory(bandera / ".oxvel_ocupada");  // any entry counts
  EXPECT_EQ(pedir("oxvel_estado"), sin + R"(","ocupada_manual":true,"ok":true,"tray_existe":false,"tray_ruta":""})");

  escribir_guion(herramientas / "Oxvel_Studio_Tray.exe", "true");
  // An HTTP error status still proves that the service is running, so the reply is active and
  // passes on the body. It has no ocupada_manual field, although the flag is still in place.
  ServidorGuionado s({Guion{{"HTTP/1.1 503 Busy\r\n\r\n{\"procesando\":true}"}}});
  ::setenv("QUILLMERE_OXVEL_PUERTO", std::to_string(s.puerto()).c_str(), 1);
  EXPECT_EQ(pedir("oxvel_estado"), R"({"activo":true,"health":{"procesando":true},"http_code":503,"ok":true,)"
                                   R"("tray_existe":true,"tray_ruta":")" +
                                       (herramientas / "Oxvel_Studio_Tray.exe").string() + "\"}");
}

TEST_F(ComandosOxvel, BanderaDeOcupadoIdaYVuelta) {
  EXPECT_EQ(pedir("oxvel_toggle_ocupada"),
            R"j({"msg":"RTX pausada para Oxvel (Modo Ocupado activo)","ocupada_manual":true,"ok":true})j");
  EXPECT_EQ(prueba::leer_archivo_entero(bandera / ".oxvel_ocupada"), "ocupada\n");
  EXPECT_EQ(pedir("oxvel_toggle_ocupada"), R"({"msg":"RTX reanudada para Oxvel Studio","ocupada_manual":false,"ok":true})");
  EXPECT_FALSE(fs::exists(bandera / ".oxvel_ocupada"));
  // A flag folder that does not exist: the reply says so and the state found afterwards.
  ::setenv("QUILLMERE_OXVEL_BANDERA", (*d / "falta").c_str(), 1);
  // A failed toggle still answers ok with the reason in the message; ocupada_manual tells the
  // caller which state really holds.
  EXPECT_EQ(pedir("oxvel_toggle_ocupada"), std::string(R"({"msg":"No se pudo cambiar el modo ocupado de Oxvel: )") +
                                               std::strerror(ENOENT) + R"(","ocupada_manual":false,"ok":true})");
  EXPECT_FALSE(fs::exists(*d / "falta"));
}

TEST_F(ComandosOxvel, ProgramaDeBandeja) {
  const fs::path tray = herramientas / "Oxvel_Studio_Tray.exe";
  const fs::path marca = *d / "marca";
  EXPECT_EQ(pedir("oxvel_lanzar_tray"), R"({"msg":"No se encontró Oxvel_Studio_Tray.exe","ok":false})");
  // A folder with the program's name must not be taken for the program.
  fs::create_directory(tray);
  EXPECT_EQ(pedir("oxvel_lanzar_tray"), R"({"msg":"No se encontró Oxvel_Studio_Tray.exe","ok":false})");
  // One in the current folder only is never run.
  const fs::path antes = fs::current_path();
  // If this copy ran, it would write to the marker file. The working folder belongs to the whole
  // process, so it is restored right after the check and before the temporary folder is deleted.
  escribir_guion(*d / "Oxvel_Studio_Tray.exe", "echo aqui > '" + marca.string() + "'");
  fs::current_path(*d);
  EXPECT_EQ(pedir("oxvel_lanzar_tray"), R"({"msg":"No se encontró Oxvel_Studio_Tray.exe","ok":false})");
  fs::current_path(antes);
  // The empty folder has to go before a file can take its name. That file has no execute
  // permission, so the launch fails with EACCES, a different message from not being found.
  fs::remove(tray);
  prueba::escribir_archivo(tray, "no ejecutable");
  EXPECT_EQ(pedir("oxvel_lanzar_tray"),
            std::string(R"({"msg":"No se pudo iniciar Oxvel_Studio_Tray.exe: )") + std::strerror(EACCES) + R"(","ok":false})");
  // The script writes how many arguments it got; the 0 read back below shows that it ran and was
  // started without any.
  escribir_guion(tray, "echo $# > '" + marca.string() + "'");
  EXPECT_EQ(pedir("oxvel_lanzar_tray"),
            R"j({"msg":"Oxvel_Studio_Tray.exe iniciado en la bandeja del sistema (testigo amarillo/verde)","ok":true})j");
  EXPECT_EQ(esperar_archivo(marca), "0\n");
}

TEST_F(ComandosOxvel, Indexador) {
  const fs::path marca = *d / "argumentos";
  const fs::path python = *d / "python_falso";
  // The fake interpreter writes one argument per line to a temporary name and then renames it.
  // Without the rename, esperar_archivo could stop after the first line, since that already ends
  // in a line break.
  escribir_guion(python, "printf '%s\\n' \"$@\" > '" + marca.string() + ".tmp' && mv '" + marca.string() + ".tmp' '" +
                             marca.string() + "'");
  ::setenv("QUILLMERE_PYTHON", python.c_str(), 1);
  std::vector<std::string> titulos;
  std::optional<std::string> eleccion;
  plataforma::fijar_backend_dialogos([&](const plataforma::PeticionDialogo& p) -> std::optional<std::string> {
    titulos.push_back(p.titulo);
    return eleccion;
  });
  // Without the script the picker still comes first; the missing script is said after a choice.
  EXPECT_EQ(pedir("oxvel_indexar_carpeta"), R"({"cancelado":true,"ok":true})");
  eleccion = (*d).string();
  // An empty root counts as missing and opens the picker, which is why two titles are recorded by
  // now.
  EXPECT_EQ(pedir("oxvel_indexar_carpeta", Valor{{"raiz", ""}}), R"({"msg":"No se encontró indexar_carpeta_oxvel.py","ok":false})");
  EXPECT_EQ(titulos, (std::vector<std::string>{"Seleccionar carpeta para indexar en Oxvel Studio",
                                               "Seleccionar carpeta para indexar en Oxvel Studio"}));
  const fs::path script = herramientas / "indexar_carpeta_oxvel.py";
  fs::create_directory(script);
  EXPECT_EQ(pedir("oxvel_indexar_carpeta", Valor{{"raiz", "/x"}}), R"({"msg":"No se encontró indexar_carpeta_oxvel.py","ok":false})");
  fs::remove(script);
  prueba::escribir_archivo(script, "# indexador");
  // The folder does not exist, and its name has a space and a non-ASCII letter. The launch does
  // not check for it, and the name must arrive as a single argument.
  const std::string carpeta = "/no/existe/Año 2024";
  EXPECT_EQ(pedir("oxvel_indexar_carpeta", Valor{{"raiz", carpeta}}),
            R"j({"msg":"Indexando '/no/existe/Año 2024' en segundo plano con Oxvel-Zeltra-2C (testigo verde en bandeja)","ok":true})j");
  EXPECT_EQ(esperar_archivo(marca), script.string() + "\n" + carpeta + "\n");
  // Still two: a root given in the request skips the picker.
  EXPECT_EQ(titulos.size(), 2u);
  // The explicit length keeps the NUL byte inside the text. Program arguments end at a NUL, so
  // such a path would be cut to "a" if it were passed on.
  EXPECT_EQ(pedir("oxvel_indexar_carpeta", Valor{{"raiz", std::string("a\0b", 3)}}), R"({"msg":"Ruta inválida","ok":false})");
  ::setenv("QUILLMERE_PYTHON", (*d / "no_hay_python").c_str(), 1);
  EXPECT_EQ(pedir("oxvel_indexar_carpeta", Valor{{"raiz", "/x"}}),
            std::string(R"({"msg":"No se pudo lanzar indexador Oxvel: )") + std::strerror(ENOENT) + R"(","ok":false})");
}

TEST_F(ComandosOxvel, BusquedaLeeSusCampos) {
  EXPECT_EQ(pedir("oxvel_buscar_semantica"), R"({"msg":"Ingresá una descripción para buscar","ok":false})");
  // A candidate list of the wrong type does not block the search. With the service down, the reply
  // tells the caller to fall back to a local search.
  EXPECT_EQ(pedir("oxvel_buscar_semantica", Valor{{"consulta", "playa"}, {"candidatos", "x"}}),
            R"j({"fallback_local":true,"msg":"Servidor Oxvel apagado. Búsqueda resuelta localmente en esta PC.","ok":false})j");
  // The first answer is the query's vector and the second the candidate's. The cosine of [1,0] and
  // [1,1] is 1 / 1.4142 = 0.7071, rounded to 0.71; stored as a float and printed as a double it
  // reads 0.7099999785423279.
  ServidorGuionado s({Guion{{"HTTP/1.1 200 OK\r\n\r\n{\"vector\":[1,0]}"}}, Guion{{"HTTP/1.1 200 OK\r\n\r\n{\"vector\":[1,1]}"}}});
  ::setenv("QUILLMERE_OXVEL_PUERTO", std::to_string(s.puerto()).c_str(), 1);
  // Only the first entry has a text path, so it alone is sent and scored. Its numeric texto is
  // ignored, leaving the file name in the description checked below.
  const Valor cand = Valor::array({Valor{{"ruta", "/f/a.NEF"}, {"texto", 3}}, Valor{{"ruta", 4}}, "x", Valor{{"texto", "y"}}});
  EXPECT_EQ(pedir("oxvel_buscar_semantica", Valor{{"consulta", "playa"}, {"raiz", ""}, {"candidatos", cand}}),
            R"({"nuevos_indexados":1,"ok":true,"resultados":[{"ruta":"/f/a.NEF","score":0.7099999785423279}]})");
  // Stops the test here if a request is missing, because the next line indexes the second one.
  ASSERT_EQ(s.pedidos().size(), 2u);
  EXPECT_NE(s.pedidos()[1].find(R"({"dimension":512,"texto":"Fotografía RAW a.NEF "})"), std::string::npos);
}

// The candidate path points at a folder that does not exist yet, so a gallery really installed on
// the machine cannot affect the result.
class ComandosGaleria : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUILLMERE_TAMBORELA_CANDIDATAS", (*d / "LaTamborela").c_str(), 1);
    ::setenv("LOCALAPPDATA", (*d / "datos").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("QUILLMERE_TAMBORELA_CANDIDATAS"); }
  CarpetaTemporal d{"quill-galeria"};
  ContextoComandos ctx = contexto_nuevo();
};

TEST_F(ComandosGaleria, EstadoYTransmisionConValoresPorDefecto) {
  EXPECT_EQ(serializar_compacto(despachar_comando(Valor{{"cmd", "tamborela_estado"}}, ctx)),
            R"({"instalada":false,"ok":true,"ruta_tamborela":""})");
  EXPECT_EQ(serializar_compacto(despachar_comando(Valor{{"cmd", "tamborela_transmitir"}}, ctx)),
            R"j({"msg":"No se detectó La Tamborela instalada en el PC (ej. A:\\LaTamborela)","ok":false})j");
  fs::create_directories(*d / "LaTamborela" / "datos_lounge");
  EXPECT_EQ(serializar_compacto(despachar_comando(Valor{{"cmd", "tamborela_estado"}}, ctx)),
            R"({"instalada":true,"ok":true,"ruta_tamborela":")" + (*d / "LaTamborela").string() + "\"}");
  // The wrong types for muestra and autor fall back to defaults, and neither entry of rutas can be
  // used. The transmission still succeeds with zero works and writes its manifest.
  const Valor r = despachar_comando(Valor{{"cmd", "tamborela_transmitir"}, {"rutas", Valor::array({1, "/no/esta.jpg"})},
                                          {"muestra", 5}, {"autor", nullptr}},
                                    ctx);
  const fs::path muestra = *d / "LaTamborela" / "datos_lounge" / "corvane_gallery_quillmere" / "Muestra_Quillmere";
  EXPECT_EQ(serializar_compacto(r), R"({"ok":true,"transmision":{"cantidad_obras":0,"carpeta_destino":")" +
                                        muestra.string() + R"(","clima":"quillmere"}})");
  const std::string m = prueba::leer_archivo_entero(muestra / "manifiesto_corvane.json");
  EXPECT_NE(m.find("\"autor\": \"Autor Quillmere\""), std::string::npos);
  EXPECT_NE(m.find("\"muestra\": \"Muestra_Quillmere\""), std::string::npos);
  // The manifest ends at its closing brace, with no line break after it.
  EXPECT_EQ(m.back(), '}');
}

}  // namespace
}  // namespace quill
