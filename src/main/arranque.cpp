// Program start-up on the main thread, in order: loop, window, refresh rate, hardware
// profile (with the network probe), shared objects, listener, server thread, address, web
// data folder, web view or browser mode, then the loop until the window closes.
#include "main/arranque.hpp"

#include <cstdlib>
#include <iostream>

#include "comun/archivo.hpp"
#include "estilos/biblioteca.hpp"
#include "main/contexto.hpp"
#include "main/servidor_http.hpp"
#include "plataforma/caja_mensaje.hpp"
#include "plataforma/carpetas.hpp"
#include "plataforma/procesos.hpp"
#include "plataforma/ventana.hpp"
#include "plataforma/vista_web.hpp"
#include "propiocepcion/perfil_hardware.hpp"
#include "ui_embebido/documento_ui.hpp"

namespace quill {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRefrescoDefectoHz = 60;
constexpr std::uint32_t kRefrescoMinimoPropioHz = 61;  // lower readings mean "default rate"

int fallo_fatal(std::string_view texto, const std::string& detalle) {
  std::cerr << texto << ": " << detalle << std::endl;
  return EXIT_FAILURE;
}

bool ajuste_activo(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v && std::string_view(v) == "1";
}

std::string pagina_runtime() {
  const char* v = std::getenv(kAjustePaginaRuntime);
  return (v && *v) ? v : std::string(kPaginaRuntimeDefecto);
}

// The interface goes to the system browser; the window stays empty. Failures to start the
// browser are ignored: the box still tells the address.
void modo_navegador(const std::string& url) {
  (void)plataforma::abrir_en_navegador(url);
  const auto r = plataforma::preguntar_si_no(std::string(textos_arranque::kTituloModoNavegador),
                                             texto_modo_navegador(url));
  if (r == plataforma::RespuestaCaja::Si) (void)plataforma::abrir_en_navegador(pagina_runtime());
}

}  // namespace

std::uint32_t refresco_desde_mhz(std::optional<std::uint32_t> mhz) {
  if (!mhz) return kRefrescoDefectoHz;
  const std::uint32_t hz = *mhz / 1000;
  return hz >= kRefrescoMinimoPropioHz ? hz : kRefrescoDefectoHz;
}

std::string origen_interfaz(std::uint16_t puerto) { return "http://127.0.0.1:" + std::to_string(puerto) + "/"; }

std::string url_interfaz(std::uint16_t puerto, std::string_view token) {
  return origen_interfaz(puerto) + "?k=" + std::string(token);
}

std::string texto_modo_navegador(std::string_view url) {
  std::string t;
  t += textos_arranque::kLineaSinRuntime;
  t += "\n\n";
  t += textos_arranque::kLineaAbierto;
  t += "\n";
  t += url;
  t += "\n\n";
  t += textos_arranque::kLineaPregunta;
  return t;
}

fs::path carpeta_datos_vista_web() { return plataforma::carpeta_datos_locales() / "QuillmereStudio" / "WebView2"; }

fs::path archivo_puerto_ui() { return plataforma::carpeta_quillmere() / "puerto_ui"; }

int arrancar_estudio(const OpcionesArranque& opciones) {
  // 1. The event loop.
  if (Estado e = plataforma::iniciar_bucle_eventos(); !e) return fallo_fatal(textos_arranque::kSinEventLoop, e.error());

  // 2. The window.
  plataforma::ConfigVentana cv;
  cv.titulo = std::string(textos_arranque::kTituloVentana);
  auto ventana_r = plataforma::Ventana::crear(cv);
  if (!ventana_r) return fallo_fatal(textos_arranque::kSinVentana, ventana_r.error());
  std::unique_ptr<plataforma::Ventana> ventana = std::move(ventana_r).valor();

  // 3-4. Refresh rate, GPU adapter, hardware profile (starts the network probe).
  const std::uint32_t hz = refresco_desde_mhz(ventana->refresco_mhz());
  auto perfil = std::make_shared<const PerfilHardware>(perfil_hardware(describir_adaptador(), hz));

  // 5. Shared objects.
  ContextoComandos ctx{perfil, std::make_shared<TelemetriaFrames>(), std::make_shared<RanuraUltimoLote>(),
                       std::make_shared<RanuraFrame>()};
  CanalScripts canal = crear_canal_scripts();

  // Temporaries left by a run that died mid-write, in the folders this program keeps (history,
  // remembered port, styles); photo and export folders are swept on their first write.
  barrer_temporales(plataforma::carpeta_quillmere());
  barrer_temporales(estilos::carpeta_estilos());

  // 6. Listener on 127.0.0.1 (the port of the last run first).
  auto escucha = abrir_escucha(archivo_puerto_ui());
  if (!escucha) return fallo_fatal(textos_arranque::kSinServidor, escucha.error());
  const std::uint16_t puerto = escucha->puerto();
  if (puerto == 0) return fallo_fatal(textos_arranque::kSinServidor, "no se pudo leer el puerto");

  // 7. Server thread; a failure to start it is ignored.
  const std::string token = token_de_lanzamiento();
  (void)lanzar_servidor(std::move(escucha).valor(), ctx, ConfigServidor{token, documento_ui()});

  // 8-9. Address and web data folder.
  const std::string url = url_interfaz(puerto, token);
  const fs::path datos_web = carpeta_datos_vista_web();
  plataforma::crear_carpeta_privada(datos_web);  // a failure is left to the web view

  // 10-11. Web view, or browser mode.
  EstadoBucleEventos* estado_vivo = nullptr;
  std::unique_ptr<plataforma::VistaWeb> vista;
  if (!ajuste_activo(kAjusteModoNavegador)) {
    plataforma::ConfigVistaWeb cw;
    cw.carpeta_datos = datos_web;
    cw.url = url;
    cw.origen = origen_interfaz(puerto);
    if (opciones.soltar) {
      cw.al_soltar = [soltar = opciones.soltar, emisor = canal.emisor](std::string ruta) {
        soltar(std::move(ruta), emisor);
      };
    }
    cw.al_fallar_inicio = [&estado_vivo, url] {
      if (estado_vivo) estado_vivo->vista_web = nullptr;
      modo_navegador(url);
    };
    auto v = plataforma::crear_vista_web(*ventana, cw);
    if (v) vista = std::move(v).valor();
  }
  if (!vista) modo_navegador(url);

  // 12. The loop.
  EstadoBucleEventos estado =
      estado_bucle(std::move(canal), perfil->refresco_hz, ctx.telemetria, vista.get(), opciones.soltar);
  estado_vivo = &estado;
  ventana->ejecutar([&estado](const plataforma::Evento& ev, plataforma::ControlBucle& control) {
    manejar_evento(estado, ev, control);
  });

  // 13. Release on the main thread; the server and probe threads end with the process.
  estado_vivo = nullptr;
  estado.vista_web = nullptr;
  vista.reset();
  ventana.reset();
  return EXIT_SUCCESS;
}

}  // namespace quill
