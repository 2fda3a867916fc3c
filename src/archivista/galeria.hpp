// The link to the sibling gallery application, La Tamborela: found by its install folder, it
// receives a show as a folder of works (a RAW as its embedded JPEG) and a manifest.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::archivista {

inline constexpr std::string_view kNombreManifiestoMuestra = "manifiesto_corvane.json";

// QUILLMERE_TAMBORELA_CANDIDATAS split at ':' (empty pieces skipped); unset or empty:
// "/LaTamborela" and "$HOME/LaTamborela".
std::vector<std::filesystem::path> carpetas_candidatas_tamborela();

// The first candidate holding a folder "datos_lounge", else the first holding
// "interfaz_escritorio", else `ultima` when it is a folder (no sub-folder needed). Links are
// followed; nothing is created.
std::optional<std::filesystem::path> localizar_tamborela(const std::vector<std::filesystem::path>& candidatas,
                                                         const std::filesystem::path& ultima);
// With the settings: the candidates, then "LaTamborela" in the per-user data folder.
std::optional<std::filesystem::path> localizar_tamborela();

struct ResultadoTransmision {
  std::string carpeta_destino;
  std::uint64_t cantidad_obras = 0;
  std::string clima;
};

// Writes each regular file of `rutas` into install / "datos_lounge" /
// "corvane_gallery_quillmere" / the show's safe name: a RAW as "{stem}.jpg" of its largest
// embedded JPEG, any other file copied under its name; then the manifest. Works and manifest go
// through a temporary file and a rename; a photo that already is its destination is listed,
// not copied onto itself; two works of one name take the "_1" rule. Paths that cannot be
// read, RAWs without a preview and failed writes are skipped. Errors: no installation, the
// system's text when the show folder cannot be made.
Resultado<ResultadoTransmision> tamborela_transmitir(const std::vector<std::string>& rutas, const std::string& muestra,
                                                    const std::string& autor, const std::string& clima);

Valor transmision_a_valor(const ResultadoTransmision& r);

}  // namespace quill::archivista
