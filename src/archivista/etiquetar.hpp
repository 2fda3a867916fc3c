// Record tagging: the user's work state, client, order, theme and rating written into the
// catalog records named by path.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archivista/resumen.hpp"
#include "comun/resultado.hpp"

namespace quill::archivista {

struct Etiquetas {
  std::optional<std::string> estado, cliente, pedido, tema;  // a given text replaces, even empty
  std::optional<std::uint64_t> estrellas;                    // stored capped at 5
};

// Every record whose `ruta` equals one of `rutas` byte for byte gets the given values; the
// catalog is written back (schema, root and update time as read). The summary's tiempo_ms is
// 0.5. Errors: "Primero indexá una carpeta en ra Zorezovuze" (no catalog, or an empty root),
// the reader's text, "No se pudo guardar el catálogo: {}".
Resultado<ResumenArchivista> archivista_actualizar(const std::string& raiz, const std::vector<std::string>& rutas,
                                                   const Etiquetas& etiquetas);

}  // namespace quill::archivista
