// Fixed texts of the RAW frame decoder and its commands.
#pragma once
#include <string_view>

namespace quill::textos_raw14 {

// Ends in a colon and a space so that the cause can be appended directly; trimming it would run
// the two texts together.
inline constexpr std::string_view kErrorDecodificar = "Error decodificando RAW 14-bit: ";
// The next three texts match, letter for letter, the errors listed for revelar_sensor in
// revelado.hpp, so a change of wording has to be made in both places. The accented letter takes
// two bytes in UTF-8: 25 characters here give a size() of 26.
inline constexpr std::string_view kDimensionesInvalidas = "Dimensiones RAW inválidas";
inline constexpr std::string_view kBufferFloatIncompleto = "Buffer RAW float incompleto";
inline constexpr std::string_view kBufferIncompleto = "Buffer RAW incompleto";
inline constexpr std::string_view kMemoriaInsuficiente = "memoria insuficiente";
inline constexpr std::string_view kSinMuestras = "el archivo no trae datos del sensor";
inline constexpr std::string_view kPrimeroAbriRaw =
    "Primero abrí un archivo RAW (.NEF / .DNG / .CR2 / .ARW)";

// Pattern names when there is no colour filter array.
inline constexpr std::string_view kPatronMonocromo = "Monocromo";
inline constexpr std::string_view kPatronLineal = "Lineal RGB";

}  // namespace quill::textos_raw14

// The truth audit's check ids, names and fixed readings.
namespace quill::textos_auditoria {

// Each id has a kNombre text below with the same suffix, in the same order; a new check needs both
// constants.
inline constexpr std::string_view kIdOklch = "oklch";
inline constexpr std::string_view kIdLibrawSeq = "libraw_seq";
inline constexpr std::string_view kIdGamutNeg = "gamut_neg";
inline constexpr std::string_view kIdRaw14Fisico = "raw14_fisico";
inline constexpr std::string_view kIdCeroInvencion = "cero_invencion";

inline constexpr std::string_view kNombreOklch = "Invariante OKLCH (Neutros e Ida/Vuelta)";
inline constexpr std::string_view kNombreLibrawSeq = "Secuencia LibRaw (BlackLevel + WB + Headroom)";
inline constexpr std::string_view kNombreGamutNeg = "Compresión Gamut-Preserving (Cero Hue-Shift)";
inline constexpr std::string_view kNombreRaw14Fisico = "Medición Física Buffer RAW 14-bit Activo";
inline constexpr std::string_view kNombreCeroInvencion = "Cero Invención EXIF / Telemetría Honesta";

// The single quotes inside the text set off the words 'RAW 14-bit', so they belong to the message.
inline constexpr std::string_view kSinRawActivo =
    "Sin RAW 14-bit activo aún (pulsá 'RAW 14-bit' sobre un RAW para medir su +EV físico)";
inline constexpr std::string_view kTagsAusentes = "Tags ausentes devuelven None (sin estimaciones falsas)";

}  // namespace quill::textos_auditoria
