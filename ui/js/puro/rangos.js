/* Every develop slider: its range, step and default (the default state's value), and how a
 * slider id reads and writes S. sliderHtml takes the range from here; the assistant clamps the
 * values it sets with it. Pure: no DOM; loads in Node too. */

function rangoDeslizador(min, max, step, def) { return Object.freeze({ min, max, step, def }); }
const BANDA_HSL = rangoDeslizador(-1, 1, 0.02, 0);

const RANGOS_SLIDERS = Object.freeze({
  // monochrome atelier
  qmLabMix: rangoDeslizador(0, 1, 0.02, 0.55), qmLabA: rangoDeslizador(-1, 1, 0.02, 0), qmLabB: rangoDeslizador(-1, 1, 0.02, 0),
  qmCalcMul: rangoDeslizador(0, 1, 0.02, 0), qmGrado00: rangoDeslizador(0, 1, 0.02, 0.25), qmGrado5: rangoDeslizador(0, 1, 0.02, 0.20),
  qmEstructura: rangoDeslizador(0, 1.5, 0.02, 0.20), bnContraste: rangoDeslizador(-0.5, 1, 0.02, 0.12),
  bnRojo: rangoDeslizador(0, 1, 0.02, 0.30), bnNaranja: rangoDeslizador(0, 1, 0.02, 0.25), bnVerde: rangoDeslizador(0, 1, 0.02, 0.45),
  bnAzul: rangoDeslizador(0, 1, 0.02, 0.10), bnViradoInt: rangoDeslizador(0, 1, 0.02, 0),
  // exposure and light
  ev: rangoDeslizador(-4, 4, 0.05, 0), contraste: rangoDeslizador(-1, 1, 0.01, 0), luces: rangoDeslizador(-1, 1, 0.01, 0),
  sombras: rangoDeslizador(-1, 1, 0.01, 0), blancos: rangoDeslizador(-1, 1, 0.01, 0), negros: rangoDeslizador(-1, 1, 0.01, 0),
  temp: rangoDeslizador(-1, 1, 0.01, 0), matiz: rangoDeslizador(-1, 1, 0.01, 0),
  normFuerza: rangoDeslizador(0, 1, 0.02, 0), normIndep: rangoDeslizador(0, 1, 0.02, 0.35),
  // colour
  satOklch: rangoDeslizador(0, 2.2, 0.01, 1), vibrance: rangoDeslizador(-1, 1, 0.01, 0),
  pielLuma: rangoDeslizador(-0.3, 0.3, 0.005, 0), pielProt: rangoDeslizador(0, 1, 0.01, 0.65),
  hsl_0: BANDA_HSL, hsl_1: BANDA_HSL, hsl_2: BANDA_HSL, hsl_3: BANDA_HSL,
  hsl_4: BANDA_HSL, hsl_5: BANDA_HSL, hsl_6: BANDA_HSL, hsl_7: BANDA_HSL,
  gs_b: rangoDeslizador(-1, 1, 0.02, 0), gh_r: rangoDeslizador(-1, 1, 0.02, 0),
  // curves
  curvaSat: rangoDeslizador(0, 2, 0.01, 1),
  // brush mask
  maskTam: rangoDeslizador(12, 240, 2, 64), maskDureza: rangoDeslizador(0, 1, 0.02, 0.45), maskFlujo: rangoDeslizador(0.1, 1, 0.02, 0.85),
  maskEv: rangoDeslizador(-3, 3, 0.05, 0), maskSat: rangoDeslizador(0, 2, 0.02, 1), maskTemp: rangoDeslizador(-1, 1, 0.02, 0),
  maskContraste: rangoDeslizador(-1, 1, 0.02, 0), maskTextura: rangoDeslizador(-1, 1, 0.02, 0), maskClaridad: rangoDeslizador(-1, 1, 0.02, 0),
  maskNitidez: rangoDeslizador(0, 1.5, 0.02, 0), maskTinteInt: rangoDeslizador(0, 1, 0.02, 0),
  // optics, sharpness and vignette
  claridad: rangoDeslizador(-1, 1, 0.02, 0), textura: rangoDeslizador(-1, 1, 0.02, 0), nitidez: rangoDeslizador(0, 1.5, 0.02, 0),
  nitidezMascara: rangoDeslizador(0, 1, 0.02, 0.60), ruidoLuma: rangoDeslizador(0, 1, 0.02, 0.15), ruidoCroma: rangoDeslizador(0, 1, 0.02, 0.25),
  vineteo: rangoDeslizador(-0.5, 1, 0.02, 0), vigMid: rangoDeslizador(0, 1, 0.02, 0.50), vigRedondez: rangoDeslizador(-1, 1, 0.02, 0),
  vigFeather: rangoDeslizador(0.05, 1, 0.02, 0.55), vigLuces: rangoDeslizador(0, 1, 0.02, 0.45),
  // living optics and effects
  brilloCant: rangoDeslizador(0, 1, 0.01, 0), brilloRango: rangoDeslizador(0, 1, 0.01, 0.50), brilloExtender: rangoDeslizador(0.05, 1, 0.01, 0.65),
  brilloCalidez: rangoDeslizador(-1, 1, 0.02, 0.35), brilloFocoX: rangoDeslizador(0, 1, 0.01, 0.50), brilloFocoY: rangoDeslizador(0, 1, 0.01, 0.25),
  brilloDir: rangoDeslizador(-180, 180, 1, 42), brilloApertura: rangoDeslizador(-1, 1, 0.02, 0), brilloSuavizado: rangoDeslizador(0, 1, 0.01, 0.65),
  brilloOclusion: rangoDeslizador(0, 1, 0.02, 0.75),
  neblinaCant: rangoDeslizador(0, 1, 0.01, 0), neblinaProf: rangoDeslizador(0, 1, 0.02, 0.60), neblinaCalidez: rangoDeslizador(-1, 1, 0.02, 0.15),
  dehaze: rangoDeslizador(-0.5, 1, 0.02, 0), halacion: rangoDeslizador(0, 1, 0.01, 0), auraInt: rangoDeslizador(0, 1, 0.01, 0),
  grano: rangoDeslizador(0, 1, 0.02, 0), granoTam: rangoDeslizador(0.35, 2.5, 0.05, 1), granoRug: rangoDeslizador(0, 1, 0.02, 0.50),
  // framing
  rotFino: rangoDeslizador(-45, 45, 0.25, 0), guiaOpacidad: rangoDeslizador(0.15, 1, 0.05, 0.82),
});

// The index n of an id "hsl_n" (0..7), or -1.
function bandaHsl(id) {
  const m = /^hsl_([0-7])$/.exec(id);
  return m ? Number(m[1]) : -1;
}

// The number a slider shows for S: a band of S.hsl, the third of S.gradeSombras (gs_b), the
// first of S.gradeLuces (gh_r) or S[id]; the slider's default when that is not a finite number.
function valorDeslizador(S, id) {
  const rango = Object.prototype.hasOwnProperty.call(RANGOS_SLIDERS, id) ? RANGOS_SLIDERS[id] : null;
  const def = rango ? rango.def : 0;
  const n = bandaHsl(id);
  const de = (lista, i) => (Array.isArray(lista) && typeof lista[i] === "number" && Number.isFinite(lista[i]) ? lista[i] : def);
  if (n >= 0) return de(S.hsl, n);
  if (id === "gs_b") return de(S.gradeSombras, 2);
  if (id === "gh_r") return de(S.gradeLuces, 0);
  const v = S[id];
  return typeof v === "number" && Number.isFinite(v) ? v : def;
}

// Writes a slider value into S: gs_b and gh_r rewrite their whole grading triple.
function escribirDeslizador(S, id, v) {
  const n = bandaHsl(id);
  if (n >= 0) {
    const bandas = Array.isArray(S.hsl) ? S.hsl.slice(0, 8) : [];
    while (bandas.length < 8) bandas.push(0);
    bandas[n] = v;
    S.hsl = bandas;
  } else if (id === "gs_b") {
    S.gradeSombras = [-0.3 * v, 0, v];
  } else if (id === "gh_r") {
    S.gradeLuces = [v, 0.65 * v, -0.2 * v];
  } else {
    S[id] = v;
  }
}

// A value brought into a slider's range (ids without a range: the value as it is).
function acotarDeslizador(id, v) {
  if (!Object.prototype.hasOwnProperty.call(RANGOS_SLIDERS, id)) return v;
  const { min, max } = RANGOS_SLIDERS[id];
  return Math.min(max, Math.max(min, v));
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { RANGOS_SLIDERS, valorDeslizador, escribirDeslizador, acotarDeslizador, bandaHsl };
}
