// The gallery commands: whether La Tamborela is installed, and sending it a show.
#include "archivista/galeria.hpp"
#include "archivista/textos.hpp"
#include "comun/texto.hpp"
#include "main/comandos.hpp"
#include "main/peticion.hpp"
#include "main/respuesta.hpp"

namespace quill::comandos {

// Reports whether the gallery program is found, and sends it a set of photos as a show. Not
// finding it is a normal answer, `ok` with `instalada` false, and not an error.
Valor tamborela_estado(const Valor&, ContextoComandos&) {
  const auto ruta = archivista::localizar_tamborela();
  Valor v = respuesta_ok();
  v["instalada"] = ruta.has_value();
  // Stays a string when nothing is found, so the page never meets a null here.
  v["ruta_tamborela"] = ruta ? ruta_a_texto(*ruta) : std::string();
  return v;
}

Valor tamborela_transmitir(const Valor& p, ContextoComandos&) {
  namespace ta = archivista::textos;
  auto rutas = peticion::rutas(p, "rutas");
  if (!rutas) return respuesta_error(rutas.error());
  // The three texts have defaults, so `rutas` is the only field that can stop the request before
  // this call.
  auto r = archivista::tamborela_transmitir(*rutas, peticion::texto_o(p, "muestra", std::string(ta::kMuestraDefecto)),
                                            peticion::texto_o(p, "autor", std::string(ta::kAutorDefecto)),
                                            peticion::texto_o(p, "clima", std::string(ta::kClimaDefecto)));
  if (!r) return respuesta_error(r.error());
  Valor v = respuesta_ok();
  v["transmision"] = archivista::transmision_a_valor(*r);
  return v;
}

}  // namespace quill::comandos
