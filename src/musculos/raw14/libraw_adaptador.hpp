// The LibRaw side of the decoder: one LibRaw object per call, read into a DatosSensor.
#pragma once
#include <cstdint>
#include <string>

#include "comun/resultado.hpp"
#include "musculos/raw14/frame_raw14.hpp"
#include "musculos/raw14/revelado.hpp"

namespace quill {

// Where one decode spent its time, in milliseconds (benchmarks).
struct TiemposRaw14 {
  double abrir = 0;           // LibRaw open_file: the header
  double desempaquetar = 0;   // LibRaw unpack: the sensor samples
  double pases = 0;           // ours: normalise, gather, colour, statistics
};

struct OpcionesDecodificacion {
  // Cap on what one call may allocate (decoder buffer + work plane + frame), in bytes.
  std::uint64_t max_bytes = 0;  // 0: QUILLMERE_RAW14_MAX_MB or the built-in default
  unsigned hilos = 0;           // 0: hilos_raw14_por_defecto()
  TiemposRaw14* tiempos = nullptr;
  const DestinoFilas* destino = nullptr;  // the frame's rows go there instead of the frame
};

// Memory cap of one decode: QUILLMERE_RAW14_MAX_MB (64..1048576) when set, else 4096 MB.
std::uint64_t max_bytes_raw14_por_defecto();

// decodificar_raw14 with explicit caps and thread count (tests and benchmarks).
Resultado<FrameRaw14> decodificar_raw14_con(const std::string& ruta, std::uint32_t limite_lado,
                                            const OpcionesDecodificacion& op);

}  // namespace quill
