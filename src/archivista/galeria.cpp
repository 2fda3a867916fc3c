/*
 * Locates the gallery application's folder and writes a show into it as picture files plus a JSON
 * manifest. A transmission handles the photos one at a time, lists only those written or already
 * in place, and writes the manifest last, from that list. The set of used names lives for one call
 * and keeps works of the same name apart within it.
 */
#include "archivista/galeria.hpp"

#include <cstdlib>
#include <set>
#include <system_error>

#include "archivista/nombres.hpp"
#include "archivista/textos.hpp"
#include "comun/archivo.hpp"
#include "comun/texto.hpp"
#include "estomago/cargar_foto.hpp"
#include "estomago/preview_jpeg.hpp"
#include "estomago/tipos_foto.hpp"
#include "plataforma/archivos.hpp"
#include "plataforma/carpetas.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

namespace {

constexpr std::string_view kDatosLounge = "datos_lounge";
constexpr std::string_view kInterfazEscritorio = "interfaz_escritorio";
constexpr std::string_view kCarpetaMuestras = "corvane_gallery_quillmere";

// The error_code overload makes a missing or unreadable path count as no folder instead of
// throwing.
bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The work's file name in the show: "{stem}.jpg" for a RAW, the file's own name otherwise.
std::string nombre_obra(const fs::path& ruta, bool raw) {
  const auto nombre = estomago::nombre_archivo(ruta);
  const bool usable = nombre && !nombre->empty() && es_utf8_valido(*nombre);
  if (!raw) return usable ? *nombre : std::string(textos::kObraDefecto) + ".jpg";
  std::string stem;
  if (usable) {
    const std::size_t punto = nombre->rfind('.');
    // A leading dot is not taken as the start of an extension: "IMG_1.CR2" gives "IMG_1", while
    // ".CR2" stays whole and becomes ".CR2.jpg".
    stem = (punto == std::string::npos || punto == 0) ? *nombre : nombre->substr(0, punto);
  }
  if (stem.empty()) stem = std::string(textos::kObraDefecto);
  return stem + ".jpg";
}

// Same file (device and inode) at both paths.
bool mismo_archivo(const fs::path& a, const fs::path& b) {
  // If either path has no metadata the answer is false, which is the ordinary case of a
  // destination that does not exist yet.
  const auto ma = plataforma::metadatos(a), mb = plataforma::metadatos(b);
  return ma && mb && ma->dispositivo == mb->dispositivo && ma->inodo == mb->inodo;
}

OpcionesEscritura opciones_obra() {
  OpcionesEscritura o;
  o.sincronizar = false;
  return o;
}

}  // namespace

std::vector<fs::path> carpetas_candidatas_tamborela() {
  std::vector<fs::path> r;
  const char* v = std::getenv("QUILLMERE_TAMBORELA_CANDIDATAS");
  if (!v || !*v) return {fs::path("/LaTamborela"), plataforma::carpeta_personal() / "LaTamborela"};
  std::string_view s(v);
  while (!s.empty()) {
    // Without a further colon `p` is npos and the piece is all the remaining text. A value of only
    // colons gives an empty list, not the default folders.
    const std::size_t p = s.find(':');
    const std::string_view pieza = s.substr(0, p);
    if (!pieza.empty()) r.emplace_back(std::string(pieza));
    if (p == std::string_view::npos) break;
    s.remove_prefix(p + 1);
  }
  return r;
}

std::optional<fs::path> localizar_tamborela(const std::vector<fs::path>& candidatas, const fs::path& ultima) {
  // Both sub-folders are tried on one candidate before moving on, so the order of the candidates
  // weighs more than which sub-folder is found.
  for (const fs::path& c : candidatas) {
    if (es_carpeta(c / kDatosLounge)) return c;
    if (es_carpeta(c / kInterfazEscritorio)) return c;
  }
  if (!ultima.empty() && es_carpeta(ultima)) return ultima;
  return std::nullopt;
}

std::optional<fs::path> localizar_tamborela() {
  return localizar_tamborela(carpetas_candidatas_tamborela(), plataforma::carpeta_datos_locales() / "LaTamborela");
}

Resultado<ResultadoTransmision> tamborela_transmitir(const std::vector<std::string>& rutas, const std::string& muestra,
                                                    const std::string& autor, const std::string& clima) {
  const auto instalacion = localizar_tamborela();
  if (!instalacion) return error(std::string(textos::kSinTamborela));
  // Only the folder takes the safe name; the manifest keeps the show's name as it was given.
  std::string nombre_muestra = nombre_carpeta_seguro(muestra);
  if (nombre_muestra.empty()) nombre_muestra = std::string(textos::kMuestraDefecto);
  const fs::path carpeta = *instalacion / kDatosLounge / kCarpetaMuestras / nombre_muestra;
  std::error_code ec;
  // An existing folder is no error here, so a show can be sent again into the same place.
  fs::create_directories(carpeta, ec);
  if (ec) return error(ec.message());

  Valor obras = Valor::array();
  std::set<std::string> usados;  // names written by this transmission
  for (const std::string& texto : rutas) {
    const fs::path ruta(texto);
    const bool raw = estomago::es_archivo_raw(ruta);
    // Opened before a name is chosen; the same handle then serves the preview extraction or the
    // copy.
    auto abierto = abrir_archivo_regular(ruta);
    if (!abierto) continue;
    // The test looks at names from this call, not at files on disk, so leftovers of an earlier
    // transmission do not count as taken.
    const fs::path destino = nombre_libre(carpeta / nombre_obra(ruta, raw),
                                          [&](const fs::path& p) { return usados.contains(p.filename().string()); });
    // Starts as success so that a photo which already is its destination falls through to the
    // listing without a write.
    Estado escrito = exito();
    if (raw) {
      // The size is checked first because the next step loads the whole RAW into memory.
      if (abierto->tamano() > estomago::kMaxBytesFoto) continue;
      auto bytes = abierto->pread_todo(0, static_cast<std::size_t>(abierto->tamano()));
      if (!bytes) continue;
      const auto tramo = estomago::extraer_preview_jpeg(*bytes);
      if (!tramo) continue;
      escrito = escribir_archivo_atomico(
          destino, std::string_view(*bytes).substr(static_cast<std::size_t>(tramo->posicion),
                                                   static_cast<std::size_t>(tramo->longitud)),
          opciones_obra());
    } else if (!mismo_archivo(ruta, destino)) {
      escrito = copiar_archivo_atomico(*abierto, destino, opciones_obra());
    }
    if (!escrito) continue;
    const std::string archivo = destino.filename().string();
    // Recorded only after a successful write, so a failed work leaves its name free for a later
    // one.
    usados.insert(archivo);
    obras.push_back(Valor{{"archivo", archivo}, {"autor", autor}, {raw ? "origen_raw" : "origen", texto}});
  }

  Valor manifiesto{{"autor", autor},
                   {"clima", clima},
                   {"ecosistema", std::string(textos::kEcosistema)},
                   {"muestra", muestra},
                   {"schema", std::string(textos::kEsquemaMuestra)}};
  manifiesto["obras"] = std::move(obras);
  (void)escribir_archivo_atomico(carpeta / kNombreManifiestoMuestra, serializar_bonito(manifiesto), opciones_obra());

  ResultadoTransmision r;
  r.carpeta_destino = ruta_a_texto(carpeta);
  // Counted from the manifest, since `obras` has been moved into it; skipped photos are not
  // included.
  r.cantidad_obras = manifiesto["obras"].size();
  r.clima = clima;
  return r;
}

Valor transmision_a_valor(const ResultadoTransmision& r) {
  return Valor{{"cantidad_obras", r.cantidad_obras}, {"carpeta_destino", r.carpeta_destino}, {"clima", r.clima}};
}

}  // namespace quill::archivista
