/*
 * Runs one analysis from text to result: decode the proxy, find the faces, load the agenda and
 * write the match into each face. Only decoding can fail the call; an agenda that cannot be used
 * just leaves the faces unnamed. The agenda returned is the very copy used for matching, so ids
 * and names agree with it.
 */
#include "musculos/vision_personas/vision.hpp"

#include "codec/base64.hpp"
#include "codec/decodificar.hpp"
#include "musculos/vision_personas/agenda_archivo.hpp"
#include "musculos/vision_personas/firma.hpp"
#include "musculos/vision_personas/textos.hpp"

namespace quill::vision {

namespace {

// The decoded proxy; the Base64 text's bytes are dropped as soon as the picture exists.
Resultado<codec::Imagen> decodificar_proxy(std::string_view data_url) {
  // The comma is not a Base64 character, so the first one can only end a header:
  // "data:image/png;base64,AAAA" leaves "AAAA", and text without a comma is used whole.
  if (const auto coma = data_url.find(','); coma != std::string_view::npos) data_url.remove_prefix(coma + 1);
  auto bytes = codec::decodificar_base64(data_url);
  if (!bytes) return error(std::string(textos::kErrorBase64) + bytes.error());
  // The pixel limit goes into the decoder, since checking the finished picture would come after
  // its memory was taken.
  auto d = codec::decodificar(*bytes, kMaxPixelesVision);
  if (!d) return error(std::string(textos::kErrorImagen) + d.error());
  return std::move(d->imagen);
}

Valor numeros(const float* v, std::size_t n) {
  Valor a = Valor::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<double>(v[i]));
  return a;
}

// An unmatched face keeps its keys with null values, so every entry in the reply has the same
// shape.
Valor texto_o_nulo(const std::optional<std::string>& t) { return t ? Valor(*t) : Valor(nullptr); }

}  // namespace

Resultado<AnalisisVision> vision_analizar_foto(std::string_view data_url, std::string_view ruta,
                                               const std::optional<std::string>& raiz) {
  auto d = decodificar_proxy(data_url);
  if (!d) return Error{d.error()};
  AnalisisVision r;
  r.rostros = analizar_rostros(*d);
  // Loaded once for all faces, and only after decoding succeeded, so a bad picture costs no agenda
  // read.
  r.agenda = cargar_agenda(raiz);
  for (RostroDetectado& f : r.rostros) {
    Coincidencia m = emparejar(f.embedding, ruta, r.agenda);
    // Moving is fine because `m` is made anew for each face; without a match the ids stay unset
    // and the similarity is 0.
    f.persona_id = std::move(m.persona_id);
    f.persona_nombre = std::move(m.persona_nombre);
    f.similitud = m.similitud;
  }
  return r;
}

Valor rostros_a_valor(const std::vector<RostroDetectado>& rostros) {
  Valor a = Valor::array();
  for (const RostroDetectado& f : rostros)
    a.push_back(Valor{{"caja", numeros(f.caja.data(), f.caja.size())},
                      {"ojo_izq", numeros(f.ojo_izq.data(), 2)},
                      {"ojo_der", numeros(f.ojo_der.data(), 2)},
                      {"es_persona", f.es_persona},
                      {"foco_ocular", f.foco_ocular},
                      {"embedding", numeros(f.embedding.data(), f.embedding.size())},
                      {"persona_id", texto_o_nulo(f.persona_id)},
                      {"persona_nombre", texto_o_nulo(f.persona_nombre)},
                      {"similitud", static_cast<double>(f.similitud)}});
  return a;
}

}  // namespace quill::vision
