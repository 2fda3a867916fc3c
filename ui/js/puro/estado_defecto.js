/* The develop state's defaults and the restore of a stored state over them.
 * Pure: no DOM; loads in Node too (module.exports at the end). */

// A new default develop state: 123 keys in a fixed order; nested records and arrays are new
// on every call.
function estadoDefecto() {
  const curva = () => [[0, 0], [1, 1]];
  return {
    processVersion: "2026.1",
    ev: 0.0, luces: 0.0, sombras: 0.0, blancos: 0.0, negros: 0.0, contraste: 0.0,
    temp: 0.0, matiz: 0.0, zonas: 0.0,
    normFuerza: 0.0, normIndep: 0.35, normOscuro: "#000000", normClaro: "#ffffff",
    satOklch: 1.0, vibrance: 0.0, pielLuma: 0.0, pielProt: 0.65,
    hsl: [0, 0, 0, 0, 0, 0, 0, 0],
    gradeSombras: [0, 0, 0], gradeLuces: [0, 0, 0],
    nitidez: 0.0, nitidezMascara: 0.60, claridad: 0.0, textura: 0.0,
    ruidoLuma: 0.15, ruidoCroma: 0.25,
    vineteo: 0.0, vigMid: 0.50, vigRedondez: 0.0, vigFeather: 0.55, vigLuces: 0.45,
    dehaze: 0.0, auraInt: 0.0, auraColor: "#f5d08a",
    grano: 0.0, granoTam: 1.0, granoRug: 0.50,
    brilloCant: 0.0, brilloEstilo: 1, brilloRango: 0.50, brilloExtender: 0.65, brilloCalidez: 0.35,
    brilloDir: 42.0, brilloApertura: 0.0, brilloSuavizado: 0.65, brilloFocoX: 0.50, brilloFocoY: 0.25,
    brilloOclusion: 0.75,
    halacion: 0.0, neblinaCant: 0.0, neblinaProf: 0.60, neblinaCalidez: 0.15,
    efectoScope: "global",
    modActivos: { exposicion: true, saturacion: true, curvas: true, nitidez: true, aura: true, mascara: true },
    rot90: 0, rotFino: 0.0, flipH: false, flipV: false,
    guia: "espiral", espiralOrient: 0, guiaOpacidad: 0.82, guiaColor: "#d4af37", guiaSubdiv: true,
    reglasActivas: false, unidadMedida: "px", dpiTrabajo: 300,
    mesaAnchoPx: 1024, mesaAltoPx: 682, mesaPersonalizada: false, mesaFondoTipo: "color",
    mesaColor: "#080808", mesaCuadricula: false,
    perfil: "qm_color", espacioColor: "adobe_rgb",
    bnActivo: false, bnRojo: 0.30, bnNaranja: 0.25, bnVerde: 0.45, bnAzul: 0.10, bnContraste: 0.12,
    bnVirado: "neutro", bnViradoInt: 0.0, bnViradoCustom: "#6ca0dc", bnMapaH: 210, bnMapaS: 0.55,
    monoCapaActiva: false, monoCapaAbierta: false, monoCapaInt: 0.85, monoCapaH: 220, monoCapaS: 0.90,
    monoCapaL: 0.42, monoCapaHex: "#0b44cc", monoCapaModo: 1, monoCapaHex2: "#ffffff", monoCapaBlend: 0,
    capas: [], capaSelId: null,
    qmLabMix: 0.55, qmLabA: 0.0, qmLabB: 0.0, qmGrado00: 0.25, qmGrado5: 0.20, qmEstructura: 0.20,
    qmCalcMul: 0.0,
    curvaCanal: "rgb", curvaSat: 1.0,
    curvas: { rgb: curva(), r: curva(), g: curva(), b: curva() },
    maskMostrar: true, maskInvertir: false, maskModo: "pintar", maskTam: 64, maskDureza: 0.45,
    maskFlujo: 0.85, maskEv: 0.0, maskSat: 1.0, maskTemp: 0.0, maskContraste: 0.0, maskNitidez: 0.0,
    maskTextura: 0.0, maskClaridad: 0.0, maskTinteInt: 0.0, maskTinteColor: "#d4af37",
  };
}

// Arrays of numbers whose length the shaders rely on.
const LARGO_ARREGLOS_ESTADO = { hsl: 8, gradeSombras: 3, gradeLuces: 3 };
const CANALES_CURVA = ["rgb", "r", "g", "b"];

function esRegistroPlano(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// A curve channel is usable when it is a list of at least two [x, y] pairs of finite numbers.
function esCurvaValida(puntos) {
  return Array.isArray(puntos) && puntos.length >= 2 &&
    puntos.every((p) => Array.isArray(p) && p.length >= 2 && Number.isFinite(p[0]) && Number.isFinite(p[1]));
}

// Restores a stored state: the stored keys replace the defaults whole (keys the defaults lack,
// such as corteRaw, stay), then whatever an older or hand-edited record may lack or hold in a
// shape the renderer cannot use is filled from the defaults: numbers that are not finite,
// texts and records of the wrong kind, missing curve channels, short or foreign number arrays.
function fusionarEstadoGuardado(guardado) {
  const def = estadoDefecto();
  const s = Object.assign(estadoDefecto(), esRegistroPlano(guardado) ? guardado : {});
  for (const k of Object.keys(def)) {
    const d = def[k], v = s[k];
    if (typeof d === "number") {
      if (typeof v !== "number" || !Number.isFinite(v)) s[k] = d;
    } else if (typeof d === "string") {
      if (typeof v !== "string") s[k] = d;
    } else if (typeof d === "boolean") {
      if (typeof v !== "boolean") s[k] = d;
    }
  }
  for (const [k, n] of Object.entries(LARGO_ARREGLOS_ESTADO)) {
    const v = Array.isArray(s[k]) ? s[k] : [];
    s[k] = Array.from({ length: n }, (_, i) => (Number.isFinite(v[i]) ? v[i] : def[k][i]));
  }
  const curvas = esRegistroPlano(s.curvas) ? Object.assign({}, s.curvas) : {};
  for (const c of CANALES_CURVA) if (!esCurvaValida(curvas[c])) curvas[c] = def.curvas[c];
  s.curvas = curvas;
  if (!esRegistroPlano(s.modActivos)) s.modActivos = def.modActivos;
  if (!Array.isArray(s.capas)) s.capas = [];
  if (s.capaSelId !== null && typeof s.capaSelId !== "string") s.capaSelId = null;
  return s;
}

// Parses a snapshot text and restores it over the defaults; a text that cannot be parsed
// gives the defaults.
function estadoDesdeSnapshot(texto) {
  let v = null;
  try { v = JSON.parse(texto); } catch (e) { v = null; }
  return fusionarEstadoGuardado(v);
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { estadoDefecto, fusionarEstadoGuardado, estadoDesdeSnapshot, esCurvaValida };
}
