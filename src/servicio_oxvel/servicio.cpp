/*
 * Works with the AI service's helpers on this machine through one HTTP request, a flag file and
 * child processes. No state is kept in memory, so each call looks at the disk afresh. The status
 * query always looks for the tray program, but consults the flag only when the request fails.
 * Toggling creates or removes that same flag, and both launchers check their target file before
 * starting it.
 */
#include "servicio_oxvel/servicio.hpp"

#include <system_error>

#include "comun/archivo.hpp"
#include "comun/plantilla.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/procesos.hpp"
#include "servicio_oxvel/cliente.hpp"
#include "servicio_oxvel/textos.hpp"

namespace fs = std::filesystem;

namespace quill::oxvel {

namespace {

constexpr unsigned kPlazoSaludMs = 450;

bool es_archivo_regular(const fs::path& p) {
  const auto m = plataforma::metadatos(p, true);
  return m && m->tipo == plataforma::TipoEntrada::archivo;
}

}  // namespace

fs::path ruta_bandera(const AjustesOxvel& a) { return a.bandera / textos::kNombreBandera; }

bool bandera_presente(const AjustesOxvel& a) { return plataforma::existe_entrada(ruta_bandera(a)); }

std::optional<fs::path> buscar_tray_oxvel(const AjustesOxvel& a) {
  fs::path p = a.herramientas / textos::kNombreTray;
  if (!es_archivo_regular(p)) return std::nullopt;
  return p;
}

EstadoOxvel consultar_estado_oxvel(const AjustesOxvel& a) {
  EstadoOxvel e;
  e.tray = buscar_tray_oxvel(a);
  auto r = peticion_oxvel(a, "GET", "/health", std::nullopt, kPlazoSaludMs);
  if (r) {
    e.activo = true;
    e.http_code = r.respuesta->estado;
    e.health = std::move(r.respuesta->cuerpo);
  } else {
    e.msg = std::move(r.error);
    // Read only in this branch: after a reply, ocupada_manual stays false even if the flag file
    // exists.
    e.ocupada_manual = bandera_presente(a);
  }
  return e;
}

CambioOcupada alternar_ocupada(const AjustesOxvel& a) {
  const fs::path p = ruta_bandera(a);
  const bool estaba = plataforma::existe_entrada(p);
  std::string fallo;
  if (!estaba) {
    OpcionesEscritura o;
    o.sincronizar = false;
    o.encabezado = false;
    if (auto w = escribir_archivo_atomico(p, textos::kContenidoBandera, o); !w) fallo = w.error();
  } else {
    std::error_code ec;
    // If the file vanished since the check, remove leaves ec clear and the toggle still reports
    // the resumed state. A non-empty directory at that path does set ec.
    fs::remove(p, ec);
    if (ec) fallo = ec.message();
  }
  CambioOcupada c;
  if (fallo.empty()) {
    c.ocupada = !estaba;
    c.msg = std::string(c.ocupada ? textos::kPausada : textos::kReanudada);
  } else {
    // A failed attempt proves nothing about the disk, so the state is looked up again instead of
    // being derived from estaba.
    c.ocupada = plataforma::existe_entrada(p);
    c.msg = std::string(textos::kNoCambiaOcupada) + fallo;
  }
  return c;
}

Resultado<std::string> lanzar_tray_oxvel(const AjustesOxvel& a) {
  const auto tray = buscar_tray_oxvel(a);
  if (!tray) return error(std::string(textos::kSinTray));
  auto r = plataforma::lanzar_proceso({tray->string()});
  if (!r) return error(std::string(textos::kNoIniciaTray) + r.error());
  return std::string(textos::kTrayIniciado);
}

Resultado<std::string> lanzar_indexador_oxvel(const AjustesOxvel& a, const std::string& carpeta) {
  const fs::path script = a.herramientas / textos::kNombreIndexador;
  if (!es_archivo_regular(script)) return error(std::string(textos::kSinIndexador));
  auto r = plataforma::lanzar_proceso({a.python, script.string(), carpeta});
  if (!r) return error(std::string(textos::kNoLanzaIndexador) + r.error());
  return rellenar(textos::kIndexando, carpeta);
}

}  // namespace quill::oxvel
