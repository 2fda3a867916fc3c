// ParamsExportGpu: the develop values that travel with a 16-bit export.
#pragma once
#include "comun/json.hpp"
#include "comun/resultado.hpp"

namespace quill::exportacion {

struct ParamsExportGpu {
  float ev = 0;
  float luces = 0.35f;
  float sombras = 0;
  float blancos = 0;
  float negros = 0;
  float contraste = 0;
  float temp = 0;
  float matiz = 0;
  float sat_oklch = 1.0f;
  float vibrance = 0;
  bool bn_activo = false;
};

// From the object form (all eleven keys, others skipped) or the array form (exactly eleven
// elements in field order). Numbers accept any JSON number; bn_activo only true/false.
Resultado<ParamsExportGpu> params_export_desde_valor(const Valor& v);

}  // namespace quill::exportacion
