/* Shutter wear figures of a photo's EXIF summary, one source for the status pill (the raw
 * share), the telemetry card (capped) and the shutter-life sheet. Pure: no DOM. */

// Rated shutter life taken when the EXIF carries none (absent, zero, negative or not finite).
const VIDA_UTIL_OBTURADOR_DEFECTO = 100000;

// {tiene, disparos, vida, pct, usado, restante, nTexto, vidaTexto}: pct is 100 × count ÷ life
// with one decimal as it is (may pass 100); usado is capped at 100, restante not below 0.
function cifrasObturador(exif, locale) {
  const ex = exif && typeof exif === "object" ? exif : {};
  const disparos = typeof ex.disparos_obturador === "number" ? ex.disparos_obturador : Number(ex.disparos_obturador);
  const ref = typeof ex.vida_util_ref === "number" ? ex.vida_util_ref : NaN;
  const vida = Number.isFinite(ref) && ref > 0 ? ref : VIDA_UTIL_OBTURADOR_DEFECTO;
  const tiene = Number.isFinite(disparos) && disparos !== 0;
  const n = tiene ? disparos : 0;
  const p = 100 * n / vida;
  return {
    tiene, disparos: n, vida,
    pct: p.toFixed(1),
    usado: Math.min(100, p).toFixed(1),
    restante: Math.max(0, 100 - p).toFixed(1),
    nTexto: n.toLocaleString(locale),
    vidaTexto: vida.toLocaleString(locale),
  };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { cifrasObturador, VIDA_UTIL_OBTURADOR_DEFECTO };
}
