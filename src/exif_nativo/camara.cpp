// Camera name from Make and Model, and the rated shutter life looked up from it.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "comun/texto.hpp"
#include "exif_nativo/exif_foto.hpp"
#include "exif_nativo/tiff.hpp"

namespace quill::exif {
namespace {

// A rule matches when a token of the name equals one of `modelos` or when the name contains
// `contiene`. With both empty it matches every name, so such a rule must come last.
struct ReglaVida {
  std::uint32_t disparos;
  std::vector<std::string_view> modelos;  // whole tokens of the upper-cased name
  std::string_view contiene;              // substring of the upper-cased name, or empty
};

// First matching rule wins; the last one is the default.
const std::array<ReglaVida, 4>& reglas_vida() {
  // Entries must be upper case, because the name is upper-cased before the comparison. "ILCE-7"
  // has to be a substring rule: the tokenizer splits at the hyphen, so no token could equal it.
  static const std::array<ReglaVida, 4> reglas = {{
      {400000, {"D5", "D6", "D4", "D4S", "Z9", "Z8", "R1", "R3", "A1", "A9"}, {}},
      {200000, {"D850", "D810", "D800", "D750", "D780", "Z6", "Z7", "R5", "R6"}, "ILCE-7"},
      {150000, {"D7200", "D7500", "D500", "90D"}, {}},
      {100000, {}, {}},
  }};
  return reglas;
}

bool es_alfanumerico_ascii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The tokens are views into `s`, whose text must outlive them. "NIKON D850" gives "NIKON" and
// "D850".
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> t;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && !es_alfanumerico_ascii(s[i])) ++i;
    const std::size_t inicio = i;
    while (i < s.size() && es_alfanumerico_ascii(s[i])) ++i;
    if (i > inicio) t.push_back(s.substr(inicio, i - inicio));
  }
  return t;
}

}  // namespace

std::string componer_camara(std::string_view marca, std::string_view modelo) {
  const std::string marca_m = a_mayusculas(marca);
  const std::string modelo_m = a_mayusculas(modelo);
  // A make that already begins the model, ignoring case, is not repeated: "Canon" and "Canon EOS
  // R5" give "Canon EOS R5". An empty make is a prefix of anything, so the model stands alone; an
  // empty model leaves a trailing space for the trim below.
  std::string nombre = modelo_m.starts_with(marca_m) ? std::string(modelo)
                                                     : std::string(marca) + " " + std::string(modelo);
  return std::string(recortar_espacios_unicode(nombre));
}

std::uint32_t vida_util_de_camara(std::string_view camara) {
  const std::string nombre = a_mayusculas(camara);
  const auto t = tokens(nombre);
  for (const ReglaVida& r : reglas_vida()) {
    // Comparing whole tokens keeps "D5" from claiming "NIKON D500", which reaches the third rule
    // and gives 150000.
    const bool por_token = std::any_of(r.modelos.begin(), r.modelos.end(), [&](std::string_view m) {
      return std::find(t.begin(), t.end(), m) != t.end();
    });
    const bool por_texto = !r.contiene.empty() && nombre.find(r.contiene) != std::string::npos;
    if (por_token || por_texto || (r.modelos.empty() && r.contiene.empty())) return r.disparos;
  }
  return reglas_vida().back().disparos;
}

}  // namespace quill::exif
