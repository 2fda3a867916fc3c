/*
 * Builds archive names as text and leaves the question of what is taken to the caller's predicate,
 * which nombre_libre asks for each candidate from nombre_con_contador.
 */
#include "archivista/nombres.hpp"

#include "comun/texto.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

std::string nombre_carpeta_seguro(std::string_view texto) {
  const std::string r = solo_letras_digitos_guion(texto);
  const auto a = r.find_first_not_of('_');
  if (a == std::string::npos) return {};
  const auto b = r.find_last_not_of('_');
  return r.substr(a, b - a + 1);
}

fs::path nombre_con_contador(const fs::path& destino, std::uint64_t n) {
  const std::string nombre = destino.filename().native();
  const auto punto = nombre.rfind('.');
  // The last dot decides, so "a.tar.gz" with 2 gives "a.tar_2.gz", while ".abc" counts as all stem
  // and gives ".abc_2".
  const bool con_extension = punto != std::string::npos && punto != 0;
  std::string tallo = con_extension ? nombre.substr(0, punto) : nombre;
  if (tallo.empty()) tallo = "foto";
  std::string nuevo = tallo + "_" + std::to_string(n);
  if (con_extension) nuevo += nombre.substr(punto);
  return destino.parent_path() / nuevo;
}

fs::path nombre_libre(const fs::path& destino, const Ocupado& ocupado, std::uint64_t desde) {
  if (desde == 0) {
    if (!ocupado(destino)) return destino;
    desde = 1;
  }
  // There is no upper bound: the loop ends only when `ocupado` returns false for some candidate.
  for (std::uint64_t n = desde;; ++n) {
    fs::path candidato = nombre_con_contador(destino, n);
    if (!ocupado(candidato)) return candidato;
  }
}

}  // namespace quill::archivista
