/* The develop state S to and from the native side's recipe object (schema
 * "quillmere.receta.v1"). Packing writes only finite numbers and arrays of the exact length the
 * native reader demands; applying touches only the mapped keys. Pure: no DOM; loads in Node too
 * (validar.js and colores.js before it). */

const RECETA_SCHEMA = "quillmere.receta.v1";
const RECETA_VERSION = "2026.2";
// The tag of recipes whose positive highlight value was a recovery amount (it reads as -0.6 ×).
const RECETA_VERSION_LUCES_INVERTIDAS = "2026.1";
const AURA_COLOR_DEFECTO = "#f5d08a";

// Top-level recipe field -> [S key, value when absent].
const CAMPOS_RECETA = [
  ["exposicion_ev", "ev", 0], ["sombras", "sombras", 0], ["temperatura_norm", "temp", 0],
  ["matiz_norm", "matiz", 0], ["aura_intensidad", "auraInt", 0],
  ["reduccion_ruido_luma", "ruidoLuma", 0.15], ["reduccion_ruido_croma", "ruidoCroma", 0.25],
];
// Fields of the `saturacion` block -> [S key, value when absent].
const CAMPOS_SATURACION = [
  ["saturacion_oklch", "satOklch", 1], ["vibrance", "vibrance", 0],
  ["luminancia_piel", "pielLuma", 0], ["proteccion_piel", "pielProt", 0.65],
];
// Arrays of the `saturacion` block -> [S key, length].
const ARREGLOS_SATURACION = [["bandas_hsl_sat", "hsl", 8], ["tinte_sombras", "gradeSombras", 3], ["tinte_luces", "gradeLuces", 3]];

// `n` finite numbers from an array-like value (missing or non-finite places are 0).
function numerosFijos(a, n) {
  const out = [];
  for (let i = 0; i < n; i++) out.push(Array.isArray(a) ? numFinito(a[i], 0) : 0);
  return out;
}

// Three numbers 0..1 -> "#rrggbb" (each clamped and rounded to a byte), or the fallback when
// the value is not an array of three finite numbers.
function rgbNormAHex(a, defecto) {
  if (!Array.isArray(a) || a.length < 3 || !a.slice(0, 3).every(esFinito)) return defecto;
  return "#" + a.slice(0, 3).map((v) => Math.round(Math.min(1, Math.max(0, v)) * 255).toString(16).padStart(2, "0")).join("");
}

// The recipe object of the state `s`.
function empaquetarReceta(s) {
  const r = { schema: RECETA_SCHEMA, process_version: RECETA_VERSION };
  r.exposicion_ev = numFinito(s.ev, 0);
  r.recuperacion_luces = numFinito(s.luces, 0);
  for (const [campo, clave, def] of CAMPOS_RECETA) r[campo] = numFinito(s[clave], def);
  const sat = {};
  for (const [campo, clave, def] of CAMPOS_SATURACION) sat[campo] = numFinito(s[clave], def);
  for (const [campo, clave, n] of ARREGLOS_SATURACION) sat[campo] = numerosFijos(s[clave], n);
  r.saturacion = sat;
  r.aura_color_srgb = hexToRgbNorm(colorSeguro(s.auraColor, AURA_COLOR_DEFECTO));
  return r;
}

// Highlights from a recipe: older recipes stored a positive recovery amount.
function lucesDeReceta(r) {
  const v = numFinito(r.recuperacion_luces, 0);
  return r.process_version === RECETA_VERSION_LUCES_INVERTIDAS && v > 0 ? -0.6 * v : v;
}

// Writes the mapped keys of the recipe `r` into the state `s` (an absent, null or non-finite
// field takes its default; the colour block only when `saturacion` is an object). Returns s.
function aplicarRecetaAEstado(s, r) {
  if (!r || typeof r !== "object") return s;
  for (const [campo, clave, def] of CAMPOS_RECETA) s[clave] = numFinito(r[campo], def);
  s.luces = lucesDeReceta(r);
  const sat = r.saturacion;
  if (sat && typeof sat === "object" && !Array.isArray(sat)) {
    for (const [campo, clave, def] of CAMPOS_SATURACION) s[clave] = numFinito(sat[campo], def);
    for (const [campo, clave, n] of ARREGLOS_SATURACION) {
      const a = sat[campo];
      if (!Array.isArray(a)) continue;
      const destino = numerosFijos(s[clave], n);
      a.slice(0, n).forEach((v, i) => { destino[i] = numFinito(v, 0); });
      s[clave] = destino;
    }
  }
  if (Array.isArray(r.aura_color_srgb)) s.auraColor = rgbNormAHex(r.aura_color_srgb, colorSeguro(s.auraColor, AURA_COLOR_DEFECTO));
  return s;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { empaquetarReceta, aplicarRecetaAEstado, rgbNormAHex, RECETA_SCHEMA, RECETA_VERSION };
}
