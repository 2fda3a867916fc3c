// The photo listing of one folder (not recursive), as the folder command sends it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::estomago {

struct EntradaCarpeta {
  std::string ruta;     // folder joined with the entry's name, lossy UTF-8
  std::string nombre;   // the entry's name when it is UTF-8, else empty
  std::string formato;  // extension upper-cased (A-Z), empty without one
  bool es_raw = false;
  bool tiene_qmv = false;  // something readable stands at the sidecar path
};

// The supported photos of the folder: regular files (links followed), in the system's order,
// then stably sorted by name without regard to case. Entries that cannot be read are left
// out. Error: "Error leyendo carpeta: " and the system's text when the folder cannot be opened.
Resultado<std::vector<EntradaCarpeta>> listar_carpeta(const std::filesystem::path& carpeta);

Valor carpeta_a_valor(const std::vector<EntradaCarpeta>& entradas);

}  // namespace quill::estomago
