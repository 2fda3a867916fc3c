// Folder indexing: walks an archive root for photos, builds their records on the shared
// workers (reusing the previous catalog's record of each unchanged path), marks bursts,
// writes the catalog and answers with the summary.
#pragma once
#include <filesystem>
#include <mutex>

#include "archivista/resumen.hpp"
#include "comun/resultado.hpp"

namespace quill::archivista {

// Error: "La ruta seleccionada no es una carpeta válida". A catalog that cannot be read or
// parsed is moved aside (".quillmere_archivo.qmvidx.danado-{seconds}") before the new one is
// written, so its tags are not lost; a failed write of the new catalog is ignored.
Resultado<ResumenArchivista> archivista_indexar(const std::filesystem::path& raiz);

// One lock per archive root (by its canonical path), held by indexing, tagging, and a
// reorganisation with its re-index, so none of them loses another's catalog write.
std::unique_lock<std::mutex> cerrojo_raiz(const std::filesystem::path& raiz);

// archivista_indexar for a caller that already holds cerrojo_raiz(raiz).
Resultado<ResumenArchivista> indexar_con_cerrojo(const std::filesystem::path& raiz);

}  // namespace quill::archivista
