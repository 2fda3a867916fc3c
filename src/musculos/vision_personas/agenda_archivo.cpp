/*
 * Loads the people agenda from disk and changes it by rereading the file, editing the copy in
 * memory and writing the whole back. Both changing paths hold the file's lock from the read to the
 * write, since a save that read in between would overwrite the other's result. A file that exists
 * but does not parse stops them before anything is written, while plain loading turns the same
 * failure into an empty agenda. The merge step touches neither disk nor clock, so its caller
 * supplies both.
 */
#include "musculos/vision_personas/agenda_archivo.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "comun/archivo.hpp"
#include "comun/texto.hpp"
#include "musculos/vision_personas/firma.hpp"
#include "musculos/vision_personas/textos.hpp"
#include "plataforma/carpetas.hpp"

namespace fs = std::filesystem;

namespace quill::vision {

namespace {

// What reading the file gave: the agenda, or why an existing file cannot be used.
struct Lectura {
  AgendaPersonas agenda;
  // Unset both for a good read and for a missing file, so a first save starts from an empty
  // agenda. When it is set, `agenda` is empty only because nothing was read and must not be
  // written back.
  std::optional<std::string> fallo;
};

Lectura leer(const fs::path& ruta) {
  Lectura r;
  std::error_code ec;
  // An error from the existence check itself falls through to the read, which reports it, instead
  // of passing for a missing agenda.
  if (!fs::exists(ruta, ec) && !ec) return r;  // no agenda yet
  auto bytes = leer_archivo(ruta, kMaxBytesAgenda);
  if (!bytes) {
    r.fallo = bytes.error();
    return r;
  }
  auto agenda = leer_agenda(*bytes);
  if (!agenda) {
    r.fallo = agenda.error();
    return r;
  }
  r.agenda = std::move(*agenda);
  return r;
}

// One lock per agenda file, so two quick saves in this process never drop a person.
std::shared_ptr<std::mutex> cerrojo_de(const fs::path& ruta) {
  static std::mutex m;
  static std::map<std::string, std::shared_ptr<std::mutex>> cerrojos;
  std::error_code ec;
  // Relative and absolute spellings of one path must give the same key, or two saves to one file
  // would take different locks.
  const fs::path absoluta = fs::absolute(ruta, ec).lexically_normal();
  std::lock_guard l(m);
  auto& c = cerrojos[ec ? ruta.native() : absoluta.native()];
  if (!c) c = std::make_shared<std::mutex>();
  return c;
}

// The agenda written whole, atomically; a new file is private.
Estado guardar(const fs::path& ruta, const AgendaPersonas& agenda) {
  auto texto = escribir_agenda(agenda);
  if (!texto) return Error{texto.error()};
  OpcionesEscritura opciones;
  opciones.modo_nuevo = 0600;  // face signatures are personal data
  if (auto w = escribir_archivo_atomico(ruta, *texto, opciones); !w)
    return error(std::string(textos::kErrorGuardar) + w.error());
  return exito();
}

bool finito(const std::vector<float>& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

fs::path ruta_agenda(const std::optional<std::string>& raiz) {
  std::error_code ec;
  if (raiz && !raiz->empty() && fs::is_directory(*raiz, ec)) return fs::path(*raiz) / kArchivoAgenda;
  return plataforma::carpeta_junto_al_programa(std::string(kArchivoAgenda));
}

AgendaPersonas cargar_agenda(const std::optional<std::string>& raiz) {
  Lectura l = leer(ruta_agenda(raiz));
  return l.fallo ? AgendaPersonas{} : std::move(l.agenda);
}

std::uint64_t ms_desde_1970() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 1;
}

Estado fusionar_persona(AgendaPersonas& agenda, const DatosPersona& datos, std::uint64_t ms_ahora) {
  const std::string nombre(recortar_espacios_unicode(datos.nombre));
  // Both checks run before `agenda` is touched, so an error leaves it as it was.
  if (nombre.empty()) return error(textos::kNombreVacio);
  if (!finito(datos.embedding)) return error(textos::kEmbeddingNoFinito);
  const std::string apodo(recortar_espacios_unicode(datos.apodo));
  const std::string contacto(recortar_espacios_unicode(datos.contacto));
  for (PersonaAgendada& p : agenda.personas) {
    if (!igual_sin_mayusculas_ascii(p.nombre, nombre)) continue;
    // A blank nickname or contact means nothing new was given, so the stored one stays.
    if (!apodo.empty()) p.apodo = apodo;
    if (!contacto.empty()) p.contacto = contacto;
    if (!datos.ruta.empty() && std::find(p.fotos.begin(), p.fotos.end(), datos.ruta) == p.fotos.end())
      p.fotos.push_back(datos.ruta);
    if (!datos.embedding.empty() && datos.embedding.size() == p.centroide.size()) {
      // Running mean weighted by the samples already merged: with 3 samples, a stored 0.2 and a
      // new 0.6 give (0.2 * 3 + 0.6) / 4 = 0.3. The mean of unit vectors is shorter than one,
      // hence the normalisation afterwards.
      const float n = static_cast<float>(std::max<std::uint32_t>(p.muestras, 1));
      for (std::size_t i = 0; i < p.centroide.size(); ++i)
        p.centroide[i] = (p.centroide[i] * n + datos.embedding[i]) / (n + 1.0f);
      normalizar(p.centroide);
      // The count stops at its maximum, because wrapping to 0 would let the next face outweigh all
      // the earlier ones.
      if (p.muestras < std::numeric_limits<std::uint32_t>::max()) ++p.muestras;
    }
    return exito();
  }
  PersonaAgendada p;
  std::uint64_t ms = ms_ahora;
  // Ids must be unique within the agenda: if "per_1000" is taken, a second person added in the
  // same millisecond becomes "per_1001".
  const auto libre = [&](const std::string& id) {
    for (const PersonaAgendada& q : agenda.personas)
      if (q.id == id) return false;
    return true;
  };
  while (!libre("per_" + std::to_string(ms))) ++ms;
  p.id = "per_" + std::to_string(ms);
  p.nombre = nombre;
  p.apodo = apodo;
  p.contacto = contacto;
  p.centroide = datos.embedding;
  normalizar(p.centroide);
  if (!datos.ruta.empty()) p.fotos.push_back(datos.ruta);
  p.muestras = datos.embedding.empty() ? 0 : 1;
  agenda.personas.push_back(std::move(p));
  return exito();
}

Resultado<AgendaPersonas> agenda_guardar_persona(const std::optional<std::string>& raiz,
                                                 const DatosPersona& datos,
                                                 const std::function<std::uint64_t()>& reloj_ms) {
  // Checked here as well as in the merge, so a bad request takes no lock, reads no file and gets
  // its own error even when the agenda is unreadable.
  if (recortar_espacios_unicode(datos.nombre).empty()) return error(textos::kNombreVacio);
  if (!finito(datos.embedding)) return error(textos::kEmbeddingNoFinito);
  const fs::path ruta = ruta_agenda(raiz);
  const auto cerrojo = cerrojo_de(ruta);
  std::lock_guard l(*cerrojo);
  Lectura lectura = leer(ruta);
  if (lectura.fallo)
    return error(std::string(textos::kAgendaIlegible) + ruta_a_texto(ruta) + " (" + *lectura.fallo + ")");
  AgendaPersonas agenda = std::move(lectura.agenda);
  if (auto f = fusionar_persona(agenda, datos, reloj_ms()); !f) return Error{f.error()};
  if (auto w = guardar(ruta, agenda); !w) return Error{w.error()};
  return agenda;
}

Estado agenda_mover_fotos(const fs::path& archivo,
                          const std::vector<std::pair<std::string, std::string>>& movidas) {
  if (movidas.empty()) return exito();
  const auto cerrojo = cerrojo_de(archivo);
  std::lock_guard l(*cerrojo);
  Lectura lectura = leer(archivo);
  if (lectura.fallo) return exito();  // an agenda that does not read is never replaced
  // The views point into `movidas`, which outlives the map. When a source path is listed twice,
  // the first target wins.
  std::unordered_map<std::string_view, std::string_view> nuevas;
  for (const auto& [desde, hasta] : movidas) nuevas.emplace(desde, hasta);
  bool cambio = false;
  for (PersonaAgendada& p : lectura.agenda.personas) {
    std::vector<std::string> fotos;
    fotos.reserve(p.fotos.size());
    for (std::string& f : p.fotos) {
      const auto it = nuevas.find(f);
      // A move onto the same path is no change and must not cause a rewrite.
      if (it != nuevas.end() && it->first != it->second) {
        f = std::string(it->second);
        cambio = true;
      }
      // Rebuilding the list in order keeps the first of two equal paths: if a.jpg moves to b.jpg
      // and both were listed, one b.jpg remains.
      if (std::find(fotos.begin(), fotos.end(), f) == fotos.end()) fotos.push_back(std::move(f));
    }
    p.fotos = std::move(fotos);
  }
  if (!cambio) return exito();
  return guardar(archivo, lectura.agenda);
}

}  // namespace quill::vision
