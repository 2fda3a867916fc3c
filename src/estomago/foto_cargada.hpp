// A loaded photo: what the interface needs to show it at once, and its two JSON forms.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "comun/json.hpp"
#include "comun/registro_json.hpp"
#include "estomago/exif.hpp"
#include "recetas/receta.hpp"

namespace quill::estomago {

struct FotoCargada {
  std::string ruta;     // the caller's path as text (lossy UTF-8)
  std::string nombre;   // file name; "Foto" without one or when it is not UTF-8
  std::string formato;  // extension upper-cased (a-z); "IMG" without one
  bool es_raw = false;
  std::uint32_t ancho = 0;
  std::uint32_t alto = 0;
  float tamano_mb = 0;  // bytes as a 32-bit float × 2^-20
  float tiempo_ms = 0;  // the whole load
  std::string data_url;
  std::optional<recetas::RecetaRevelado> receta_sidecar;
  ExifFoto exif;
};

// Record form: keys in field order, 32-bit shortest decimals, non-finite as null; what the
// drop-ingest script carries (write it with registro::escribir, Forma::Compacta).
registro::Ordenado foto_a_registro(const FotoCargada& f);

// Value form for the reply key `foto`: keys sorted, floats widened. Never fails.
Valor foto_a_valor(const FotoCargada& f);
// The same, moving the data URL (several megabytes) instead of copying it.
Valor foto_a_valor(FotoCargada&& f);

}  // namespace quill::estomago
