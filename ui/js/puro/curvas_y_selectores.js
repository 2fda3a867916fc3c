/* Control-point rules of the curve editor and of the tone picker on the photo. A curve is a list
 * of [x, y] points sorted by x with both end points. Pure: no DOM; loads in Node too. */

const RADIO_TOQUE_CURVA = 0.07;   // a press this close (unit square) takes the point
const SEPARACION_CURVA = 0.02;    // no two points closer than this in x
const RADIO_TONO = 0.05;          // the tone picker lifts a point this close in x

function limitarCurva(v, a, b) { return Math.min(b, Math.max(a, v)); }

// Index of the first point within 0.07 of (x, y), or -1.
function puntoCercano(pts, x, y) {
  return pts.findIndex((p) => Math.hypot(p[0] - x, p[1] - y) <= RADIO_TOQUE_CURVA);
}

/* Adds [x, y] and returns its index, keeping 0.02 from both neighbours (x moved into the gap);
 * in a gap narrower than 0.04 nothing is added (-1). */
function agregarPuntoCurva(pts, x, y) {
  let i = pts.findIndex((p) => p[0] > x);
  if (i <= 0) i = i === 0 ? 1 : pts.length - 1;
  const izq = pts[i - 1][0], der = pts[i][0];
  if (der - izq < 2 * SEPARACION_CURVA) return -1;
  pts.splice(i, 0, [limitarCurva(x, izq + SEPARACION_CURVA, der - SEPARACION_CURVA), limitarCurva(y, 0, 1)]);
  return i;
}

// Drags point i to (x, y): end points only vertically, interior points kept 0.02 from neighbours.
function moverPuntoCurva(pts, i, x, y) {
  const p = pts[i];
  p[1] = limitarCurva(y, 0, 1);
  if (i === 0) p[0] = 0;
  else if (i === pts.length - 1) p[0] = 1;
  else {
    const lo = pts[i - 1][0] + SEPARACION_CURVA, hi = pts[i + 1][0] - SEPARACION_CURVA;
    if (lo <= hi) p[0] = limitarCurva(x, lo, hi);
  }
}

// Removes the first interior point within 0.07 of (x, y); true when one went.
function quitarPuntoCurva(pts, x, y) {
  for (let i = 1; i < pts.length - 1; i++) {
    if (Math.hypot(pts[i][0] - x, pts[i][1] - y) <= RADIO_TOQUE_CURVA) { pts.splice(i, 1); return true; }
  }
  return false;
}

// The tone picker's point at tone t: the first within 0.05, else one inserted on the curve.
function puntoParaTono(pts, t, valorCurva) {
  const x = limitarCurva(t, 0.03, 0.97);
  const i = pts.findIndex((p) => Math.abs(p[0] - x) <= RADIO_TONO);
  if (i >= 0) return i;
  pts.push([x, valorCurva(x)]);
  pts.sort((a, b) => a[0] - b[0]);
  return pts.findIndex((p) => p[0] === x);
}

// The picker's lift: 180 screen pixels upward move the point's output by the full range.
function salidaTrasArrastreTono(inicial, yPresion, yPuntero) {
  return limitarCurva(inicial + (yPresion - yPuntero) / 180, 0, 1);
}

// Tone of rendered bytes for the channel being edited ("r", "g", "b", else the luminance).
function tonoDeCanal(r, g, b, canal) {
  if (canal === "r") return r / 255;
  if (canal === "g") return g / 255;
  if (canal === "b") return b / 255;
  return 0.2126 * (r / 255) + 0.7152 * (g / 255) + 0.0722 * (b / 255);
}

// The white-balance eyedropper on a rendered pixel: temperature and tint after the pick.
function ajusteCuentagotas(r, g, b, temp, matiz) {
  const avg = (r + g + b) / 3 || 1;
  return {
    temp: limitarCurva((Number(temp) || 0) + ((b - r) / avg) * 0.45, -1, 1),
    matiz: limitarCurva((Number(matiz) || 0) + ((g - (r + b) / 2) / avg) * 0.55, -1, 1),
  };
}

// Radius in mask pixels of a dab of the brush size maskTam (a 1024-wide reference) on a mask W wide.
function radioPincel(maskTam, W) { return Math.max(4, ((Number(maskTam) || 0) / 1024) * W * 0.5); }

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    puntoCercano, agregarPuntoCurva, moverPuntoCurva, quitarPuntoCurva, puntoParaTono, salidaTrasArrastreTono,
    tonoDeCanal, ajusteCuentagotas, radioPincel,
  };
}
