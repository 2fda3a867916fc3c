// Search by description: the service embeds the text, photo vectors come from the root's
// cache (at most ten new ones per search, asked of the service), the program ranks by cosine.
#pragma once
#include <string>
#include <vector>

#include "comun/json.hpp"
#include "servicio_oxvel/ajustes.hpp"
#include "servicio_oxvel/puntuacion.hpp"

namespace quill::oxvel {

// New vectors asked of the service in one search at the most.
inline constexpr unsigned kMaxNuevosPorBusqueda = 10;

// The objects of `candidatos` whose `ruta` is a usable path text (`texto` "" unless a text),
// in order, repeats kept; anything else is skipped.
std::vector<Candidato> candidatos_desde_json(const Valor& candidatos);

// The text embedded for a photo the service cannot read as an image: "Fotografía RAW {name}
// {texto}", or nullopt when the photo goes to "/embed/image" (jpg, jpeg, png, tif, tiff, webp
// in any letter case).
std::optional<std::string> texto_para_embeber(const Candidato& c);

// The whole reply of the search: ranked ({nuevos_indexados, ok, resultados}), the empty
// description, or one of the fallbacks ({fallback_local, msg, ok false}, `ocupada` when busy).
// An empty `raiz` uses no cache file.
Valor buscar_semantica(const AjustesOxvel& a, const std::string& consulta, const std::string& raiz,
                       const std::vector<Candidato>& candidatos);

}  // namespace quill::oxvel
