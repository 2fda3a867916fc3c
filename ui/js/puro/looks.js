/* One-click looks as tables of S keys: the automatic balance, the monochrome curations, the
 * black-and-white mix filters and the adaptive profiles, with the brightness measure they read.
 * Pure: no DOM; loads in Node too (validar.js before it). */

const LUMA_SIN_MEDIDA = 0.45;

const redondear2 = (v) => Math.round(v * 100) / 100;
const acotar = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The photo's brightness 0..1: the load-time median luma when it is a number, else the mean
// level of the quick histogram (null: no drawing context), else 0.45.
function lumaMediaFoto(percentiles, hist) {
  if (percentiles && esFinito(percentiles.med)) return percentiles.med;
  if (!hist) return LUMA_SIN_MEDIDA;
  let suma = 0, peso = 0;
  for (let k = 0; k < 64; k++) {
    const n = (hist.r[k] || 0) + (hist.g[k] || 0) + (hist.b[k] || 0);
    suma += (k / 63) * n;
    peso += n;
  }
  return peso > 0 ? suma / peso : LUMA_SIN_MEDIDA;
}

// The automatic balance's keys for brightness L.
function ajustesAuto(L) {
  return { ev: redondear2(acotar((0.46 - L) * 2.2, -1.2, 1.2)), luces: -0.35, sombras: L < 0.38 ? 0.25 : 0.10, contraste: 0.12 };
}

// "+0.00" style: two decimals, "+" before values of 0 or more.
function textoEvConSigno(ev) { return (ev >= 0 ? "+" : "") + ev.toFixed(2); }

// Curations: the keys each row writes (a key left out stays as it is), then the "at least"
// keys, and keys set before the row.
const CURADURIAS = Object.freeze({
  brunvald: { fila: { qmLabMix: 1.0, qmLabA: 0.16, qmLabB: -0.10, qmCalcMul: 0.0, qmGrado00: 0.25, qmGrado5: 0.22, qmEstructura: 0.35, bnContraste: 0.18, bnVirado: "neutro", bnViradoInt: 0 } },
  tescari: { fila: { qmLabMix: 0.75, qmLabA: 0.28, qmLabB: 0.05, qmCalcMul: 0.15, qmGrado00: 0.45, qmGrado5: 0.38, qmEstructura: 0.55, bnContraste: 0.22, bnVirado: "neutro", bnViradoInt: 0 } },
  split: { fila: { qmLabMix: 0.60, qmLabA: 0.10, qmLabB: -0.05, qmCalcMul: 0.12, qmGrado00: 0.65, qmGrado5: 0.65, qmEstructura: 0.30, bnContraste: 0.20, bnVirado: "selenio", bnViradoInt: 0.38 } },
  orvath: { fila: { qmLabMix: 0.35, qmLabA: 0.0, qmLabB: -0.25, qmCalcMul: 0.30, bnRojo: 0.68, bnNaranja: 0.22, bnVerde: 0.20, bnAzul: 0.02, qmGrado00: 0.40, qmGrado5: 0.55, qmEstructura: 0.40, bnContraste: 0.28, bnVirado: "neutro", bnViradoInt: 0 } },
  kasteli: { fila: { qmLabMix: 0.25, qmLabA: 0.15, qmLabB: 0.0, qmCalcMul: 0.45, qmGrado00: 0.05, qmGrado5: 0.90, qmEstructura: 0.85, bnContraste: 0.55, bnVirado: "neutro", bnViradoInt: 0 }, minimos: { grano: 0.38 } },
  platino: { fila: { qmLabMix: 0.85, qmLabA: 0.12, qmLabB: 0.08, qmCalcMul: 0.0, qmGrado00: 0.75, qmGrado5: 0.15, qmEstructura: 0.18, bnContraste: 0.10, bnVirado: "platino", bnViradoInt: 0.45 } },
  cinequill: { fila: { qmLabMix: 0.45, qmLabA: 0.20, qmLabB: -0.15, qmCalcMul: 0.35, bnRojo: 0.58, bnNaranja: 0.35, bnVerde: 0.18, bnAzul: 0.04, qmGrado00: 0.50, qmGrado5: 0.75, qmEstructura: 0.45, bnContraste: 0.34, bnVirado: "neutro", bnViradoInt: 0 }, minimos: { vineteo: 0.28 } },
  trix: { fila: { qmLabMix: 0.50, qmLabA: 0.08, qmLabB: -0.08, qmCalcMul: 0.15, bnRojo: 0.42, bnNaranja: 0.30, bnVerde: 0.36, bnAzul: 0.08, qmGrado00: 0.35, qmGrado5: 0.48, qmEstructura: 0.52, bnContraste: 0.30, bnVirado: "neutro", bnViradoInt: 0, granoTam: 1.15 }, minimos: { grano: 0.34 } },
  highkey: { antes: { ev: 0.45 }, fila: { qmLabMix: 0.90, qmLabA: 0.14, qmLabB: 0.10, qmCalcMul: 0.0, qmGrado00: 0.80, qmGrado5: 0.05, qmEstructura: 0.15, bnContraste: 0.04, bnVirado: "platino", bnViradoInt: 0.22 } },
  selenio_museo: { fila: { qmLabMix: 0.70, qmLabA: 0.14, qmLabB: -0.06, qmCalcMul: 0.10, qmGrado00: 0.55, qmGrado5: 0.50, qmEstructura: 0.35, bnContraste: 0.22, bnVirado: "selenio", bnViradoInt: 0.55 } },
});

// The key becomes the larger of its value (0 when not a number) and the figure.
function subirAlMenos(s, minimos) {
  for (const [k, v] of Object.entries(minimos || {})) s[k] = Math.max(numFinito(s[k], 0), v);
}

// Monochrome on, then the curation's row; an unknown id only switches monochrome on.
function aplicarCuraduria(s, id) {
  s.bnActivo = true;
  const c = Object.prototype.hasOwnProperty.call(CURADURIAS, id) ? CURADURIAS[id] : null;
  if (!c) return s;
  subirAlMenos(s, c.antes);
  Object.assign(s, c.fila);
  subirAlMenos(s, c.minimos);
  return s;
}

const MEZCLAS_FILTRO_BN = Object.freeze({
  rojo: { bnRojo: 0.72, bnNaranja: 0.20, bnVerde: 0.15, bnAzul: 0.03 },
  naranja: { bnRojo: 0.45, bnNaranja: 0.55, bnVerde: 0.25, bnAzul: 0.05 },
  verde: { bnRojo: 0.15, bnNaranja: 0.15, bnVerde: 0.70, bnAzul: 0.10 },
  neutro: { bnRojo: 0.30, bnNaranja: 0.25, bnVerde: 0.45, bnAzul: 0.10 },
});

function aplicarFiltroBN(s, nombre) {
  return Object.assign(s, Object.prototype.hasOwnProperty.call(MEZCLAS_FILTRO_BN, nombre) ? MEZCLAS_FILTRO_BN[nombre] : MEZCLAS_FILTRO_BN.neutro);
}

// What every profile resets first.
function reinicioPerfil() {
  return { bnActivo: false, bnVirado: "neutro", bnViradoInt: 0, gradeSombras: [0, 0, 0], gradeLuces: [0, 0, 0], pielLuma: 0,
    pielProt: 0.65, vineteo: 0, ev: 0, luces: 0, sombras: 0, contraste: 0, vibrance: 0, satOklch: 1.0 };
}

// Profile id -> [list text, row from the adaptive amount A].
const PERFILES = Object.freeze({
  qm_color: ["Quillmere Color (Neutro)", () => ({})],
  qm_adaptable: ["Quillmere Adaptable (Auto)", (A) => ({ ev: A, luces: -0.35, sombras: 0.18, contraste: 0.14, vibrance: 0.12 })],
  qm_vivido: ["Quillmere Vívid / Paisaje", () => ({ contraste: 0.18, vibrance: 0.28, satOklch: 1.08, luces: -0.25, sombras: 0.12 })],
  qm_retrato: ["Quillmere Retrato Piel", () => ({ pielLuma: 0.06, pielProt: 0.85, vibrance: 0.08, contraste: 0.06, luces: -0.25 })],
  qm_cine: ["Quillmere Cine Oro", () => ({ gradeSombras: [-0.08, 0.0, 0.24], gradeLuces: [0.22, 0.14, -0.04], contraste: 0.16 })],
  qm_pelicula: ["Quillmere Película Portra", () => ({ gradeSombras: [0.04, 0.02, -0.04], gradeLuces: [0.12, 0.09, -0.02], contraste: 0.10, vibrance: 0.06, pielProt: 0.78 })],
  qm_hdr: ["Quillmere HDR Dinámico", (A) => ({ ev: A, luces: -0.65, sombras: 0.42, contraste: 0.12, vibrance: 0.16 })],
  qm_plano: ["Lineal / Plano (Colorista)", () => ({ luces: -0.15, contraste: -0.15, satOklch: 0.94 })],
  qm_bn_adaptable: ["B&N Adaptable (Neutro)", (A) => ({ bnActivo: true, ev: A, luces: -0.35, sombras: 0.16, bnContraste: 0.22, bnRojo: 0.42, bnNaranja: 0.30, bnVerde: 0.38, bnAzul: 0.08 })],
  qm_bn_selenio: ["B&N Selenio (Galería)", () => ({ bnActivo: true, bnContraste: 0.28, bnVirado: "selenio", bnViradoInt: 0.48 })],
  qm_bn_platino: ["B&N Platino / Paladio", () => ({ bnActivo: true, bnContraste: 0.18, bnVirado: "platino", bnViradoInt: 0.42, luces: -0.30 })],
  qm_bn_sepia: ["B&N Sepia Clásico", () => ({ bnActivo: true, bnContraste: 0.20, bnVirado: "sepia", bnViradoInt: 0.52 })],
  qm_bn_dramatico: ["B&N Dramático (Filtro Rojo)", () => ({ bnActivo: true, bnRojo: 0.72, bnNaranja: 0.20, bnVerde: 0.18, bnAzul: 0.02, bnContraste: 0.42, vineteo: 0.22 })],
  qm_bn_alta: ["B&N Clave Alta (High Key)", (A) => ({ bnActivo: true, ev: Math.min(0.85, redondear2(A + 0.35)), bnContraste: 0.16, sombras: 0.25, bnRojo: 0.36, bnNaranja: 0.32, bnVerde: 0.28, bnAzul: 0.08 })],
});

function esPerfilBN(id) { return typeof id === "string" && id.startsWith("qm_bn_"); }

// The adaptive amount A for brightness L.
function amplitudPerfil(L) { return redondear2(acotar((0.45 - L) * 1.6, -0.9, 0.9)); }

// perfil = id, the reset, then the profile's row (an unknown id gets the reset alone).
function aplicarPerfil(s, id, L) {
  s.perfil = id;
  Object.assign(s, reinicioPerfil());
  const p = Object.prototype.hasOwnProperty.call(PERFILES, id) ? PERFILES[id] : null;
  if (p) Object.assign(s, p[1](amplitudPerfil(L)));
  return s;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { lumaMediaFoto, ajustesAuto, textoEvConSigno, CURADURIAS, aplicarCuraduria, MEZCLAS_FILTRO_BN, aplicarFiltroBN,
    PERFILES, esPerfilBN, amplitudPerfil, aplicarPerfil };
}
