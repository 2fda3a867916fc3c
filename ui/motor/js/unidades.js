/* Artboard and ruler units (px, cm, mm at S.dpiTrabajo) and the ruler step (typed numbers:
 * parseNumero in js/puro/orientacion.js).
 * Pure apart from reading the global S; loads in Node too. */

const PASOS_REGLA = [0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000];
const PASO_REGLA_MIN_PX = 38;  // ticks at least this many screen pixels apart

function unidadYDpi() {
  const s = typeof S !== "undefined" && S ? S : {};
  const dpi = typeof s.dpiTrabajo === "number" && Number.isFinite(s.dpiTrabajo) && s.dpiTrabajo > 0 ? s.dpiTrabajo : 300;
  return { unidad: s.unidadMedida, dpi };
}

// Pixels to the current unit: cm to 2 decimals, mm to 1, px whole.
function pxAUnidad(px) {
  const { unidad, dpi } = unidadYDpi();
  if (unidad === "cm") return Math.round((px / (dpi / 2.54)) * 100) / 100;
  if (unidad === "mm") return Math.round((px / (dpi / 25.4)) * 10) / 10;
  return Math.round(px);
}

// The current unit to whole pixels, at least 16.
function unidadAPx(val) {
  const { unidad, dpi } = unidadYDpi();
  let px = val;
  if (unidad === "cm") px = (val * dpi) / 2.54;
  else if (unidad === "mm") px = (val * dpi) / 25.4;
  return Math.max(16, Math.round(px));
}

function elegirPasoRegla(pxPorUnidad) {
  for (const paso of PASOS_REGLA) if (paso * pxPorUnidad >= PASO_REGLA_MIN_PX) return paso;
  return 2000;
}

if (typeof module !== "undefined" && module.exports) module.exports = { pxAUnidad, unidadAPx, elegirPasoRegla };
