/*
 * Collects the service's settings from environment variables, treating an empty variable like an
 * unset one and falling back to a default for all but the key.
 */
#include "servicio_oxvel/ajustes.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "plataforma/carpetas.hpp"

namespace quill::oxvel {

namespace {

std::string variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? std::string(v) : std::string();
}

std::uint16_t puerto_de(std::string_view t) {
  unsigned n = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole text must be a number: "8765x", "-1" and an empty text give the default, as do 0 and
  // 70000.
  if (ec != std::errc{} || fin != t.data() + t.size() || n == 0 || n > 65535) return kPuertoDefecto;
  return static_cast<std::uint16_t>(n);
}

}  // namespace

AjustesOxvel ajustes_oxvel() {
  AjustesOxvel a;
  a.puerto = puerto_de(variable("QUILLMERE_OXVEL_PUERTO"));
  a.clave = variable("QUILLMERE_OXVEL_CLAVE");
  const std::string h = variable("QUILLMERE_OXVEL_HERRAMIENTAS");
  a.herramientas = h.empty() ? plataforma::carpeta_datos_locales() / "Oxvel" : std::filesystem::path(h);
  const std::string b = variable("QUILLMERE_OXVEL_BANDERA");
  // Needs `herramientas` already set, since that is its default.
  a.bandera = b.empty() ? a.herramientas : std::filesystem::path(b);
  if (std::string p = variable("QUILLMERE_PYTHON"); !p.empty()) a.python = std::move(p);
  return a;
}

}  // namespace quill::oxvel
