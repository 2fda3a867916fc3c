// People commands: the face analysis of a preview proxy and the people agenda. Thin adaptors
// from request fields to the vision and agenda operations.
#include <optional>
#include <string>

#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"
#include "musculos/vision_personas/agenda_archivo.hpp"
#include "musculos/vision_personas/textos.hpp"
#include "musculos/vision_personas/vision.hpp"

namespace quill::comandos {

namespace {

// A path field where absent and empty both mean "none"; any other text is checked.
Resultado<std::optional<std::string>> ruta_opcional(const Valor& p, std::string_view clave) {
  // The Resultado carries a refused path and the inner optional a missing one, so callers test for
  // the error first and only then pass the optional on.
  auto r = peticion::ruta_o_vacia(p, clave);
  if (!r) return Error{r.error()};
  if (r->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*r));
}

}  // namespace

// Both path fields are checked before any image work, so a bad path is refused even when a data
// URL is also present.
Valor vision_analizar_foto(const Valor& p, ContextoComandos&) {
  auto raiz = ruta_opcional(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  auto ruta = ruta_opcional(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  // The pointer borrows the text inside p, so a large picture is not copied. The is_object and
  // contains tests must come first, because indexing a const JSON value by a missing key is
  // undefined.
  const auto* data_url = p.is_object() && p.contains("data_url") && p["data_url"].is_string()
                             ? &p["data_url"].get_ref<const std::string&>()
                             : nullptr;
  // Missing data_url and ruta both arrive as empty text, while raiz stays an optional, so the
  // vision call can tell that no root was given.
  auto r = vision::vision_analizar_foto(data_url ? std::string_view(*data_url) : std::string_view(),
                                        ruta->value_or(""), *raiz);
  if (!r) return respuesta_error(r.error());
  Valor v = respuesta_ok();
  v["rostros"] = vision::rostros_a_valor(r->rostros);
  v["agenda"] = vision::agenda_a_valor(r->agenda);
  return v;
}

// Missing text fields become empty strings instead of errors here. The reply carries the agenda
// that the save returned, so no second load is needed.
Valor agenda_guardar_persona(const Valor& p, ContextoComandos&) {
  auto raiz = ruta_opcional(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  auto ruta = ruta_opcional(p, "ruta");
  if (!ruta) return respuesta_error(ruta.error());
  vision::DatosPersona datos;
  datos.nombre = peticion::texto_o(p, "nombre");
  datos.apodo = peticion::texto_o(p, "apodo");
  datos.contacto = peticion::texto_o(p, "contacto");
  datos.ruta = ruta->value_or("");
  // Without an array the embedding keeps its default. A number beyond the 32-bit float range
  // refuses the whole request before the agenda is touched.
  if (const Valor* e = peticion::lista(p, "embedding")) {
    auto numeros = peticion::numeros_a_vector_comprobado(*e);
    if (!numeros) return respuesta_error(vision::textos::kEmbeddingNoFinito);
    datos.embedding = std::move(*numeros);
  }
  auto agenda = vision::agenda_guardar_persona(*raiz, datos);
  if (!agenda) return respuesta_error(agenda.error());
  Valor v = respuesta_ok();
  v["agenda"] = vision::agenda_a_valor(*agenda);
  return v;
}

// Loading has no error branch here, so the only error this handler itself replies with is a
// refused raiz.
Valor agenda_listar_personas(const Valor& p, ContextoComandos&) {
  auto raiz = ruta_opcional(p, "raiz");
  if (!raiz) return respuesta_error(raiz.error());
  Valor v = respuesta_ok();
  v["agenda"] = vision::agenda_a_valor(vision::cargar_agenda(*raiz));
  return v;
}

}  // namespace quill::comandos
