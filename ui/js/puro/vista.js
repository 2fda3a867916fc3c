/* View arithmetic of the stage: zoom about a point, the view switches and the before/after
 * curtain's hit test and drag position. Pure: no DOM; loads in Node too. */

const ZOOM_MIN = 1.0, ZOOM_MAX = 6.0;
const FACTOR_RUEDA = 1.2, FACTOR_LUPA = 1.45;

/* Zoom by a factor (rounded to two decimals as toFixed does, so 2.1 x 1.45 gives 3.04; clamped to 1..6). At 1 the pan returns to 0, 0;
 * otherwise, with the pointer's offset c from the stage centre, the picture point under it stays
 * under it. Returns {zoom, panX, panY}. */
function calcularZoom(zoom, panX, panY, factor, c) {
  const nuevo = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, parseFloat((zoom * factor).toFixed(2))));
  if (nuevo === 1) return { zoom: 1, panX: 0, panY: 0 };
  if (!c) return { zoom: nuevo, panX, panY };
  const k = nuevo / zoom;
  return { zoom: nuevo, panX: c.x - (c.x - panX) * k, panY: c.y - (c.y - panY) * k };
}

// The view flags after switching k.
function flagsTrasCambio(flags, k) {
  const f = Object.assign({}, flags);
  if (k === "blinkies") {
    const alguna = !!(f.clipBlancos || f.clipNegros);
    f.clipBlancos = f.clipNegros = f.blinkies = !alguna;
  } else if (k === "clipBlancos" || k === "clipNegros") {
    f[k] = !f[k];
    f.blinkies = !!(f.clipBlancos || f.clipNegros);
  } else {
    f[k] = !f[k];
  }
  return f;
}

/* The pointer (fractions mx, my of the displayed canvas, W x H screen pixels) on the curtain's
 * line (10 px) or its handle (22 px from its centre). */
function puntoEnCortina(split, mx, my, W, H) {
  if (!(W > 0) || !(H > 0)) return false;
  if (mx < -0.02 || mx > 1.02 || my < -0.02 || my > 1.02) return false;
  const pos = Number(split.pos) || 0;
  if (split.orient === "h") {
    return Math.hypot((mx - 0.5) * W, (my - pos) * H) <= 22 || Math.abs((my - pos) * H) <= 10;
  }
  return Math.hypot((mx - pos) * W, (my - 0.5) * H) <= 22 || Math.abs((mx - pos) * W) <= 10;
}

function limitarCortina(p) { return Math.min(0.98, Math.max(0.02, p)); }

if (typeof module !== "undefined" && module.exports) {
  module.exports = { calcularZoom, flagsTrasCambio, puntoEnCortina, limitarCortina, FACTOR_RUEDA, FACTOR_LUPA };
}
