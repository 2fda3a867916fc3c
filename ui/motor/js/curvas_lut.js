/* Tone-curve spline (cubic Hermite, Fritsch-Carlson tangents without further limiting) and the
 * 256 x 1 lookup the develop shader samples. evaluarSpline and construirLutCurvas are pure. */

const CURVA_IDENTIDAD = [[0, 0], [1, 1]];

// Value of the curve through pts ([x, y] pairs sorted by x) at x, clamped to 0..1.
function evaluarSpline(pts, x) {
  const p = Array.isArray(pts) && pts.length >= 2 ? pts : CURVA_IDENTIDAD;
  const n = p.length;
  if (x <= p[0][0]) return Math.min(1, Math.max(0, p[0][1]));
  if (x >= p[n - 1][0]) return Math.min(1, Math.max(0, p[n - 1][1]));
  const d = [];
  for (let i = 0; i < n - 1; i++) d.push((p[i + 1][1] - p[i][1]) / Math.max(p[i + 1][0] - p[i][0], 1e-5));
  const m = new Array(n);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (let i = 1; i < n - 1; i++) m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
  let i = 0;
  while (i < n - 2 && x > p[i + 1][0]) i++;
  const h = Math.max(p[i + 1][0] - p[i][0], 1e-5);
  const t = (x - p[i][0]) / h, t2 = t * t, t3 = t2 * t;
  const y = (2 * t3 - 3 * t2 + 1) * p[i][1] + (t3 - 2 * t2 + t) * h * m[i] +
            (-2 * t3 + 3 * t2) * p[i + 1][1] + (t3 - t2) * h * m[i + 1];
  return Math.min(1, Math.max(0, y));
}

// RGBA bytes of the lookup: texel i holds the master curve then each channel's curve at i/255.
function construirLutCurvas(curvas) {
  const c = curvas && typeof curvas === "object" ? curvas : {};
  const canal = (k) => (Array.isArray(c[k]) && c[k].length >= 2 ? c[k] : CURVA_IDENTIDAD);
  const maestra = canal("rgb"), r = canal("r"), g = canal("g"), b = canal("b");
  const lut = new Uint8Array(256 * 4);
  for (let i = 0; i < 256; i++) {
    const v = evaluarSpline(maestra, i / 255);
    lut[i * 4] = Math.round(255 * evaluarSpline(r, v));
    lut[i * 4 + 1] = Math.round(255 * evaluarSpline(g, v));
    lut[i * 4 + 2] = Math.round(255 * evaluarSpline(b, v));
    lut[i * 4 + 3] = 255;
  }
  return lut;
}

if (typeof module !== "undefined" && module.exports) module.exports = { evaluarSpline, construirLutCurvas };
