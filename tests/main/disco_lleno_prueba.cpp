// Every writer on a real file system that is full: a Spanish error naming the system's
// reason, the previous file intact, nothing partial left beside it. The small file system is
// a tmpfs with a size limit, mounted in a mount namespace of this test's own (so it vanishes
// with the process); without root, or where mounting is not allowed, the tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/base64.hpp"
#include "codec/codificar.hpp"
#include "comun/archivo.hpp"
#include "comun/json.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "exportacion/exportar_imagen.hpp"
#include "main/contexto.hpp"
#include "main/despachador.hpp"
#include "main/servidor_http.hpp"
#include "recetas/receta.hpp"
#include "soporte/carpeta_temporal.hpp"

namespace fs = std::filesystem;
using namespace quill;
using prueba::escribir_archivo;
using prueba::leer_archivo_entero;

namespace {

constexpr const char* kSinEspacio = "No space left on device";

class DiscoLleno : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "montar un tmpfs pequeño requiere root";
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "sin espacio de montajes propio: " << std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "los montajes no se pueden hacer privados: " << std::strerror(errno);
    if (::mount("quill-lleno", (*raiz_).c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0)
      GTEST_SKIP() << "no se pudo montar un tmpfs: " << std::strerror(errno);
    montado_ = true;
    ::setenv("LOCALAPPDATA", (*raiz_ / "datos").c_str(), 1);
    fs::create_directories(fotos());
    fs::create_directories(*raiz_ / "relleno");
  }
  void TearDown() override {
    ::unsetenv("LOCALAPPDATA");
    if (montado_) ::umount2((*raiz_).c_str(), MNT_DETACH);
  }

  fs::path fotos() const { return *raiz_ / "fotos"; }

  // Fills the file system to the last page, in one-page files so that `liberar` can give
  // back exactly as much as a test wants.
  void llenar() {
    const std::string pagina(4096, 'r');
    for (int i = 0;; ++i) {
      const fs::path f = *raiz_ / "relleno" / std::to_string(i);
      if (!escribir_hasta_el_final(f, pagina)) break;
      relleno_.push_back(f);
    }
  }
  void liberar(std::size_t paginas) {
    for (; paginas > 0 && !relleno_.empty(); --paginas) {
      fs::remove(relleno_.back());
      relleno_.pop_back();
    }
  }
  void vaciar() { liberar(relleno_.size()); }

  // The names in a folder, to show nothing was left beside the files.
  static std::vector<std::string> nombres(const fs::path& d) {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(d)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  Valor cmd(const std::string& nombre, Valor campos) {
    campos["cmd"] = nombre;
    return despachar_comando(campos, ctx_);
  }
  static Valor receta(float sombras) {
    recetas::RecetaRevelado r;
    r.sombras = sombras;
    return recetas::receta_a_valor(r);
  }

 private:
  static bool escribir_hasta_el_final(const fs::path& f, const std::string& bytes) {
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool entera = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!entera) ::unlink(f.c_str());
    return entera;
  }

  prueba::CarpetaTemporal raiz_{"quill-lleno"};
  bool montado_ = false;
  std::vector<fs::path> relleno_;
  ContextoComandos ctx_ = contexto_nuevo();
};

std::string sin_espacio(const std::string& archivo) {
  return "No se pudo escribir " + archivo + ": " + kSinEspacio;
}

}  // namespace

TEST_F(DiscoLleno, SidecarEstiloEHistorialQuedanComoEstaban) {
  const std::string foto = (fotos() / "a.jpg").string();
  escribir_archivo(foto, "foto");
  ASSERT_EQ(cmd("guardar_sidecar", {{"ruta", foto}, {"receta", receta(0.1f)}})["ok"], true);
  ASSERT_EQ(cmd("guardar_estilo", {{"nombre", "Mate"}, {"receta", receta(0.1f)}})["ok"], true);
  ASSERT_EQ(cmd("historial_guardar", {{"ruta", foto}, {"estado", {{"a", 1}}}})["ok"], true);
  const fs::path sidecar = fotos() / "a.jpg.qmv";
  const fs::path quillmere = fs::path(std::getenv("LOCALAPPDATA")) / "Quillmere";
  const fs::path estilo = quillmere / "Quillmere_Estilos" / "Mate.qmvstyle";
  const fs::path historial = quillmere / "historial_ediciones.qmvh";
  const std::string antes_sidecar = leer_archivo_entero(sidecar), antes_estilo = leer_archivo_entero(estilo),
                    antes_historial = leer_archivo_entero(historial);
  const auto nombres_fotos = nombres(fotos()), nombres_quillmere = nombres(quillmere),
             nombres_estilos = nombres(quillmere / "Quillmere_Estilos");

  llenar();
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", foto}, {"receta", receta(0.5f)}})["msg"], sin_espacio("a.jpg.qmv"));
  EXPECT_EQ(cmd("guardar_estilo", {{"nombre", "Mate"}, {"receta", receta(0.5f)}})["msg"], sin_espacio("Mate.qmvstyle"));
  const Valor h = cmd("historial_guardar", {{"ruta", foto}, {"estado", {{"a", std::string(20000, 'x')}}}});
  EXPECT_EQ(h["msg"], sin_espacio("historial_ediciones.qmvh"));
  EXPECT_EQ(leer_archivo_entero(sidecar), antes_sidecar);
  EXPECT_EQ(leer_archivo_entero(estilo), antes_estilo);
  EXPECT_EQ(leer_archivo_entero(historial), antes_historial);
  EXPECT_EQ(nombres(fotos()), nombres_fotos);
  EXPECT_EQ(nombres(quillmere), nombres_quillmere);
  EXPECT_EQ(nombres(quillmere / "Quillmere_Estilos"), nombres_estilos);

  // With room again the same writes go through: the refusals came from the full disk.
  vaciar();
  EXPECT_EQ(cmd("guardar_sidecar", {{"ruta", foto}, {"receta", receta(0.5f)}})["ok"], true);
  EXPECT_NE(leer_archivo_entero(sidecar), antes_sidecar);
}

// One page left: the batch creates its first sidecar, runs out of room on the second, and
// takes the first back; nothing is left to undo and nothing partial stays.
TEST_F(DiscoLleno, LoteQueSeQuedaSinSitioSeDeshaceSolo) {
  std::vector<std::string> rutas;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
    escribir_archivo(fotos() / n, "foto");
    rutas.push_back((fotos() / n).string());
  }
  const auto antes = nombres(fotos());
  llenar();
  liberar(1);
  const Valor r = cmd("aplicar_revelado_rutas", {{"rutas", rutas}, {"receta", receta(0.4f)}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["msg"], sin_espacio("b.jpg.qmv"));
  EXPECT_EQ(nombres(fotos()), antes);
  EXPECT_EQ(cmd("deshacer_lote", Valor::object())["msg"], "No hay ningún lote reciente para deshacer");
}

TEST_F(DiscoLleno, ExportacionesYPuertoRecordado) {
  const fs::path png = fotos() / "copia.png", tiff = fotos() / "copia.tiff", puerto = fotos() / "puerto_ui";
  escribir_archivo(png, "anterior png");
  escribir_archivo(tiff, "anterior tiff");
  escribir_archivo(puerto, "no es un puerto\n");
  auto lienzo = codec::crear_imagen(64, 64, 4, 8);
  const std::string url = codec::data_url("image/png", *codec::codificar_png(*lienzo));
  const auto antes = nombres(fotos());
  llenar();
  auto r = exportacion::exportar_imagen(url, png.string(), 0, 0, "png", "sRGB");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::string("Error guardando archivo: ") + kSinEspacio);
  // The 16-bit export writes its encoded file through this one call.
  const Estado t = exportacion::escribir_exportacion(tiff.string(), std::string(64 * 1024, 't'));
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error(), kSinEspacio);
  // The remembered port cannot be rewritten: the server still opens, the old file stays.
  auto e = abrir_escucha(puerto);
  EXPECT_TRUE(e.ok());
  EXPECT_EQ(leer_archivo_entero(png), "anterior png");
  EXPECT_EQ(leer_archivo_entero(tiff), "anterior tiff");
  EXPECT_EQ(leer_archivo_entero(puerto), "no es un puerto\n");
  EXPECT_EQ(nombres(fotos()), antes);
}
