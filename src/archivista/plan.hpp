// Reorganisation plan: for every catalog record, the folder where the photo belongs under a
// strategy, and the moves that would bring the tree into that shape. Planning touches no
// file except reading the catalog.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archivista/catalogo.hpp"
#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::archivista {

struct MovimientoPlan {
  std::string origen;
  std::string destino;
  std::string motivo;  // "{stage} · {colour family}"
  bool operator==(const MovimientoPlan&) const = default;
};

inline constexpr std::size_t kMovimientosVistaPrevia = 18;

struct PlanOrden {
  std::string estrategia;  // as requested
  std::uint64_t total_archivos = 0;
  std::uint64_t movimientos_necesarios = 0;
  std::uint64_t duplicados_detectados = 0;
  std::uint64_t editados_huerfanos = 0;
  std::vector<MovimientoPlan> vista_previa;  // the first 18 moves
  std::vector<MovimientoPlan> movimientos;   // every move, in catalog order (never sent)
};

// "cronologica": year / year-month / date; "estado_tipo": stage / client (delivered with a
// client) or stage / year-month; anything else: year / date_theme-or-client / stage.
// Everything taken from the catalog becomes a path component only in a safe form (a year
// of four ASCII digits, a year-month dddd-dd, a date dddd-dd-dd, sanitised names, a file
// name that is one component), and a record whose path is not under `raiz` gives no move,
// so no planned destination leaves the root.
PlanOrden planear_orden(const IndiceArchivista& indice, const std::filesystem::path& raiz, std::string_view estrategia);

// Reads root's catalog and plans. Errors: "Primero indexá la carpeta en ra Zorezovuze" (no
// catalog, or an empty root), the reader's text.
Resultado<PlanOrden> archivista_simular_orden(const std::string& raiz, const std::string& estrategia);

// The reply value `plan`: the six keys without the full move list.
Valor plan_orden_a_valor(const PlanOrden& plan);

// True when `ruta` names an entry strictly below `raiz`, compared component by component,
// with no "." or ".." component of its own.
bool dentro_de_raiz(const std::filesystem::path& ruta, const std::filesystem::path& raiz);

}  // namespace quill::archivista
