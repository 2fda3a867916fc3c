// Runs under xvfb-run: the real GTK window and loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plataforma/ventana.hpp"
#include "plataforma/vista_web.hpp"

namespace {

using namespace std::chrono;
using quill::plataforma::ControlBucle;
using quill::plataforma::Evento;
using quill::plataforma::TipoEvento;
using quill::plataforma::Ventana;

// Ends a loop that did not end by itself, so the test stays bounded. Only a hang guard: every
// loop ends on the event it waits for, and under the load of the whole suite a web process
// alone can take more than ten seconds to start.
constexpr guint kSalvavidasMs = 60'000;
struct Salvavidas {
  GtkWidget* ventana;
  guint id = 0;
  bool disparado = false;
  explicit Salvavidas(GtkWidget* w) : ventana(w) {
    id = g_timeout_add(
        kSalvavidasMs,
        [](gpointer d) -> gboolean {
          auto* s = static_cast<Salvavidas*>(d);
          s->disparado = true;
          gtk_window_close(GTK_WINDOW(s->ventana));
          return G_SOURCE_REMOVE;
        },
        this);
  }
  ~Salvavidas() {
    if (!disparado) g_source_remove(id);
  }
};

class VentanaGtk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto e = quill::plataforma::iniciar_bucle_eventos();
    ASSERT_TRUE(e.ok()) << e.error();
    quill::plataforma::ConfigVentana c;
    c.titulo = "QUILLMERE STUDIO — prueba";
    auto v = Ventana::crear(c);
    ASSERT_TRUE(v.ok()) << v.error();
    ventana_ = std::move(v).valor().release();
  }
  static void TearDownTestSuite() { delete ventana_; }
  static GtkWidget* widget() { return static_cast<GtkWidget*>(ventana_->nativa()); }
  static inline Ventana* ventana_ = nullptr;
};

TEST_F(VentanaGtk, TituloYTamanoMinimo) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget())), "QUILLMERE STUDIO — prueba");
  gint w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(widget()), &w, &h);
  EXPECT_EQ(w, 1480);
  EXPECT_EQ(h, 900);
  const auto mhz = ventana_->refresco_mhz();
  if (mhz) {
    EXPECT_GT(*mhz, 0u);
  }
}

TEST_F(VentanaGtk, SinPlazoNoVuelveADespertarYCerrarSale) {
  Salvavidas s(widget());
  int despertares = 0, cierres = 0;
  // Close the window a little later; meanwhile nothing may wake the handler again.
  g_timeout_add(200, [](gpointer w) -> gboolean {
    gtk_window_close(GTK_WINDOW(w));
    return G_SOURCE_REMOVE;
  }, widget());
  ventana_->ejecutar([&](const Evento& ev, ControlBucle& c) {
    if (ev.tipo == TipoEvento::Despertar) ++despertares;
    if (ev.tipo == TipoEvento::CierreSolicitado) {
      ++cierres;
      c.salir();
    }
  });
  EXPECT_FALSE(s.disparado);
  EXPECT_EQ(despertares, 1);  // only the first, immediate one: no idle spinning
  EXPECT_EQ(cierres, 1);
}

TEST_F(VentanaGtk, ElPlazoDespiertaNuncaAntes) {
  Salvavidas s(widget());
  std::vector<steady_clock::time_point> pedidos, llegadas;
  ventana_->ejecutar([&](const Evento& ev, ControlBucle& c) {
    if (ev.tipo != TipoEvento::Despertar) {
      if (ev.tipo == TipoEvento::CierreSolicitado) c.salir();
      return;
    }
    llegadas.push_back(steady_clock::now());
    if (llegadas.size() == 6) {
      c.salir();
      return;
    }
    pedidos.push_back(steady_clock::now() + milliseconds(16));
    c.despertar_en(pedidos.back());
  });
  EXPECT_FALSE(s.disparado);
  ASSERT_EQ(llegadas.size(), 6u);
  for (std::size_t i = 0; i < pedidos.size(); ++i) EXPECT_GE(llegadas[i + 1], pedidos[i]) << i;
}

// The view loads, runs a script, and the navigation it causes to a foreign address goes to the
// system browser (a fake one here) while the view stays.
TEST_F(VentanaGtk, VistaWebEvaluaYMandaDireccionesAjenasAlNavegador) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_vista_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path guion = dir / "navegador", registro = dir / "abiertos";
  {
    std::ofstream f(guion);
    f << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << registro.string() << "'\n";
  }
  fs::permissions(guion, fs::perms::owner_all);
  ::setenv("QUILLMERE_NAVEGADOR", guion.c_str(), 1);

  quill::plataforma::ConfigVistaWeb c;
  c.carpeta_datos = dir / "datos";
  c.url = "about:blank";
  c.origen = "http://127.0.0.1:1/";
  bool fallo_inicio = false;
  c.al_fallar_inicio = [&] { fallo_inicio = true; };
  auto vista = quill::plataforma::crear_vista_web(*ventana_, c);
  if (!vista) GTEST_SKIP() << "sin WebKitGTK: " << vista.error();

  Salvavidas s(widget());
  int n = 0;
  ventana_->ejecutar([&](const Evento& ev, ControlBucle& ctl) {
    if (ev.tipo == TipoEvento::CierreSolicitado || fallo_inicio) return ctl.salir();
    if (ev.tipo != TipoEvento::Despertar) return;
    if (fs::exists(registro) && fs::file_size(registro) > 0) return ctl.salir();
    if (++n % 10 == 1) (*vista)->evaluar_script("location.href = 'https://example.org/foto?x=1';");
    ctl.despertar_en(steady_clock::now() + milliseconds(16));
  });
  ::unsetenv("QUILLMERE_NAVEGADOR");
  if (fallo_inicio) GTEST_SKIP() << "el proceso web de WebKitGTK no arranca en esta máquina";
  EXPECT_FALSE(s.disparado);
  std::ifstream f(registro);
  std::string primera;
  std::getline(f, primera);
  EXPECT_EQ(primera, "https://example.org/foto?x=1");
  vista->reset();
  fs::remove_all(dir);
}

// The engine's navigation to a dropped file is taken from it: the first path reaches the drop
// hook, decoded, and the view does not leave its page.
TEST_F(VentanaGtk, VistaWebEntregaElArchivoSoltadoAlGancho) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_soltar_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> soltados;
  bool fallo_inicio = false;
  quill::plataforma::ConfigVistaWeb c;
  c.carpeta_datos = dir / "datos";
  c.url = "file://" + (dir / "DSC%200001.NEF").string();
  c.origen = "http://127.0.0.1:1/";
  c.al_soltar = [&](std::string r) { soltados.push_back(std::move(r)); };
  c.al_fallar_inicio = [&] { fallo_inicio = true; };
  auto vista = quill::plataforma::crear_vista_web(*ventana_, c);
  if (!vista) GTEST_SKIP() << "sin WebKitGTK: " << vista.error();
  Salvavidas s(widget());
  ventana_->ejecutar([&](const Evento& ev, ControlBucle& ctl) {
    if (ev.tipo == TipoEvento::CierreSolicitado || fallo_inicio || !soltados.empty()) return ctl.salir();
    ctl.despertar_en(steady_clock::now() + milliseconds(16));
  });
  if (fallo_inicio && soltados.empty()) GTEST_SKIP() << "el proceso web de WebKitGTK no arranca en esta máquina";
  EXPECT_FALSE(s.disparado);
  EXPECT_EQ(soltados, std::vector<std::string>{(dir / "DSC 0001.NEF").string()});
  vista->reset();
  fs::remove_all(dir);
}

// A web process that ends before the first page is committed reports the failure from the
// loop, so start-up can fall back to browser mode.
TEST_F(VentanaGtk, VistaWebCuyoProcesoMuereAlInicioAvisa) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_muere_" + std::to_string(::getpid()));
  int avisos = 0;
  quill::plataforma::ConfigVistaWeb c;
  c.carpeta_datos = dir / "datos";
  c.url = "http://127.0.0.1:1/?k=x";
  c.origen = "http://127.0.0.1:1/";
  c.al_fallar_inicio = [&] { ++avisos; };
  auto vista = quill::plataforma::crear_vista_web(*ventana_, c);
  if (!vista) GTEST_SKIP() << "sin WebKitGTK: " << vista.error();
  void* h = ::dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  auto terminar = reinterpret_cast<void (*)(void*)>(::dlsym(h, "webkit_web_view_terminate_web_process"));
  ASSERT_NE(terminar, nullptr);
  terminar(gtk_bin_get_child(GTK_BIN(widget())));

  Salvavidas s(widget());
  ventana_->ejecutar([&](const Evento& ev, ControlBucle& ctl) {
    if (ev.tipo == TipoEvento::CierreSolicitado || avisos > 0) return ctl.salir();
    ctl.despertar_en(steady_clock::now() + milliseconds(16));
  });
  EXPECT_FALSE(s.disparado);
  EXPECT_EQ(avisos, 1);
  (*vista)->evaluar_script("1");  // a dead view ignores scripts
  vista->reset();
  fs::remove_all(dir);
}

}  // namespace
