/*
 * Answers a search by description using vectors from the AI service. The description is embedded
 * first, and if that fails the caller gets a reply asking for the local fallback. Otherwise the
 * folder's cached vectors are loaded, candidates without one are embedded up to a limit, the new
 * vectors are saved, and the candidates are ranked against the description. Once the description
 * has its vector, later failures just leave fewer candidates indexed and the reply is still ok.
 */
#include "servicio_oxvel/busqueda.hpp"

#include <optional>
#include <variant>

#include "comun/numeros.hpp"
#include "comun/plantilla.hpp"
#include "comun/rutas.hpp"
#include "comun/texto.hpp"
#include "estomago/tipos_foto.hpp"
#include "servicio_oxvel/cache_embeddings.hpp"
#include "servicio_oxvel/cliente.hpp"
#include "servicio_oxvel/textos.hpp"

namespace quill::oxvel {

namespace {

constexpr unsigned kPlazoTextoMs = 2500;
constexpr unsigned kPlazoImagenMs = 4000;
constexpr int kDimension = 512;

// `fallback_local` tells the caller to search without the service; `ok` stays false because no
// semantic result exists.
Valor respaldo(std::string msg) {
  return Valor{{"fallback_local", true}, {"msg", std::move(msg)}, {"ok", false}};
}

// The reply's vector when every element is a number within the float range and there is one
// at least; a reply of another status or shape gives none.
std::optional<std::vector<float>> vector_usable(const RespuestaOxvel& r) {
  if (r.estado != 200 || !r.cuerpo.is_object()) return std::nullopt;
  auto it = r.cuerpo.find("vector");
  if (it == r.cuerpo.end() || !it->is_array()) return std::nullopt;
  auto v = numeros_a_vector_comprobado(*it);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

Intercambio embeber_texto(const AjustesOxvel& a, const std::string& texto) {
  return peticion_oxvel(a, "POST", "/embed/text", Valor{{"dimension", kDimension}, {"texto", texto}}, kPlazoTextoMs);
}

// The description's vector, or the fallback reply.
std::variant<std::vector<float>, Valor> vector_de_consulta(const AjustesOxvel& a, const std::string& q) {
  // The reply may be read only after the test for a failed exchange, and 503 is handled before the
  // general status check so that it keeps its own message and flag.
  auto r = embeber_texto(a, q);
  if (!r) {
    // A key that cannot be sent is ours to mend, not the service being away.
    if (r.error == textos::kClaveInvalida) return respaldo(r.error);
    return respaldo(std::string(textos::kApagado));
  }
  const RespuestaOxvel& x = *r.respuesta;
  if (x.estado == 503) {
    // The stock reason stands unless the body is an object with a text `motivo`; a busy reply of
    // another shape is still reported as busy.
    std::string motivo(textos::kMotivoOcupado);
    if (x.cuerpo.is_object()) {
      auto m = x.cuerpo.find("motivo");
      if (m != x.cuerpo.end() && m->is_string()) motivo = m->get<std::string>();
    }
    Valor v = respaldo(rellenar(textos::kOcupado, motivo));
    v["ocupada"] = true;
    return v;
  }
  if (x.estado != 200) return respaldo(rellenar(textos::kOtroEstado, x.estado));
  auto v = vector_usable(x);
  if (!v) return respaldo(std::string(textos::kVectorVacio));
  return std::move(*v);
}

}  // namespace

// A bad entry is skipped rather than failing the list, and anything but an array gives an empty
// list. A missing or non-text `texto` stays empty, while `ruta` is required and must pass
// comprobar_ruta. Order and repeats are kept.
std::vector<Candidato> candidatos_desde_json(const Valor& candidatos) {
  std::vector<Candidato> r;
  if (!candidatos.is_array()) return r;
  for (const Valor& e : candidatos) {
    if (!e.is_object()) continue;
    auto ruta = e.find("ruta");
    if (ruta == e.end() || !ruta->is_string()) continue;
    Candidato c{ruta->get<std::string>(), {}};
    if (!comprobar_ruta(c.ruta)) continue;
    auto texto = e.find("texto");
    if (texto != e.end() && texto->is_string()) c.texto = texto->get<std::string>();
    r.push_back(std::move(c));
  }
  return r;
}

// nullopt means the file should be sent as an image: "A.JPG" is lowered to "jpg" and matches.
// Other files are described by name and context text, and a name that is not valid UTF-8 is left
// blank.
std::optional<std::string> texto_para_embeber(const Candidato& c) {
  const std::filesystem::path p(c.ruta);
  static constexpr std::string_view kImagenes[] = {"jpg", "jpeg", "png", "tif", "tiff", "webp"};
  if (auto ext = estomago::extension_de(p)) {
    const std::string e = ascii_minusculas(*ext);
    for (std::string_view i : kImagenes)
      if (e == i) return std::nullopt;
  }
  std::string nombre;
  if (auto n = estomago::nombre_archivo(p); n && es_utf8_valido(*n)) nombre = *n;
  return rellenar(textos::kPlantillaRaw, nombre, c.texto);
}

Valor buscar_semantica(const AjustesOxvel& a, const std::string& consulta, const std::string& raiz,
                       const std::vector<Candidato>& candidatos) {
  const std::string q(recortar_espacios_unicode(consulta));
  // A blank description is the user's to correct, so this reply carries no fallback flag and no
  // request is sent.
  if (q.empty()) return Valor{{"msg", std::string(textos::kSinDescripcion)}, {"ok", false}};
  auto consultado = vector_de_consulta(a, q);
  if (auto* v = std::get_if<Valor>(&consultado)) return std::move(*v);
  const std::vector<float>& vq = std::get<std::vector<float>>(consultado);

  CacheEmbeddings cache;
  if (!raiz.empty()) cache = cargar_cache(raiz).cache;
  // Holds just this search's vectors, so that saving passes on the additions and not the whole
  // loaded cache.
  CacheEmbeddings nuevas;
  unsigned n = 0;
  for (const Candidato& c : candidatos) {
    // `n` counts vectors obtained, not attempts, so refused candidates do not use up the limit.
    if (n >= kMaxNuevosPorBusqueda) break;
    // New vectors enter `cache` at once, so a path repeated in the list is not embedded twice.
    if (cache.contains(c.ruta)) continue;
    const auto texto = texto_para_embeber(c);
    Intercambio r = texto ? embeber_texto(a, *texto)
                          : peticion_oxvel(a, "POST", "/embed/image",
                                           Valor{{"dimension", kDimension}, {"ruta_imagen", c.ruta},
                                                 {"texto_contexto", c.texto}},
                                           kPlazoImagenMs);
    if (!r) {
      if (r.transporte) break;  // a service that is away or hanging would cost every candidate its wait
      continue;
    }
    auto v = vector_usable(*r.respuesta);
    if (!v) continue;
    // Copy first, then move: the next line empties `v`.
    cache.emplace(c.ruta, *v);
    nuevas.emplace(c.ruta, std::move(*v));
    ++n;
  }
  // Also reached after the early break, so vectors gained before the service went away are kept
  // for the next search. Without a root folder nothing is loaded or saved.
  if (!raiz.empty() && n > 0) guardar_en_cache(raiz, nuevas);

  Valor r{{"nuevos_indexados", n}, {"ok", true}};
  // Ranks the full candidate list against old and new vectors together, not just those indexed
  // now.
  r["resultados"] = resultados_a_valor(mejores_semantica_local(candidatos, cache, vq));
  return r;
}

}  // namespace quill::oxvel
