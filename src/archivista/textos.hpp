// Fixed Spanish texts of the archive.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quill::archivista::textos {

inline constexpr std::string_view kCarpetaInvalida = "La ruta seleccionada no es una carpeta válida";
inline constexpr std::string_view kPrimeroIndexaUna = "Primero indexá una carpeta en ra Zorezovuze";
// Used by the planner for an empty root and handed to leer_catalogo as its message;
// archivista_ejecutar_orden repeats it for an empty root.
inline constexpr std::string_view kPrimeroIndexaLa = "Primero indexá la carpeta en ra Zorezovuze";
// Also the answer when the manifest exists but cannot be read as UTF-8 text.
inline constexpr std::string_view kSinReorganizacion = "No hay reorganización reciente para deshacer";
inline std::string no_se_guardo_catalogo(std::string_view causa) {
  return "No se pudo guardar el catálogo: " + std::string(causa);
}
// archivista_ejecutar_orden returns this only for the first manifest write, when no photo has
// moved yet.
inline std::string no_se_escribio_registro(std::string_view causa) {
  return "No se pudo escribir el registro para deshacer: " + std::string(causa);
}
// For the case where the moves succeeded and only the index run failed: 12 and a cause give "Se
// movieron 12 fotos, pero…" with the cause at the end.
inline std::string movidas_sin_indice(std::uint64_t n, std::string_view causa) {
  return "Se movieron " + std::to_string(n) + " fotos, pero la carpeta no se pudo volver a indexar: " +
         std::string(causa);
}
inline std::string restauradas_sin_indice(std::uint64_t n, std::string_view causa) {
  return "Se restauraron " + std::to_string(n) + " fotos, pero la carpeta no se pudo volver a indexar: " +
         std::string(causa);
}
// The gallery link.
inline constexpr std::string_view kSinTamborela = "No se detectó La Tamborela instalada en el PC (ej. A:\\LaTamborela)";
inline constexpr std::string_view kMuestraDefecto = "Muestra_Quillmere";
inline constexpr std::string_view kAutorDefecto = "Autor Quillmere";
inline constexpr std::string_view kClimaDefecto = "quillmere";
inline constexpr std::string_view kEcosistema = "Quillmere Studio -> La Tamborela";
inline constexpr std::string_view kEsquemaMuestra = "tesaluna.corvane_gallery.v1";
inline constexpr std::string_view kObraDefecto = "obra";
inline constexpr std::string_view kTituloElegirRaiz = "Seleccionar Carpeta Raíz para Ra Zorezovuze Quillmere";

// Values of the records.
inline constexpr std::string_view kEsquemaCatalogo = "quillmere.qmvdb.v1";
// Spelled with a hyphen, unlike the year's text below, and both become folder names: an undated
// photo under "cronologica" goes to Sin_Fecha/Sin-Fecha/Sin-Fecha.
inline constexpr std::string_view kSinFechaMes = "Sin-Fecha";
inline constexpr std::string_view kSinFechaAnio = "Sin_Fecha";
inline constexpr std::string_view kEstadoCrudo = "Crudo";
inline constexpr std::string_view kEstadoEditado = "Editado";
// Compared exactly with the state stored in each record, for the stage and for the delivered
// total. With another spelling, records already in a catalog would stop counting as delivered.
inline constexpr std::string_view kEstadoEntregado = "Entregado";
inline constexpr std::string_view kNeutro = "Neutro";
inline constexpr std::string_view kByNNeutro = "B&N / Neutro";

// Stage folders of a reorganisation.
inline constexpr std::string_view kEtapaRaw = "01_Negativos_RAW";
// Takes whatever is neither RAW nor delivered. Changing a stage name makes the next plan that uses
// stages move the photos already filed under the old one.
inline constexpr std::string_view kEtapaEditados = "02_Editados_Maestros";
inline constexpr std::string_view kEtapaEntrega = "03_Entrega_Cliente";

}  // namespace quill::archivista::textos
