// Program start-up: the shared objects, the loopback server, the window with its web view (or
// browser mode), then the event loop until the window closes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "main/bucle_eventos.hpp"

namespace quill {

namespace textos_arranque {
inline constexpr std::string_view kTituloVentana = "QUILLMERE STUDIO — Cuarto Oscuro Nativo Druvo";
inline constexpr std::string_view kSinEventLoop = "No se pudo iniciar EventLoop";
inline constexpr std::string_view kSinVentana = "No se pudo crear la ventana";
inline constexpr std::string_view kSinServidor = "No se pudo abrir servidor local UI";
inline constexpr std::string_view kTituloModoNavegador = "Quillmere Studio • Modo Navegador";
inline constexpr std::string_view kLineaSinRuntime = "No se detectó WebKitGTK en este equipo.";
inline constexpr std::string_view kLineaAbierto = "Quillmere Studio ya se abrió en tu navegador web en:";
inline constexpr std::string_view kLineaPregunta =
    "¿Querés abrir la página oficial de WebKitGTK para usarlo en ventana nativa?";
}  // namespace textos_arranque

// Settings.
inline constexpr const char* kAjusteModoNavegador = "QUILLMERE_MODO_NAVEGADOR";  // "1": no web view
inline constexpr const char* kAjustePaginaRuntime = "QUILLMERE_PAGINA_WEBKIT";
inline constexpr std::string_view kPaginaRuntimeDefecto = "https://webkitgtk.org/";

struct OpcionesArranque {
  ManejadorSoltar soltar;  // drop ingest; empty: drops are ignored
};

// Runs the program on the main thread; returns the exit status once the window has closed
// (or a start-up failure has been written to the standard error stream).
int arrancar_estudio(const OpcionesArranque& opciones = {});

// ---- Pure pieces of start-up -----------------------------------------------------------------

// Hertz from the monitor's millihertz: 61 Hz or more is kept, anything else (unknown, 0, 1,
// up to 60) gives 60.
std::uint32_t refresco_desde_mhz(std::optional<std::uint32_t> mhz);

// "http://127.0.0.1:{port}/": the origin the web view stays on.
std::string origen_interfaz(std::uint16_t puerto);
// The initial address: origen_interfaz(port) + "?k=" + token.
std::string url_interfaz(std::uint16_t puerto, std::string_view token);

// The browser-mode box text: six lines, the address in the fourth.
std::string texto_modo_navegador(std::string_view url);

// The web view's data folder: carpeta_datos_locales() / "QuillmereStudio" / "WebView2".
std::filesystem::path carpeta_datos_vista_web();
// Where the port of the last run is remembered: carpeta_quillmere() / "puerto_ui".
std::filesystem::path archivo_puerto_ui();

}  // namespace quill
