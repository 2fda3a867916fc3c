// Fixed texts of the RAW frame decoder and its commands.
#pragma once
#include <string_view>

namespace quill::textos_raw14 {

inline constexpr std::string_view kErrorDecodificar = "Error decodificando RAW 14-bit: ";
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
