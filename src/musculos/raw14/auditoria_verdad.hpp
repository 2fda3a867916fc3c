// The truth audit: five named checks (one computes the OKLab round trip, one measures the
// RAW frame held) plus the frame telemetry, for the interface's audit box.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comun/json.hpp"
#include "musculos/raw14/frame_raw14.hpp"

namespace quill {

// One reading of the frame telemetry counters.
struct LecturaTelemetria {
  std::uint64_t atp = 0;
  std::uint32_t fps_x10 = 0;
  std::uint32_t frame_ms_x100 = 0;
  std::uint32_t arritmias_fps = 0;
};

struct ChequeoAuditoria {
  std::string id;
  std::string nombre;
  bool ok = false;
  std::string medido;
};

struct InformeAuditoria {
  bool todo_ok = false;
  float fps_reales = 0;
  float frame_ms = 0;
  std::uint32_t arritmias_fps = 0;
  std::uint64_t atp_restante = 0;
  std::vector<ChequeoAuditoria> checks;  // always five, in a fixed order
};

// OKLab neutral drift (largest chroma of five greys) and round-trip error (largest channel
// difference over three colours), in 32-bit floats with the published matrices.
struct MedidaOklab {
  float deriva = 0;
  float error = 0;
};
MedidaOklab medir_oklab();

// The report; `frame` is the frame currently stored, or null. Cannot fail.
InformeAuditoria auditar_verdad(const LecturaTelemetria& t, const FrameRaw14* frame);

// The report as a reply value (keys sorted, floats widened, non-finite as null).
Valor auditoria_a_valor(const InformeAuditoria& informe);

}  // namespace quill
