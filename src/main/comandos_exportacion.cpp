// exportar_imagen and exportar_16bit_raw (the Save dialog, then the export) and archivista_miniatura.
#include "estomago/miniaturas.hpp"
#include "estomago/textos.hpp"
#include "exportacion/exportar_16bit.hpp"
#include "exportacion/exportar_imagen.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "plataforma/dialogos.hpp"

namespace quill::comandos {

namespace {
// Exports photos to a file the user picks, and returns thumbnails as data URLs. Both exports
// follow one path: read the fields, check the requested size, open the Save dialog, then export. A
// refused size or a dismissed dialog ends the command before the export is called. One export
// takes its image from the page as a data URL, while the other starts from a RAW path, parameters
// and the hardware tier.
Valor responder(const Resultado<std::string>& r) {
  return r ? Valor{{"ok", true}, {"msg", *r}} : respuesta_error(r.error());
}

// The output size as asked (beyond 32 bits too), refused over the caps before any dialog.
Estado tamano_admisible(const Valor& pet, const std::string& formato) {
  // A missing side counts as 0, and comprobar_tamano_salida decides whether that is admissible for
  // the format.
  return exportacion::comprobar_tamano_salida(peticion::cuenta(pet, "ancho").value_or(0),
                                              peticion::cuenta(pet, "alto").value_or(0), formato);
}
}  // namespace

Valor exportar_imagen(const Valor& pet, ContextoComandos&) {
  // A view avoids copying the whole encoded image; it relies on `pet`, which stays alive through
  // the export call below.
  const std::string_view data_url = peticion::texto_vista(pet, "data_url");
  const std::uint32_t ancho = peticion::pixeles(pet, "ancho"), alto = peticion::pixeles(pet, "alto");
  const std::string formato = peticion::texto_o(pet, "formato", "jpg");
  const std::string espacio = peticion::texto_o(pet, "espacio", "sRGB");
  const std::string nombre = peticion::texto_o(pet, "nombre_sugerido", "quillmere");
  // Checked ahead of the dialog so that the user is not asked for a destination that would go
  // unused.
  if (auto e = tamano_admisible(pet, formato); !e) return respuesta_error(e.error());
  const int calidad = exportacion::calidad_jpeg(peticion::valor(pet, "calidad"));
  auto destino = plataforma::dialogo_guardar(nombre, formato);
  if (!destino) return respuesta_cancelado();
  return responder(exportacion::exportar_imagen(data_url, destino->string(), ancho, alto, formato, espacio, calidad));
}

Valor exportar_16bit_raw(const Valor& pet, ContextoComandos& ctx) {
  const auto ruta_raw = peticion::ruta_o_vacia(pet, "ruta_raw");
  if (!ruta_raw) return respuesta_error(ruta_raw.error());
  const std::uint32_t ancho = peticion::pixeles(pet, "ancho"), alto = peticion::pixeles(pet, "alto");
  const std::string formato = peticion::texto_o(pet, "formato", "tiff");
  const std::string nombre = peticion::texto_o(pet, "nombre_sugerido", "quillmere_16bit");
  exportacion::ParamsExportGpu params;
  // Missing or unreadable `params` leave the default-constructed set in place, so the export goes
  // ahead instead of failing.
  if (auto v = peticion::valor(pet, "params"))
    if (auto leidos = exportacion::params_export_desde_valor(*v)) params = *leidos;
  if (auto e = tamano_admisible(pet, formato); !e) return respuesta_error(e.error());
  // Filled by position, quality first and rotation second, so reordering the fields of
  // AjustesSalida would break this line.
  const exportacion::AjustesSalida ajustes{exportacion::calidad_jpeg(peticion::valor(pet, "calidad")),
                                           exportacion::giro_desde_valor(peticion::valor(pet, "geometria"))};
  auto destino = plataforma::dialogo_guardar(nombre, formato);
  if (!destino) return respuesta_cancelado();
  // The tier comes from the shared hardware profile, which is why this handler uses the context
  // and the other two here do not.
  return responder(exportacion::exportar_16bit_raw(*ruta_raw, destino->string(), ctx.perfil->tier, params, ancho,
                                                   alto, formato, nullptr, ajustes));
}

Valor archivista_miniatura(const Valor& pet, ContextoComandos&) {
  const auto ruta = peticion::ruta_o_vacia(pet, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  // An empty path gets through the reader without an error, so it is stopped here with its own
  // message.
  if (ruta->empty()) return respuesta_error(std::string(estomago::textos_miniaturas::kFaltaRuta));
  auto r = estomago::archivista_miniatura(*ruta);
  return r ? Valor{{"ok", true}, {"data_url", *r}} : respuesta_error(r.error());
}

}  // namespace quill::comandos
