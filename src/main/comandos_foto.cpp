// abrir_archivo, abrir_carpeta, cargar_ruta: opening photos by dialog, by folder and by path.
#include <string>

#include "estomago/cargar_foto.hpp"
#include "estomago/carpeta.hpp"
#include "estomago/textos.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "plataforma/dialogos.hpp"

namespace quill::comandos {

namespace {

// Opens a photo chosen in a dialog or named by path, and lists a chosen folder. Both ways of
// opening a photo end in this helper, so the page gets the same reply shape: the photo under
// `foto`, or the load error.
Valor responder_foto(const std::filesystem::path& ruta) {
  auto foto = estomago::cargar_foto(ruta);
  if (!foto) return respuesta_error(foto.error());
  Valor r = respuesta_ok();
  r["foto"] = estomago::foto_a_valor(std::move(*foto));
  return r;
}

}  // namespace

Valor abrir_archivo(const Valor&, ContextoComandos&) {
  const auto ruta = plataforma::dialogo_abrir();
  if (!ruta) return respuesta_cancelado();
  return responder_foto(*ruta);
}

Valor cargar_ruta(const Valor& peticion, ContextoComandos&) {
  // Read with `ruta`, not with the `ruta_o_vacia` of commands that fall back to a picker: no
  // dialog here could supply a path.
  const auto ruta = peticion::ruta(peticion, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  return responder_foto(*ruta);
}

Valor abrir_carpeta(const Valor&, ContextoComandos&) {
  const auto carpeta =
      plataforma::elegir_carpeta(std::string(plataforma::textos_dialogo::kTituloCarpetaFotos));
  if (!carpeta) return respuesta_cancelado();
  // A folder that was chosen but cannot be listed gives an error, unlike a dismissed picker, which
  // gives the cancelled reply.
  auto lista = estomago::listar_carpeta(*carpeta);
  if (!lista) return respuesta_error(lista.error());
  Valor r = respuesta_ok();
  r["carpeta"] = estomago::carpeta_a_valor(*lista);
  return r;
}

}  // namespace quill::comandos
