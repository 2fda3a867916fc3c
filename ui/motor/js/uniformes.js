/* Develop state to shader uniforms. Pure: no DOM and no GL, so it loads in Node too.
 * mapearUniformes(S, entorno) returns every uniform's value; renderGPU only applies them.
 * A key that is missing or not a finite number takes its default (estadoDefecto), or the
 * fallback named beside it; colours are checked before conversion, so an older stored state
 * can never turn the picture into NaN. */

const MAX_CAPAS_GPU = 8;
const MAX_SUBMASCARAS_GPU = 16;
const GRADOS_A_RAD = Math.PI / 180;

// GL setter of each uniform ("1fv"/"4fv" arrays, "1i" integers and samplers).
const TIPOS_UNIFORMES = {
  uTex: "1i", uLut: "1i", uMaskTex: "1i", uNumCapas: "1i",
  uTexSize: "2f", uMod2: "2f", uMaskExtra: "2f",
  uGradeS: "3f", uGradeH: "3f", uQuillTint: "3f",
  uRawCropAng: "1f",
  uHsl: "1fv", uSubR: "1fv",
  uCapasA: "4fv", uCapasB: "4fv", uCapasC: "4fv", uSubM: "4fv", uSubG: "4fv",
  uLuz1: "4f", uLuz2: "4f", uColor1: "4f", uAura: "4f", uOptica: "4f", uExtra: "4f", uFlags: "4f",
  uMaskAdj1: "4f", uMaskAdj2: "4f", uMaskMeta: "4f", uQuill1: "4f", uQuill2: "4f",
  uMonoColor: "4f", uMonoColor2: "4f", uRawCrop: "4f", uQuillLab1: "4f", uQuillLab2: "4f",
  uMod1: "4f", uSplit: "4f", uRayos1: "4f", uRayos2: "4f", uRayos3: "4f", uNeblina: "4f",
  uOptica2: "4f", uVig2: "4f", uNormMin: "4f", uNormMax: "4f", uNormCol0: "4f", uNormCol1: "4f",
};

// Toning colours of the monochrome atelier (sRGB 0..1); "custom" comes from S.bnViradoCustom.
const TONOS_VIRADO = {
  neutro: [1.0, 1.0, 1.0],
  selenio: [0.84, 0.78, 0.88],
  platino: [0.92, 0.90, 0.86],
  sepia: [0.96, 0.84, 0.68],
  cianotipia: [0.52, 0.74, 0.98],
  verdigris: [0.56, 0.88, 0.78],
  carmesi: [0.96, 0.54, 0.60],
  esmeralda: [0.52, 0.90, 0.64],
  sodio: [1.00, 0.78, 0.44],
  cobalto: [0.74, 0.62, 0.98],
};

const TIPOS_CAPA_GPU = { color: 0, exposicion: 1, invertir: 2, monocromo: 3 };
const TIPOS_SUBMASCARA_GPU = { global: 0, luces: 1, sombras: 2, radial: 3, gradiente: 4, pincel: 5 };

// hexToRgbNorm and hslToHexQuill are the shared colour helpers (js/puro/colores.js); esFinito
// and esColorHex the shared checks (js/puro/validar.js).

let defectosUniformesCache = null;
function defectosUniformes() {
  if (!defectosUniformesCache) {
    defectosUniformesCache = typeof estadoDefecto === "function" ? estadoDefecto() : {};
  }
  return defectosUniformesCache;
}

// A number of a record, or the fallback when it is missing or not finite.
function numeroDe(obj, clave, respaldo) {
  const v = obj && typeof obj === "object" ? obj[clave] : undefined;
  if (esFinito(v)) return v;
  if (typeof v === "boolean") return v ? 1 : 0;
  return esFinito(respaldo) ? respaldo : 0;
}

// A number of S: fallback given, else the default state's value.
function numS(S, clave, respaldo) {
  if (respaldo === undefined) respaldo = defectosUniformes()[clave];
  return numeroDe(S, clave, respaldo);
}

// A colour of S as 0..1 components: an empty or malformed text takes the fallback.
function colorS(S, clave, respaldo) {
  const v = S ? S[clave] : undefined;
  if (esColorHex(v)) return hexToRgbNorm(v);
  if (respaldo === undefined) respaldo = defectosUniformes()[clave];
  return hexToRgbNorm(esColorHex(respaldo) ? respaldo : "#000000");
}

function interruptor(v) { return v ? 1 : 0; }

// A fixed-length list of numbers of S (HSL bands, grading tints).
function listaS(S, clave, n) {
  const v = S ? S[clave] : undefined;
  const d = defectosUniformes()[clave];
  const out = [];
  for (let i = 0; i < n; i++) {
    const x = Array.isArray(v) ? v[i] : undefined;
    out.push(esFinito(x) ? x : (Array.isArray(d) && esFinito(d[i]) ? d[i] : 0));
  }
  return out;
}

function moduloActivo(S, clave) {
  const m = S ? S.modActivos : undefined;
  return !(m && typeof m === "object" && m[clave] === false);
}

function tonoVirado(S) {
  const id = S ? S.bnVirado : undefined;
  if (id === "custom") {
    const c = S.bnViradoCustom;
    return hexToRgbNorm(esColorHex(c) ? c : "#6ca0dc");
  }
  return (Object.prototype.hasOwnProperty.call(TONOS_VIRADO, id) ? TONOS_VIRADO[id] : TONOS_VIRADO.neutro).slice();
}

// Colours of the monochrome colour layer; hex is the text S.monoCapaHex takes while it is on.
function capaMonocromoGPU(S) {
  const activa = !!(S && S.monoCapaActiva);
  const h = numS(S, "monoCapaH", 220), s = numS(S, "monoCapaS", 0.90), l = numS(S, "monoCapaL", 0.42);
  const modo = numS(S, "monoCapaModo", 1);
  let hex;
  if (activa) hex = hslToHexQuill(h, s, l);
  const primero = activa ? hex : (esColorHex(S && S.monoCapaHex) ? S.monoCapaHex : "#0b44cc");
  let segundo;
  if (Math.round(modo) === 2) segundo = hslToHexQuill((h + 180) % 360, Math.min(0.95, 0.85 * s), 0.68);
  else segundo = esColorHex(S && S.monoCapaHex2) ? S.monoCapaHex2 : "#ffffff";
  return {
    hex,
    uMonoColor: [...hexToRgbNorm(primero), activa ? numS(S, "monoCapaInt", 0.85) : 0],
    uMonoColor2: [...hexToRgbNorm(segundo), modo + 10 * numS(S, "monoCapaBlend", 0)],
  };
}

// A layer of an older state that carries one mask kind instead of a sub-mask list.
function esCapaMascaraUnica(capa) {
  return !Array.isArray(capa.mascaras) && typeof capa.mascara === "string" && capa.mascara !== "global";
}

// The sub-masks of one layer: its list (even empty), or its older single mask, or none. The
// older mask carries the layer's invert flag, which then no longer applies to the layer
// (the same picture as after the panel converts it).
function submascarasDeCapa(capa) {
  if (Array.isArray(capa.mascaras)) return capa.mascaras;
  if (esCapaMascaraUnica(capa)) {
    return [{
      tipo: capa.mascara, op: 0, invert: capa.maskInvert === true, feather: 0.45, rot: 0,
      rcx: capa.rcx, rcy: capa.rcy, rrx: capa.rrx, rry: capa.rry,
      gx0: capa.gx0, gy0: capa.gy0, gx1: capa.gx1, gy1: capa.gy1,
    }];
  }
  return [];
}

function tipoDe(tabla, id) { return Object.prototype.hasOwnProperty.call(tabla, id) ? tabla[id] : 0; }

// The layer stack into 8 layer slots and 16 shared sub-mask slots, in layer order.
function empaquetarCapas(capasEstado) {
  const capas = Array.isArray(capasEstado) ? capasEstado.slice(0, MAX_CAPAS_GPU) : [];
  const A = new Array(MAX_CAPAS_GPU * 4).fill(0), B = A.slice(), C = A.slice();
  const M = new Array(MAX_SUBMASCARAS_GPU * 4).fill(0), G = M.slice();
  const R = new Array(MAX_SUBMASCARAS_GPU).fill(0);
  let ranura = 0;
  capas.forEach((capaCruda, i) => {
    const capa = capaCruda && typeof capaCruda === "object" ? capaCruda : {};
    const color = esColorHex(capa.color) ? capa.color : "#1a4fd6";
    const opacidad = capa.visible === false ? 0 : numeroDe(capa, "opacidad", 0.7);
    A.splice(i * 4, 4, ...hexToRgbNorm(color), opacidad);
    B.splice(i * 4, 4, tipoDe(TIPOS_CAPA_GPU, capa.tipo), numeroDe(capa, "blend", 0),
      numeroDe(capa, "ev", 0), numeroDe(capa, "contraste", 0));
    const primera = ranura;
    for (const smCruda of submascarasDeCapa(capa)) {
      if (ranura >= MAX_SUBMASCARAS_GPU) break;
      const sm = smCruda && typeof smCruda === "object" ? smCruda : {};
      const k = ranura++;
      const tipo = tipoDe(TIPOS_SUBMASCARA_GPU, sm.tipo);
      M.splice(k * 4, 4, tipo, numeroDe(sm, "op", 0), interruptor(sm.invert), numeroDe(sm, "feather", 0.45));
      const geo = sm.tipo === "gradiente"
        ? [numeroDe(sm, "gx0", 0.5), numeroDe(sm, "gy0", 0.15), numeroDe(sm, "gx1", 0.5), numeroDe(sm, "gy1", 0.75)]
        : [numeroDe(sm, "rcx", 0.5), numeroDe(sm, "rcy", 0.5), numeroDe(sm, "rrx", 0.30), numeroDe(sm, "rry", 0.30)];
      G.splice(k * 4, 4, ...geo);
      R[k] = numeroDe(sm, "rot", 0) * GRADOS_A_RAD;
    }
    C.splice(i * 4, 4, primera, ranura - primera, esCapaMascaraUnica(capa) ? 0 : interruptor(capa.maskInvert), 0);
  });
  return { uNumCapas: capas.length, uCapasA: A, uCapasB: B, uCapasC: C, uSubM: M, uSubG: G, uSubR: R };
}

function corteRawGPU(S, raw14Activo) {
  const c = S ? S.corteRaw : null;
  if (!raw14Activo || !c || typeof c !== "object") return { uRawCrop: [0, 0, 0, 0], uRawCropAng: 0 };
  return {
    uRawCrop: [numeroDe(c, "cx", 0), numeroDe(c, "cy", 0), numeroDe(c, "w", 0), numeroDe(c, "h", 0)],
    uRawCropAng: numeroDe(c, "ang", 0),
  };
}

function escopoEfectos(v) { return v === "mascara" ? 1 : v === "invertida" ? 2 : 0; }

/* entorno: { flags, splitState, raw14Activo, cachePercentilesNorm, disciplinaActual,
 *            maskTieneTrazos, anchoBuffer, altoBuffer }
 * Returns { valores: {uniform: number | number[]}, monoCapaHex: text or undefined }. */
function mapearUniformes(S, entorno) {
  const e = entorno || {};
  const flags = e.flags || {};
  const split = e.splitState || {};
  const perc = e.cachePercentilesNorm;
  const raw = !!e.raw14Activo;
  const mono = capaMonocromoGPU(S);
  const capas = empaquetarCapas(S ? S.capas : undefined);
  const corte = corteRawGPU(S, raw);
  const n = (k, r) => numS(S, k, r);
  const lista4 = (v, d) => [0, 1, 2, 3].map((i) => (Array.isArray(v) && esFinito(v[i]) ? v[i] : d));
  const overlay = !e.limpio && e.disciplinaActual === "mascara" && !!(S && S.maskMostrar) && !!e.maskTieneTrazos;
  const valores = {
    uTex: 0, uLut: 1, uMaskTex: 2,
    uTexSize: [numeroDe(e, "anchoBuffer", 1), numeroDe(e, "altoBuffer", 1)],
    uLuz1: [n("ev"), n("luces"), n("sombras"), n("contraste")],
    uLuz2: [n("blancos"), n("negros"), n("temp"), n("matiz")],
    uColor1: [n("satOklch"), n("vibrance"), n("pielLuma"), n("pielProt")],
    uHsl: listaS(S, "hsl", 8),
    uAura: [...colorS(S, "auraColor"), n("auraInt")],
    uOptica: [n("nitidez"), n("nitidezMascara"), n("dehaze"), n("vineteo")],
    uExtra: [n("grano"), n("rotFino") * GRADOS_A_RAD, interruptor(S && S.flipH), interruptor(S && S.flipV)],
    uFlags: [interruptor(flags.antesDespues), (flags.clipBlancos ? 1 : 0) + (flags.clipNegros ? 2 : 0),
      !e.limpio && n("zonas") > 0.5 ? 1 : 0, n("rot90")],
    uGradeS: listaS(S, "gradeSombras", 3),
    uGradeH: listaS(S, "gradeLuces", 3),
    uMaskAdj1: [n("maskEv"), n("maskSat"), n("maskTemp"), n("maskContraste")],
    uMaskAdj2: [...colorS(S, "maskTinteColor"), n("maskTinteInt")],
    uMaskMeta: [overlay ? 1 : 0, interruptor(S && S.maskInvertir), n("maskNitidez"), n("curvaSat")],
    uQuill1: [interruptor(S && S.bnActivo), n("bnRojo"), n("bnVerde"), n("bnAzul")],
    uQuill2: [n("bnNaranja"), n("bnContraste"), n("bnViradoInt"), raw ? 1.0 : 0.0],
    uQuillTint: tonoVirado(S),
    uMonoColor: mono.uMonoColor,
    uMonoColor2: mono.uMonoColor2,
    ...capas,
    ...corte,
    uQuillLab1: [n("qmLabMix", 0.55), n("qmLabA", 0), n("qmLabB", 0), n("qmCalcMul", 0)],
    uQuillLab2: [n("qmGrado00", 0.25), n("qmGrado5", 0.20), n("qmEstructura", 0.20), 0],
    uMod1: ["exposicion", "saturacion", "curvas", "nitidez"].map((k) => (moduloActivo(S, k) ? 1 : 0)),
    uMod2: ["aura", "mascara"].map((k) => (moduloActivo(S, k) ? 1 : 0)),
    uSplit: [interruptor(flags.antesDespues), numeroDe(split, "pos", 0.5), split.orient === "h" ? 1 : 0,
      interruptor(split.invert)],
    uRayos1: [n("brilloCant"), n("brilloEstilo"), n("brilloRango"), n("brilloExtender")],
    uRayos2: [n("brilloCalidez"), n("brilloDir", 0) * GRADOS_A_RAD, n("brilloSuavizado"), n("brilloOclusion")],
    uRayos3: [n("brilloFocoX"), n("brilloFocoY"), escopoEfectos(S && S.efectoScope), n("brilloApertura", 0)],
    uNeblina: [n("halacion"), n("neblinaCant"), n("neblinaProf"), n("neblinaCalidez")],
    uOptica2: [n("claridad"), n("textura"), n("granoTam"), n("granoRug")],
    uVig2: [n("vigMid"), n("vigRedondez"), n("vigFeather"), n("vigLuces")],
    uNormMin: perc ? lista4(perc.min, 0) : [0, 0, 0, 0],
    uNormMax: perc ? lista4(perc.max, 1) : [1, 1, 1, 1],
    uNormCol0: [...colorS(S, "normOscuro", "#000000"), n("normFuerza", 0)],
    uNormCol1: [...colorS(S, "normClaro", "#ffffff"), n("normIndep", 0)],
    uMaskExtra: [n("maskTextura", 0), n("maskClaridad", 0)],
  };
  return { valores, monoCapaHex: mono.hex };
}

// Canvas pixel size for a photo of ancho x alto: sides exchanged for odd quarter turns; with a
// RAW crop each side is scaled by the crop's fraction, rounded, at least 16.
function tamanoLienzoRevelado(ancho, alto, rot90, corte) {
  let w = ancho, h = alto;
  if ((Math.round(esFinito(rot90) ? rot90 : 0) & 1) === 1) { w = alto; h = ancho; }
  if (corte && typeof corte === "object") {
    w = Math.max(16, Math.round(w * numeroDe(corte, "w", 1)));
    h = Math.max(16, Math.round(h * numeroDe(corte, "h", 1)));
  }
  return { w, h };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    mapearUniformes, empaquetarCapas, tonoVirado, capaMonocromoGPU,
    tamanoLienzoRevelado, TIPOS_UNIFORMES, TONOS_VIRADO,
  };
}
