/* OKLCH vectorscope arithmetic: reference gamut spaces, the out-of-gamut test, the analysis of
 * sampled pixels (density grid, skin corridor, neutral centroid) and the texts under the scope.
 * Pure: sampled pixels in ({n, data}: RGBA bytes), no DOM; loads in Node too. */

const EJE_PIEL = 0.88;            // hue of the skin corridor, radians
const ANCHO_PIEL = 0.24;          // half width of the drawn corridor, radians
const CELDAS_VECTOR = 128;
const KAPPA_NORMAL = 2.85, KAPPA_LUPA = 5.70;

const IDENTIDAD3 = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
const SRGB_DESDE_XYZ = [[3.2404542, -1.5371385, -0.4985314], [-0.9692660, 1.8760108, 0.0415560], [0.0556434, -0.2040259, 1.0572252]];
// Bradford adaptation of D65 XYZ to D50, the white of ProPhoto's matrix.
const BRADFORD_D65_A_D50 = [[1.0478112, 0.0228866, -0.0501270], [0.0295424, 0.9904844, -0.0170491], [-0.0092345, 0.0150436, 0.7521316]];

const ESPACIOS_GAMUT = {
  srgb: { nombre: "sRGB", mFromXyz: SRGB_DESDE_XYZ, mToSrgb: IDENTIDAD3 },
  display_p3: { nombre: "Display P3",
    mFromXyz: [[2.4934969, -0.9313836, -0.4027108], [-0.8294890, 1.7626641, 0.0236247], [0.0358458, -0.0761724, 0.9568845]],
    mToSrgb: [[1.2249401, -0.2249402, 0], [-0.0420569, 1.0420571, 0], [-0.0196376, -0.0786361, 1.0982736]] },
  adobe_rgb: { nombre: "Adobe RGB",
    mFromXyz: [[2.0413690, -0.5649464, -0.3446944], [-0.9692660, 1.8760108, 0.0415560], [0.0134474, -0.1183897, 1.0154096]],
    mToSrgb: [[1.3983556, -0.3983556, 0], [0, 1, 0], [0, -0.0429382, 1.0429382]] },
  rec2020: { nombre: "Rec.2020",
    mFromXyz: [[1.7166512, -0.3556708, -0.2533663], [-0.6666844, 1.6164812, 0.0157685], [0.0176399, -0.0427706, 0.9421031]],
    mToSrgb: [[1.6604910, -0.5876411, -0.0728499], [-0.1245505, 1.1328999, -0.0083494], [-0.0181508, -0.1005789, 1.1187297]] },
  // Its matrix is for D50 XYZ: the test adapts the D65 data first.
  prophoto: { nombre: "ProPhoto RGB", blancoD50: true,
    mFromXyz: [[1.3457990, -0.2555801, -0.0511063], [-0.5446225, 1.5082327, 0.0205360], [0, 0, 1.2119675]],
    mToSrgb: [[2.0341930, -0.7274200, -0.3067660], [-0.2288110, 1.2317290, -0.0029220], [-0.0085650, -0.1532730, 1.1618390]] },
  cmyk: { nombre: "CMYK FOGRA39", mFromXyz: SRGB_DESDE_XYZ,
    mToSrgb: [[0.78, 0.10, 0.04], [0.06, 0.80, 0.08], [0.04, 0.08, 0.74]] },
};

function porMatriz(m, v) {
  return [0, 1, 2].map((i) => m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2]);
}

// The space used to draw the envelope (unknown id: Adobe RGB) and to test the gamut (unknown: sRGB).
function espacioDibujo(id) { return ESPACIOS_GAMUT[id] ? id : "adobe_rgb"; }
function espacioPrueba(id) { return ESPACIOS_GAMUT[id] ? id : "srgb"; }

// Linear sRGB outside the reference space (±0.005 allowed), or outside the printable CMYK area.
function estaFueraDeGamut(r, g, b, espacioId) {
  const id = espacioPrueba(espacioId);
  if (id === "cmyk") {
    const k = 1 - Math.max(r, g, b);
    if (k >= 0.999) return false;
    const c = (1 - r - k) / (1 - k), m = (1 - g - k) / (1 - k), y = (1 - b - k) / (1 - k);
    return c + m + y + k > 2.85 || (Math.max(r, g, b) > 0.92 && Math.min(r, g, b) < 0.08);
  }
  const esp = ESPACIOS_GAMUT[id];
  let xyz = rgbLinSrgbToXyz(r, g, b);
  if (esp.blancoD50) xyz = porMatriz(BRADFORD_D65_A_D50, xyz);
  return porMatriz(esp.mFromXyz, xyz).some((v) => v < -0.005 || v > 1.005);
}

// The six envelope corners (R, Y, G, C, B, M) of a space in OKLab, with their colours and letters.
const ESQUINAS_GAMUT = [
  [[1, 0, 0], "#ef5350", "R"], [[1, 1, 0], "#fdd835", "Y"], [[0, 1, 0], "#66bb6a", "G"],
  [[0, 1, 1], "#26c6da", "C"], [[0, 0, 1], "#42a5f5", "B"], [[1, 0, 1], "#ab47bc", "M"],
];
function esquinasGamut(espacioId) {
  const m = ESPACIOS_GAMUT[espacioDibujo(espacioId)].mToSrgb;
  return ESQUINAS_GAMUT.map(([rgb, color, letra]) => {
    const lin = porMatriz(m, rgb).map((v) => Math.max(0, v));
    const [, a, b] = rgbLinToOklabJS(lin[0], lin[1], lin[2]);
    return { a, b, color, letra };
  });
}

// Position on the disc of radius R centred at cx, cy for OKLab a, b (y up on screen).
function posicionVector(a, b, R, kappa, cx, cy) {
  const c = Math.hypot(a, b), th = Math.atan2(b, a), r = R * Math.tanh(kappa * c);
  return [cx + r * Math.cos(th), cy - r * Math.sin(th)];
}

function envolverPi(x) {
  let d = x;
  while (d > Math.PI) d -= 2 * Math.PI;
  while (d < -Math.PI) d += 2 * Math.PI;
  return d;
}

/* The analysis of sampled sRGB bytes: the 128 x 128 density grid (counts and OKLab sums), the
 * skin weight and angle sum, the neutral centroid and the out-of-gamut count. */
function analizarVectorscopio(muestras, espacioId, kappa) {
  const N = CELDAS_VECTOR * CELDAS_VECTOR;
  const cuenta = new Uint32Array(N), sumL = new Float64Array(N), sumA = new Float64Array(N), sumB = new Float64Array(N);
  let maxCuenta = 1, total = 0, fuera = 0, pesoPiel = 0, anguloPiel = 0, wN = 0, wA = 0, wB = 0;
  const d = muestras.data;
  for (let k = 0, i = 0; k < muestras.n; k++, i += 4) {
    const r = srgb8ToLin(d[i]), g = srgb8ToLin(d[i + 1]), b = srgb8ToLin(d[i + 2]);
    total++;
    if (estaFueraDeGamut(r, g, b, espacioId)) fuera++;
    const [L, oa, ob] = rgbLinToOklabJS(r, g, b);
    const c = Math.hypot(oa, ob), th = Math.atan2(ob, oa);
    if (c > 0.015 && c < 0.28 && L > 0.20) {
      const dth = envolverPi(th - EJE_PIEL);
      const sat = (x) => Math.min(1, Math.max(0, x));
      const w = Math.exp(-dth * dth / 0.14) * sat((c - 0.015) / 0.045) * (1 - sat((c - 0.18) / 0.10));
      if (w > 0.05) { pesoPiel += w; anguloPiel += w * dth; }
    }
    if (c < 0.08 && L > 0.12 && L < 0.92) {
      const mu = 1 / (0.0004 + c * c);
      wN += mu; wA += mu * oa; wB += mu * ob;
    }
    const t = Math.tanh(kappa * c);
    const ux = t * Math.cos(th), uy = -t * Math.sin(th);
    const gx = Math.min(127, Math.max(0, Math.floor((ux / 2 + 0.5) * 127)));
    const gy = Math.min(127, Math.max(0, Math.floor((uy / 2 + 0.5) * 127)));
    const celda = gy * CELDAS_VECTOR + gx;
    cuenta[celda]++;
    if (cuenta[celda] > maxCuenta) maxCuenta = cuenta[celda];
    sumL[celda] += L; sumA[celda] += oa; sumB[celda] += ob;
  }
  const wb = wN > 0 ? { a: wA / wN, b: wB / wN, valido: true } : { a: 0, b: 0, valido: false };
  return { cuenta, sumL, sumA, sumB, maxCuenta, total, fuera, pesoPiel, anguloPiel, wb };
}

// "Piel" figure: "Sin piel" up to a weight of 2.5, else the mean deviation from the skin axis.
function textoPiel(peso, sumaAngulos) {
  if (!(peso > 2.5)) return "Sin piel";
  const g = (sumaAngulos / peso) * 180 / Math.PI;
  const t = g.toFixed(1);
  if (Math.abs(g) < 1.2) return "En eje (" + (g >= 0 ? "+" : "") + t + "°)";
  return g > 0 ? "+" + t + "° oliva" : t + "° magenta";
}

function textoFueraGamut(fuera, total) { return total > 0 ? ((fuera / total) * 100).toFixed(1) : "0.0"; }

// Temperature and tint after neutralising the centroid (three decimals, clamped to -1..1).
function ajusteNeutral(temp, matiz, wb) {
  const r3 = (x) => Math.round(x * 1000) / 1000, cl = (x) => Math.min(1, Math.max(-1, x));
  return { temp: cl(r3((Number(temp) || 0) - 4.2 * wb.b)), matiz: cl(r3((Number(matiz) || 0) - 4.2 * wb.a)) };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    ESPACIOS_GAMUT, EJE_PIEL, ANCHO_PIEL, CELDAS_VECTOR, KAPPA_NORMAL, KAPPA_LUPA,
    estaFueraDeGamut, esquinasGamut, posicionVector, analizarVectorscopio, textoPiel, textoFueraGamut,
    ajusteNeutral, espacioDibujo,
  };
}
