// The face analysis of one proxy picture sent as Base64 text, matched against the agenda.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"
#include "musculos/vision_personas/agenda.hpp"
#include "musculos/vision_personas/analisis.hpp"

namespace quill::vision {

struct AnalisisVision {
  std::vector<RostroDetectado> rostros;
  AgendaPersonas agenda;
};

// `data_url`: Base64 with or without a header ending in a comma. Decodes (at most
// kMaxPixelesVision pixels), finds faces and matches each one against cargar_agenda(raiz);
// `ruta` only recognises a photo already stored in the agenda. Errors: the two Spanish texts
// of a bad Base64 text and of bytes that are no picture.
Resultado<AnalisisVision> vision_analizar_foto(std::string_view data_url, std::string_view ruta,
                                               const std::optional<std::string>& raiz);

// Value tree for the `rostros` reply key.
Valor rostros_a_valor(const std::vector<RostroDetectado>& rostros);

}  // namespace quill::vision
