// Uniform wiring table: for each key of S that feeds the develop shader, a render at its neutral
// value is byte-identical to the baseline and a non-neutral value changes the picture; where a
// module switch gates the key, switching the module off makes the key inert again. Keys that act
// only through a parent amount get that amount in their baseline. A misspelt uniform, a wrong
// component or a missing gate shows up here.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

const S_FUERTE = [[0, 0], [0.22, 0.12], [0.78, 0.88], [1, 1]];
const RAYOS = { brilloCant: 0.9, brilloRango: 0.3 };
const MONO = { bnActivo: true };
const CAPA_MONO = { monoCapaActiva: true };
const MASCARA = { contexto: "mascara" };

// [key, neutral, active, module or null, parent settings, context]
const TABLA = [
  ["ev", 0, 0.7, "exposicion"],
  ["luces", 0, -0.7, "exposicion"],
  ["sombras", 0, 0.7, "exposicion"],
  ["blancos", 0, 0.6, "exposicion"],
  ["negros", 0, 0.6, "exposicion"],
  ["contraste", 0, 0.7, "exposicion"],
  ["temp", 0, 0.6, "exposicion"],
  ["matiz", 0, 0.6, "exposicion"],
  ["normFuerza", 0, 0.8, "exposicion"],
  ["normIndep", 0.35, 1, "exposicion", { normFuerza: 0.8 }],
  ["normOscuro", "#000000", "#603010", "exposicion", { normFuerza: 0.8 }],
  ["normClaro", "#ffffff", "#a0c0ff", "exposicion", { normFuerza: 0.8 }],
  ["zonas", 0, 1, null],
  ["satOklch", 1, 1.7, "saturacion"],
  ["vibrance", 0, 0.8, "saturacion"],
  ["pielLuma", 0, 0.3, "saturacion"],
  ["pielProt", 0.65, 0, "saturacion", { vibrance: 0.8 }],
  ["hsl", [0, 0, 0, 0, 0, 0, 0, 0], [0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9], "saturacion"],
  ["gradeSombras", [0, 0, 0], [-0.24, 0, 0.8], "saturacion"],
  ["gradeLuces", [0, 0, 0], [0.8, 0.52, -0.16], "saturacion"],
  ["nitidez", 0, 1.2, "nitidez"],
  ["nitidezMascara", 0.6, 0, "nitidez", { nitidez: 1.2 }],
  ["claridad", 0, 0.9, "nitidez"],
  ["textura", 0, 0.9, "nitidez"],
  ["vineteo", 0, 0.9, "nitidez"],
  ["vigMid", 0.5, 0.1, "nitidez", { vineteo: 0.9 }],
  ["vigRedondez", 0, 1, "nitidez", { vineteo: 0.9 }],
  ["vigFeather", 0.55, 0.1, "nitidez", { vineteo: 0.9 }],
  ["vigLuces", 0.45, 1, "nitidez", { vineteo: 0.9 }],
  ["dehaze", 0, 0.8, "aura"],
  ["auraInt", 0, 1, "aura"],
  ["auraColor", "#f5d08a", "#2080ff", "aura", { auraInt: 1 }],
  ["efectoScope", "global", "mascara", "aura", { auraInt: 1 }],
  ["brilloCant", 0, 0.9, "aura", { brilloRango: 0.3 }],
  ["brilloEstilo", 1, 3, "aura", RAYOS],
  ["brilloRango", 0.5, 0.05, "aura", { brilloCant: 0.9 }],
  ["brilloExtender", 0.65, 0.2, "aura", RAYOS],
  ["brilloCalidez", 0.35, -1, "aura", RAYOS],
  ["brilloDir", 42, -120, "aura", RAYOS],
  ["brilloApertura", 0, 1, "aura", RAYOS],
  ["brilloSuavizado", 0.65, 0, "aura", RAYOS],
  ["brilloOclusion", 0.75, 0, "aura", RAYOS],
  ["brilloFocoX", 0.5, 0.05, "aura", { ...RAYOS, brilloEstilo: 2 }],
  ["brilloFocoY", 0.25, 0.95, "aura", { ...RAYOS, brilloEstilo: 2 }],
  ["halacion", 0, 1, "aura"],
  ["neblinaCant", 0, 1, "aura"],
  ["neblinaProf", 0.6, 0, "aura", { neblinaCant: 1 }],
  ["neblinaCalidez", 0.15, -1, "aura", { neblinaCant: 1 }],
  ["grano", 0, 0.8, "aura"],
  ["granoTam", 1, 2.5, "aura", { grano: 0.8 }],
  ["granoRug", 0.5, 0, "aura", { grano: 0.8 }],
  ["rotFino", 0, 6, null],
  ["rot90", 0, 2, null],
  ["flipH", false, true, null],
  ["flipV", false, true, null],
  ["bnActivo", false, true, null],
  ["bnRojo", 0.3, 1, null, MONO],
  ["bnNaranja", 0.25, 1, null, MONO],
  ["bnVerde", 0.45, 0, null, MONO],
  ["bnAzul", 0.1, 1, null, MONO],
  ["bnContraste", 0.12, 1, null, MONO],
  ["bnViradoInt", 0, 1, null, MONO],
  ["bnVirado", "neutro", "cianotipia", null, { ...MONO, bnViradoInt: 1 }],
  ["bnViradoCustom", "#6ca0dc", "#e04010", null, { ...MONO, bnViradoInt: 1, bnVirado: "custom" }],
  ["qmLabMix", 0.55, 0, null, MONO],
  ["qmLabA", 0, 1, null, MONO],
  ["qmLabB", 0, 1, null, MONO],
  ["qmGrado00", 0.25, 1, null, MONO],
  ["qmGrado5", 0.2, 1, null, MONO],
  ["qmEstructura", 0.2, 1.5, null, MONO],
  ["qmCalcMul", 0, 1, null, MONO],
  ["monoCapaActiva", false, true, null],
  ["monoCapaInt", 0.85, 0.3, null, CAPA_MONO],
  ["monoCapaH", 220, 20, null, CAPA_MONO],
  ["monoCapaS", 0.9, 0.2, null, CAPA_MONO],
  ["monoCapaL", 0.42, 0.7, null, CAPA_MONO],
  ["monoCapaModo", 1, 3, null, CAPA_MONO],
  ["monoCapaHex2", "#ffffff", "#f6ead4", null, CAPA_MONO],
  ["monoCapaBlend", 0, 3, null, CAPA_MONO],
  ["curvas", null, { rgb: S_FUERTE, r: S_FUERTE, g: [[0, 0], [1, 1]], b: [[0, 0], [1, 1]] }, "curvas"],
  ["curvaSat", 1, 1.8, "curvas"],
  ["maskEv", 0, 1, "mascara", {}, MASCARA],
  ["maskSat", 1, 1.8, "mascara", {}, MASCARA],
  ["maskTemp", 0, 1, "mascara", {}, MASCARA],
  ["maskContraste", 0, 1, "mascara", {}, MASCARA],
  ["maskNitidez", 0, 1.5, "mascara", {}, MASCARA],
  ["maskTextura", 0, 1, "mascara", {}, MASCARA],
  ["maskClaridad", 0, 1, "mascara", {}, MASCARA],
  ["maskTinteInt", 0, 1, "mascara", {}, MASCARA],
  ["maskTinteColor", "#d4af37", "#2040ff", "mascara", { maskTinteInt: 1 }, MASCARA],
  ["maskInvertir", false, true, "mascara", { maskEv: 1 }, MASCARA],
  ["maskMostrar", true, false, null, {}, { contexto: "mascara", disciplina: "mascara" }],
  ["capas", [], [{ tipo: "color", visible: true, opacidad: 0.6, blend: 3, color: "#1a4fd6", ev: 0, contraste: 0, maskInvert: false, mascaras: [] }], null],
];

test("tabla de cableado de uniformes", async () => {
  const nav = await abrirNavegador();
  try {
    const { page, errores } = await abrirArnes(nav);
    const filas = await page.evaluate((tabla) => {
      // 48 x 32 fixture: hue across, lightness down (black top row to white bottom row).
      const w = 48, h = 32, px = [];
      for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) {
        const hex = hslToHexQuill((x / w) * 360, 0.8, y / (h - 1));
        px.push(...hexToRgbNorm(hex).map((v) => Math.round(v * 255)), 255);
      }
      arnes.subirBytes(w, h, px);
      // Percentiles narrower than the picture, so the normaliser's stretch shows.
      cachePercentilesNorm = { min: [0.2, 0.1, 0.15, 0.2], max: [0.8, 0.9, 0.7, 0.8], med: 0.5 };
      const render = () => { actualizarLutCurvas(); return arnes.render().px.join(","); };
      const preparar = (padres, ctx, modOff) => {
        S = estadoDefecto();
        Object.assign(S, JSON.parse(JSON.stringify(padres || {})));
        if (modOff) S.modActivos[modOff] = false;
        const conMascara = ctx && ctx.contexto === "mascara";
        maskCtx.clearRect(0, 0, 512, 341);
        if (conMascara) { maskCtx.fillStyle = "#fff"; maskCtx.fillRect(0, 0, 512, 341); }
        maskTieneTrazos = conMascara;
        disciplinaActual = (ctx && ctx.disciplina) || "exposicion";
        subirMascaraAGPU();
      };
      const fijar = (k, v) => { if (v !== null) S[k] = JSON.parse(JSON.stringify(v)); };
      return tabla.map(([k, neutro, activo, modulo, padres, ctx]) => {
        preparar(padres, ctx);
        const base = render();
        fijar(k, neutro);
        const enNeutro = render();
        fijar(k, activo);
        const enActivo = render();
        let apagado = null;
        if (modulo) {
          preparar(padres, ctx, modulo);
          const baseOff = render();
          fijar(k, activo);
          apagado = render() === baseOff;
        }
        return { k, neutroIgual: enNeutro === base, activoCambia: enActivo !== base, apagado };
      });
    }, TABLA);
    const fallos = [];
    for (const f of filas) {
      if (!f.neutroIgual) fallos.push(`${f.k}: el valor neutro cambia la imagen`);
      if (!f.activoCambia) fallos.push(`${f.k}: el valor activo no cambia la imagen`);
      if (f.apagado === false) fallos.push(`${f.k}: con el módulo apagado todavía actúa`);
    }
    assert.deepEqual(fallos, []);
    assert.ok(filas.length >= 40);
    assert.deepEqual(errores, []);
  } finally {
    await nav.cerrar();
  }
});

test("un estado sin claves o con valores no finitos revela como el estado por defecto", async () => {
  const nav = await abrirNavegador();
  try {
    const { page } = await abrirArnes(nav);
    const r = await page.evaluate(() => {
      const w = 16, h = 8, px = [];
      for (let i = 0; i < w * h; i++) px.push((i * 37) % 256, (i * 91) % 256, (i * 13) % 256, 255);
      arnes.subirBytes(w, h, px);
      S = estadoDefecto();
      actualizarLutCurvas();
      const base = arnes.render().px.join(",");
      S = {};
      actualizarLutCurvas();
      const vacio = arnes.render().px.join(",");
      S = estadoDefecto();
      for (const k of Object.keys(S)) if (typeof S[k] === "number") S[k] = k.length % 2 ? NaN : Infinity;
      S.auraColor = "rojo"; S.normOscuro = ""; S.maskTinteColor = "#12"; S.hsl = [NaN]; S.gradeLuces = null;
      S.modActivos = null; S.capas = "x"; S.curvas = { rgb: null };
      actualizarLutCurvas();
      const roto = arnes.render().px.join(",");
      return { vacio: vacio === base, roto: roto === base, hex: S.monoCapaHex };
    });
    assert.ok(r.vacio, "un estado vacío usa los valores por defecto");
    assert.ok(r.roto, "valores no finitos y colores inválidos usan los valores por defecto");
  } finally {
    await nav.cerrar();
  }
});
