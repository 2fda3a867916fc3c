/* Histograms of the rendered picture and the mini histogram's tone zones. Pure: works on sampled
 * pixels ({n, data}: n RGBA byte samples), no DOM; loads in Node too. */

// Sampling step along a side of `lado` pixels for about `divisiones` samples (at least 1).
function pasoMuestreo(lado, divisiones) { return Math.max(1, Math.floor(lado / divisiones)); }

// Sample coordinates 0, paso, 2 paso, ... below lado.
function indicesMuestreo(lado, paso) {
  const out = [];
  for (let i = 0; i < lado; i += paso) out.push(i);
  return out;
}

// 64 bins per channel (byte >> 2) and the largest count of the three (at least 1).
function histograma64(muestras) {
  const r = new Array(64).fill(0), g = new Array(64).fill(0), b = new Array(64).fill(0);
  const d = muestras.data;
  for (let i = 0, k = 0; k < muestras.n; k++, i += 4) {
    r[d[i] >> 2]++;
    g[d[i + 1] >> 2]++;
    b[d[i + 2] >> 2]++;
  }
  let max = 1;
  for (let k = 0; k < 64; k++) max = Math.max(max, r[k], g[k], b[k]);
  return { r, g, b, max };
}

// The five tone zones of the mini histogram, left to right (x0 <= x < x1, fractions of its width).
const HIST_ZONAS = [
  { key: "negros", label: "Negros", x0: 0.00, x1: 0.18, min: -1, max: 1, sens: 0.006 },
  { key: "sombras", label: "Sombras", x0: 0.18, x1: 0.38, min: -1, max: 1, sens: 0.006 },
  { key: "ev", label: "Exposición", x0: 0.38, x1: 0.62, min: -3, max: 3, sens: 0.014 },
  { key: "luces", label: "Luces", x0: 0.62, x1: 0.82, min: -1, max: 1, sens: 0.006 },
  { key: "blancos", label: "Blancos", x0: 0.82, x1: 1.00, min: -1, max: 1, sens: 0.006 },
];

function zonaHistEnX(normX) {
  const x = Math.min(0.999, Math.max(0, Number(normX) || 0));
  return HIST_ZONAS.find((z) => x >= z.x0 && x < z.x1) || HIST_ZONAS[2];
}

// The zone's value after a horizontal drag of dx screen pixels from inicial.
function valorArrastreZona(zona, inicial, dx) {
  const v = (Number.isFinite(inicial) ? inicial : 0) + dx * zona.sens;
  return Math.round(Math.min(zona.max, Math.max(zona.min, v)) * 100) / 100;
}

// A zone's value as the histogram and its slider show it.
function textoZona(zona, v) {
  const x = Number.isFinite(v) ? v : 0;
  if (zona.key === "ev") return (x >= 0 ? "+" : "") + x.toFixed(2) + " EV";
  const n = Math.round(100 * x);
  return (x > 0 ? "+" : "") + n;
}

// Clipping alerts forced while an Alt-drag holds a zone.
function alertasDeZona(key) {
  return { clipBlancos: key === "blancos" || key === "ev", clipNegros: key === "negros" || key === "sombras" || key === "ev" };
}

// Points of one channel's filled shape: (k/63 of the width, alto - bin/max x (alto - margen)).
function puntosHistograma(bins, max, ancho, alto, margen) {
  return bins.map((n, k) => [(k / 63) * ancho, alto - (n / max) * (alto - margen)]);
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    pasoMuestreo, indicesMuestreo, histograma64, HIST_ZONAS, zonaHistEnX, valorArrastreZona,
    textoZona, alertasDeZona, puntosHistograma,
  };
}
