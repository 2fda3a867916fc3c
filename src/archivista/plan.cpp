/*
 * Goes over the catalog records twice: the first pass gathers the RAW stems and counts equal
 * hashes, the second builds a destination for each usable record and keeps a move only where it
 * differs from the current path. archivista_simular_orden loads the catalog for this, and
 * plan_orden_a_valor turns the counts and the preview into the reply. dentro_de_raiz compares path
 * text without touching the disk, so it cannot see links; the code that performs the moves adds
 * that check.
 */
#include "archivista/plan.hpp"

#include <unordered_map>
#include <unordered_set>

#include "archivista/nombres.hpp"
#include "archivista/textos.hpp"
#include "comun/texto.hpp"

namespace fs = std::filesystem;

namespace quill::archivista {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// `s` matches the pattern, 'd' standing for an ASCII digit and any other byte for itself.
bool con_forma(std::string_view s, std::string_view forma) {
  if (s.size() != forma.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (forma[i] == 'd' ? !es_digito(s[i]) : s[i] != forma[i]) return false;
  return true;
}

// "2024-05" gives "2024"; "20a4-05", a text under four bytes and the undated mark give
// kSinFechaAnio.
std::string anio_de(std::string_view anio_mes) {
  if (anio_mes.size() < 4 || anio_mes == textos::kSinFechaMes || !con_forma(anio_mes.substr(0, 4), "dddd"))
    return std::string(textos::kSinFechaAnio);
  return std::string(anio_mes.substr(0, 4));
}

std::string mes_de(std::string_view anio_mes) {
  return con_forma(anio_mes, "dddd-dd") ? std::string(anio_mes) : std::string(textos::kSinFechaMes);
}

// "2024:05:17 10:30:00" gives "2024-05-17". Any text without ':' at index 4, or with non-digits in
// the date, falls back to the month folder, which may itself be the undated one.
std::string dia_de(std::string_view fecha, const std::string& mes) {
  if (fecha.size() >= 10 && fecha[4] == ':') {
    std::string d(fecha.substr(0, 10));
    for (char& c : d)
      if (c == ':') c = '-';
    if (con_forma(d, "dddd-dd-dd")) return d;
  }
  return mes;
}

bool en_blanco(std::string_view s) { return recortar_espacios_unicode(s).empty(); }

// RAW is tested first, so a delivered RAW file still belongs to the RAW stage.
std::string_view etapa_de(const RegistroArchivo& r) {
  if (r.es_raw) return textos::kEtapaRaw;
  if (r.estado == textos::kEstadoEntregado) return textos::kEtapaEntrega;
  return textos::kEtapaEditados;
}

// One component other than "." and "..", without separators.
bool es_componente(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos;
}

}  // namespace

// With root /fotos, "/fotos/a.jpg" is inside; "/fotos" itself, "/fotos2/a.jpg" and
// "/fotos/../a.jpg" are not.
bool dentro_de_raiz(const fs::path& ruta, const fs::path& raiz) {
  auto r = raiz.begin();
  auto p = ruta.begin();
  // A trailing separator yields an empty last component; skipping it makes "/fotos/" and "/fotos"
  // the same root.
  auto saltar_vacios = [](fs::path::iterator& it, const fs::path& todo) {
    while (it != todo.end() && it->empty()) ++it;
  };
  for (;;) {
    saltar_vacios(r, raiz);
    saltar_vacios(p, ruta);
    if (r == raiz.end()) break;
    if (p == ruta.end() || *p != *r) return false;
    ++r;
    ++p;
  }
  bool alguno = false;
  for (; p != ruta.end(); ++p) {
    if (p->empty()) continue;
    if (*p == "." || *p == "..") return false;
    alguno = true;
  }
  return alguno;
}

PlanOrden planear_orden(const IndiceArchivista& indice, const fs::path& raiz, std::string_view estrategia) {
  PlanOrden plan;
  plan.estrategia = std::string(estrategia);
  plan.total_archivos = indice.registros.size();
  // Holds views into the records of `indice`, which stays unchanged throughout the function.
  std::unordered_set<std::string_view> stems_raw;
  std::unordered_map<std::uint64_t, std::uint64_t> por_hash;
  for (const RegistroArchivo& r : indice.registros) {
    if (r.es_raw) stems_raw.insert(r.stem_normalizado);
    // A zero hash counts as no hash, otherwise all records without one would look like duplicates
    // of each other.
    if (r.dhash != 0) ++por_hash[r.dhash];
  }
  // One record of each hash is the original, so three equal hashes add 2.
  for (const auto& [h, c] : por_hash) plan.duplicados_detectados += c - 1;

  for (const RegistroArchivo& r : indice.registros) {
    // An edited photo with no RAW of the same stem. Counted before the root check, so records that
    // give no move are included.
    if (!r.es_raw && !stems_raw.count(r.stem_normalizado)) ++plan.editados_huerfanos;
    const fs::path origen(r.ruta);
    if (!dentro_de_raiz(origen, raiz)) continue;
    std::string nombre = r.nombre;
    // The catalog's name is preferred; if it is not one plain component, the path's own file name
    // is tried, and failing that the record gives no move.
    if (!es_componente(nombre)) nombre = origen.filename().native();
    if (!es_componente(nombre)) continue;

    const std::string anio = anio_de(r.anio_mes);
    const std::string mes = mes_de(r.anio_mes);
    const std::string dia = dia_de(r.fecha, mes);
    const std::string_view etapa = etapa_de(r);
    std::vector<std::string> carpetas;
    if (estrategia == "cronologica") {
      carpetas = {anio, mes, dia};
    } else if (estrategia == "estado_tipo") {
      // Tests the record's state, not its stage, so a delivered RAW with client "Ana" goes to
      // 01_Negativos_RAW/Ana.
      if (r.estado == textos::kEstadoEntregado && !en_blanco(r.cliente))
        carpetas = {std::string(etapa), nombre_carpeta_seguro(r.cliente)};
      else
        carpetas = {std::string(etapa), mes};
    } else {
      // The theme wins over the client. An edited photo of 17 May 2024 with theme "Boda" goes to
      // 2024/2024-05-17_Boda/02_Editados_Maestros.
      std::string etiqueta = dia;
      if (!en_blanco(r.tema))
        etiqueta += "_" + nombre_carpeta_seguro(r.tema);
      else if (!en_blanco(r.cliente))
        etiqueta += "_" + nombre_carpeta_seguro(r.cliente);
      carpetas = {anio, etiqueta, std::string(etapa)};
    }
    fs::path destino = raiz;
    for (const std::string& c : carpetas)
      if (!c.empty()) destino /= c;
    destino /= nombre;
    std::string texto = ruta_a_texto(destino);
    // Already in its place. This is what makes a second plan over an arranged tree leave such
    // photos alone.
    if (texto == r.ruta) continue;
    plan.movimientos.push_back({r.ruta, std::move(texto), std::string(etapa) + " · " + r.color_familia});
  }
  plan.movimientos_necesarios = plan.movimientos.size();
  const std::size_t n = std::min(plan.movimientos.size(), kMovimientosVistaPrevia);
  plan.vista_previa.assign(plan.movimientos.begin(), plan.movimientos.begin() + static_cast<std::ptrdiff_t>(n));
  return plan;
}

Resultado<PlanOrden> archivista_simular_orden(const std::string& raiz, const std::string& estrategia) {
  if (raiz.empty()) return error(std::string(textos::kPrimeroIndexaLa));
  auto indice = leer_catalogo(raiz, textos::kPrimeroIndexaLa);
  if (!indice) return Error{indice.error()};
  return planear_orden(*indice, raiz, estrategia);
}

Valor plan_orden_a_valor(const PlanOrden& plan) {
  Valor vista = Valor::array();
  for (const MovimientoPlan& m : plan.vista_previa)
    vista.push_back(Valor{{"origen", m.origen}, {"destino", m.destino}, {"motivo", m.motivo}});
  return Valor{{"estrategia", plan.estrategia},
               {"total_archivos", plan.total_archivos},
               {"movimientos_necesarios", plan.movimientos_necesarios},
               {"duplicados_detectados", plan.duplicados_detectados},
               {"editados_huerfanos", plan.editados_huerfanos},
               {"vista_previa", std::move(vista)}};
}

}  // namespace quill::archivista
