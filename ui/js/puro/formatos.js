/* Value texts of the develop sliders and their neutral point. "Rounded" is Math.round: to the
 * nearest whole number, halves upward. Pure: no DOM; loads in Node too. */

const FORMATOS = Object.freeze({
  porcentaje: (v) => Math.round(100 * v) + "%",
  centesimas: (v) => String(Math.round(100 * v)),
  centesimasSigno: (v) => (v > 0 ? "+" : "") + Math.round(100 * v),
  centesimasSignoDesdeCero: (v) => (v >= 0 ? "+" : "") + Math.round(100 * v),
  ev: (v) => (v >= 0 ? "+" : "") + v.toFixed(2) + " EV",
  grados1: (v) => v.toFixed(1) + "°",
  grados: (v) => Math.round(v) + "°",
  pixeles: (v) => Math.round(v) + " px",
  multiplicador: (v) => v.toFixed(2) + "×",
  haz: (v) => (v > 0.02 ? "+" + Math.round(100 * v) + " Abierta"
    : v < -0.02 ? Math.round(100 * v) + " Cerrada" : "0° Paralela"),
});

// Sliders whose neutral value is 1 (a multiplier); every other slider is neutral at 0.
const NEUTRO_EN_UNO = new Set(["satOklch", "curvaSat", "maskSat", "granoTam"]);

function esNeutro(id, v) {
  return NEUTRO_EN_UNO.has(id) ? Math.abs(v - 1) <= 0.005 : Math.abs(v) < 0.0005;
}

// The text a moving slider writes into its value element (the slider's own format is only
// used when the panel is built).
const PORCENTAJE_AL_MOVER = new Set(["satOklch", "luces", "pielProt", "nitidez", "nitidezMascara",
  "ruidoLuma", "ruidoCroma", "auraInt", "grano", "granoRug", "curvaSat", "maskDureza", "maskFlujo",
  "maskSat", "maskNitidez", "maskTinteInt", "guiaOpacidad", "bnRojo", "bnNaranja", "bnVerde", "bnAzul",
  "bnViradoInt", "brilloOclusion", "neblinaCant", "neblinaProf", "halacion", "vigLuces", "normFuerza",
  "normIndep", "brilloFocoX", "brilloFocoY", "qmLabMix", "qmCalcMul", "qmGrado00", "qmGrado5", "qmEstructura"]);
const FORMATO_AL_MOVER = Object.freeze({
  ev: "ev", maskEv: "ev", rotFino: "grados1", brilloDir: "grados", brilloApertura: "haz",
  granoTam: "multiplicador", maskTam: "pixeles",
});

function textoAlMover(id, v) {
  if (Object.prototype.hasOwnProperty.call(FORMATO_AL_MOVER, id)) return FORMATOS[FORMATO_AL_MOVER[id]](v);
  return PORCENTAJE_AL_MOVER.has(id) ? FORMATOS.porcentaje(v) : FORMATOS.centesimas(v);
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { FORMATOS, esNeutro, textoAlMover };
}
