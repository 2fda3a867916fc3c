// The catalog of an archive root: one record per photo found under it, kept in the file
// ".quillmere_archivo.qmvidx" directly inside the root as one compact JSON text. Written in
// field order; read strictly (the reader's messages name the field, its line and column).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::archivista {

inline constexpr std::string_view kNombreCatalogo = ".quillmere_archivo.qmvidx";
// A catalog larger than this is not read (about 800,000 photos).
inline constexpr std::uint64_t kMaxBytesCatalogo = 512ull << 20;

struct RegistroArchivo {
  std::string uid;               // identity hash, 16 lower-case hex digits
  std::string ruta;              // full path as text
  std::string nombre;            // file name with extension
  std::string stem_normalizado;  // shared by a RAW and its edited derivatives
  std::string formato;           // extension upper-cased, "IMG" without one
  bool es_raw = false;
  bool tiene_qmv = false;
  std::uint64_t tamano_bytes = 0;
  std::uint64_t mtime_seg = 0;
  std::string fecha;     // capture date text, "FS-{mtime}" without one
  std::string anio_mes;  // "2024-05" or "Sin-Fecha"
  std::string camara;
  std::string lente;
  std::optional<std::uint32_t> iso;
  std::string color_familia;
  float luma_media = 0;  // 0..1
  bool tiene_piel = false;
  std::uint64_t dhash = 0;
  std::uint8_t foco_score = 0;  // 1..99
  bool es_mejor_rafaga = false;
  std::string estado;  // "Crudo", "EnProceso", "Editado", "Entregado"
  std::string cliente;
  std::string pedido;
  std::string tema;
  std::uint8_t estrellas = 0;  // 0..5

  bool operator==(const RegistroArchivo&) const = default;
};

struct IndiceArchivista {
  std::string schema{"quillmere.qmvdb.v1"};
  std::string raiz;
  std::uint64_t actualizado_seg = 0;
  std::vector<RegistroArchivo> registros;

  bool operator==(const IndiceArchivista&) const = default;
};

// root / ".quillmere_archivo.qmvidx".
std::filesystem::path ruta_catalogo(const std::filesystem::path& raiz);

// Compact JSON, keys in field order, `luma_media` as the shortest decimal of its float.
std::string indice_a_json(const IndiceArchivista& indice);
// The whole file's bytes; error: the reader's message with " at line L column C".
Resultado<IndiceArchivista> indice_desde_json(std::string_view texto);

// One record as a reply value (keys sorted, `luma_media` widened, `iso` null when absent).
Valor registro_a_valor(const RegistroArchivo& r);

// Reads and parses root's catalog. Error: the reader's message, or `sin_catalogo` when the
// file is missing or cannot be read.
Resultado<IndiceArchivista> leer_catalogo(const std::filesystem::path& raiz, std::string_view sin_catalogo);

// Writes the catalog whole (atomically). Error: the system's text.
Estado escribir_catalogo(const std::filesystem::path& raiz, const IndiceArchivista& indice);

}  // namespace quill::archivista
