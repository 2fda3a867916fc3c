// Which addresses the web view may show.
#include <string>

#include "comun/texto.hpp"
#include "plataforma/vista_web.hpp"

namespace quill::plataforma {

namespace {
struct ReglaEsquema {
  std::string_view esquema;  // lower case, with the colon
  DecisionNavegacion decision;
};
// The page's own downloads (blob:, data:) and blank frames stay; file: is the engine's
// navigation to a dropped file.
constexpr ReglaEsquema kReglas[] = {
    {"blob:", DecisionNavegacion::Permitir},   {"data:", DecisionNavegacion::Permitir},
    {"about:", DecisionNavegacion::Permitir},  {"file:", DecisionNavegacion::Soltado},
    {"http:", DecisionNavegacion::NavegadorSistema}, {"https:", DecisionNavegacion::NavegadorSistema},
};
}  // namespace

DecisionNavegacion decidir_navegacion(std::string_view uri, std::string_view origen) {
  if (!origen.empty() && uri.substr(0, origen.size()) == origen) return DecisionNavegacion::Permitir;
  const auto dos_puntos = uri.find(':');
  if (dos_puntos == std::string_view::npos) return DecisionNavegacion::Ignorar;
  const std::string esquema = a_minusculas(uri.substr(0, dos_puntos + 1));
  for (const ReglaEsquema& r : kReglas)
    if (esquema == r.esquema) return r.decision;
  return DecisionNavegacion::Ignorar;
}

}  // namespace quill::plataforma
