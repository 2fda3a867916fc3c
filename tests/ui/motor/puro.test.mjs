// Pure engine logic in Node (no DOM, no GL): the layer stack into 8 layer and 16 sub-mask slots,
// toning colours, the monochrome colour layer, module switches and fallbacks, canvas size,
// curve spline and lookup, unit conversions and typed numbers, percentiles, half floats and the
// RAW frame checks.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { raiz } from "./comun.mjs";

function cargar() {
  const ctx = vm.createContext({ console });
  for (const f of ["js/puro/estado_defecto.js", "js/puro/validar.js", "js/puro/colores.js", "js/puro/orientacion.js",
    "motor/js/uniformes.js", "motor/js/curvas_lut.js", "motor/js/unidades.js", "motor/js/percentiles.js",
    "motor/js/raw14.js", "motor/js/overlay.js"]) {
    vm.runInContext(fs.readFileSync(path.join(raiz, "ui", f), "utf8"), ctx, { filename: f });
  }
  return (expr) => {
    const v = vm.runInContext(expr, ctx);
    return typeof v === "function" ? (...a) => plano(v(...a)) : plano(v);
  };
}
// Values of the script's realm as plain values of this one (arrays, typed arrays, records).
function plano(x) {
  if (ArrayBuffer.isView(x)) return Array.from(x);
  if (Array.isArray(x)) return Array.from(x, plano);
  if (x && typeof x === "object") return Object.fromEntries(Object.entries(x).map(([k, v]) => [k, plano(v)]));
  return x;
}
const js = cargar();
const mapear = (S, entorno) => js("mapearUniformes")(S, entorno || { anchoBuffer: 4, altoBuffer: 2 }).valores;
const cerca = (a, b, tol = 1e-6) => a.every((v, i) => Math.abs(v - b[i]) <= tol);

function capa(n, extra = {}) {
  const mascaras = Array.from({ length: n }, (_, k) => ({ tipo: "radial", op: 0, invert: false, feather: 0.45, rot: 90, rcx: 0.1 * k }));
  return { tipo: "color", visible: true, opacidad: 0.5, blend: 3, color: "#ff0000", ev: 0, contraste: 0, maskInvert: false, mascaras, ...extra };
}

test("capas y submáscaras en 8 y 16 ranuras", () => {
  const empaquetar = js("empaquetarCapas");
  // 7, 7 and 5 sub-masks: the third layer keeps only 2 of its 5.
  let p = empaquetar([capa(7), capa(7, { visible: false }), capa(5, { maskInvert: true })]);
  assert.equal(p.uNumCapas, 3);
  assert.deepEqual(p.uCapasC.slice(0, 12), [0, 7, 0, 0, 7, 7, 0, 0, 14, 2, 1, 0]);
  assert.equal(p.uCapasA[7], 0, "una capa oculta va con opacidad 0 y conserva sus ranuras");
  assert.ok(cerca(p.uSubR.slice(0, 1), [Math.PI / 2]));
  assert.equal(p.uSubM.length, 64);
  // Nine layers: only the first eight.
  p = empaquetar(Array.from({ length: 9 }, () => capa(0)));
  assert.equal(p.uNumCapas, 8);
  assert.equal(p.uCapasA.length, 32);
  // Defaults and types: missing colour/opacity, unknown type, gradient geometry defaults, older single mask.
  p = empaquetar([{ tipo: "invertir", mascaras: [{ tipo: "gradiente" }, { tipo: "raro", op: 2, invert: true }] },
    { tipo: "zzz", mascara: "luces", maskInvert: true, rcx: 0.2 }, "no es un registro"]);
  assert.ok(cerca(p.uCapasA.slice(0, 4), [0x1a / 255, 0x4f / 255, 0xd6 / 255, 0.7]));
  assert.deepEqual(p.uCapasB.slice(0, 4), [2, 0, 0, 0]);
  assert.deepEqual(p.uSubM.slice(0, 8), [4, 0, 0, 0.45, 0, 2, 1, 0.45]);
  assert.deepEqual(p.uSubG.slice(0, 8), [0.5, 0.15, 0.5, 0.75, 0.5, 0.5, 0.3, 0.3]);
  assert.deepEqual(p.uCapasB.slice(4, 8), [0, 0, 0, 0]);
  assert.deepEqual(p.uSubM.slice(8, 12), [1, 0, 1, 0.45]);
  assert.deepEqual(p.uSubG.slice(8, 12), [0.2, 0.5, 0.3, 0.3]);
  // The older single mask carries the layer's invert flag itself; the layer's is not applied again.
  assert.deepEqual(p.uCapasC.slice(0, 12), [0, 2, 0, 0, 2, 1, 0, 0, 3, 0, 0, 0]);
  assert.equal(empaquetar(undefined).uNumCapas, 0);
});

test("colores de virado y capa de monocromía en color", () => {
  const def = js("estadoDefecto");
  const tono = (v, custom) => mapear({ ...def(), bnVirado: v, bnViradoCustom: custom }).uQuillTint;
  assert.deepEqual(tono("sepia"), [0.96, 0.84, 0.68]);
  assert.deepEqual(tono("cobalto"), [0.74, 0.62, 0.98]);
  assert.deepEqual(tono("otro"), [1, 1, 1]);
  assert.ok(cerca(tono("custom", ""), [0x6c / 255, 0xa0 / 255, 0xdc / 255]));
  assert.ok(cerca(tono("custom", "#ff8000"), [1, 128 / 255, 0]));
  // hslToHexQuill exactly: the layer's default colour, grey, hue 360.
  const hsl = js("hslToHexQuill");
  assert.equal(hsl(220, 0.9, 0.42), "#0b4bcb");
  assert.equal(hsl(0, 0, 0.5), "#808080");
  assert.equal(hsl(360, 1, 0.5), "#ff0000");
  const capaMono = js("capaMonocromoGPU");
  const on = capaMono({ ...def(), monoCapaActiva: true });
  assert.equal(on.hex, "#0b4bcb");
  assert.equal(on.uMonoColor[3], 0.85);
  assert.ok(cerca(on.uMonoColor2.slice(0, 3), [1, 1, 1]));
  assert.equal(on.uMonoColor2[3], 1);
  const comp = capaMono({ ...def(), monoCapaActiva: true, monoCapaModo: 2, monoCapaBlend: 3 });
  assert.ok(cerca(comp.uMonoColor2.slice(0, 3), js("hexToRgbNorm")("#ecc26f")));
  assert.equal(comp.uMonoColor2[3], 32);
  const off = capaMono({ ...def(), monoCapaHex: "" });
  assert.equal(off.hex, undefined, "apagada no reescribe monoCapaHex");
  assert.equal(off.uMonoColor[3], 0);
  assert.ok(cerca(off.uMonoColor.slice(0, 3), js("hexToRgbNorm")("#0b44cc")));
});

test("interruptores de módulo, respaldos, vista y recorte RAW", () => {
  const def = js("estadoDefecto");
  let v = mapear({ ...def(), modActivos: undefined });
  assert.deepEqual([...v.uMod1, ...v.uMod2], [1, 1, 1, 1, 1, 1]);
  v = mapear({ ...def(), modActivos: { curvas: false, aura: 0 } });
  assert.deepEqual([...v.uMod1, ...v.uMod2], [1, 1, 0, 1, 1, 1], "sólo false exacto apaga");
  // Named fallbacks differ from the defaults for some keys.
  v = mapear({});
  assert.deepEqual(v.uRayos2.slice(1, 2), [0]);
  assert.deepEqual(v.uNormCol1, [1, 1, 1, 0]);
  assert.deepEqual(v.uQuillLab1, [0.55, 0, 0, 0]);
  assert.deepEqual(v.uLuz1, [0, 0, 0, 0]);
  assert.deepEqual(v.uColor1, [1, 0, 0, 0.65]);
  assert.deepEqual(v.uNormMin, [0, 0, 0, 0]);
  assert.deepEqual(v.uNormMax, [1, 1, 1, 1]);
  v = mapear({ ...def(), zonas: 0.7, rot90: 3, rotFino: 90, flipV: true },
    { flags: { antesDespues: true, clipBlancos: true, clipNegros: true }, splitState: { pos: 0.3, orient: "h", invert: true },
      anchoBuffer: 10, altoBuffer: 5, cachePercentilesNorm: { min: [0.1, 0.2, 0.3, 0.4], max: [0.9, 0.8, 0.7, 0.6], med: 0.5 } });
  assert.deepEqual(v.uFlags, [1, 3, 1, 3]);
  assert.deepEqual(v.uSplit, [1, 0.3, 1, 1]);
  assert.ok(cerca(v.uExtra, [0, Math.PI / 2, 0, 1]));
  assert.deepEqual(v.uTexSize, [10, 5]);
  assert.deepEqual(v.uNormMin, [0.1, 0.2, 0.3, 0.4]);
  // Red overlay only in the mask module with strokes and maskMostrar.
  const overlay = (d, t, m) => mapear({ ...def(), maskMostrar: m }, { disciplinaActual: d, maskTieneTrazos: t }).uMaskMeta[0];
  assert.deepEqual([overlay("mascara", true, true), overlay("mascara", false, true), overlay("aura", true, true), overlay("mascara", true, false)], [1, 0, 0, 0]);
  // The RAW crop reaches the shader only in RAW mode.
  const corte = { cx: 0.4, cy: 0.6, w: 0.5, h: 0.25, ang: 0.1 };
  v = mapear({ ...def(), corteRaw: corte }, { raw14Activo: true });
  assert.deepEqual([...v.uRawCrop, v.uRawCropAng, v.uQuill2[3]], [0.4, 0.6, 0.5, 0.25, 0.1, 1]);
  v = mapear({ ...def(), corteRaw: corte }, { raw14Activo: false });
  assert.deepEqual([...v.uRawCrop, v.uRawCropAng, v.uQuill2[3]], [0, 0, 0, 0, 0, 0]);
  // Effect scope.
  assert.deepEqual(["mascara", "invertida", "global", "x"].map((s) => mapear({ ...def(), efectoScope: s }).uRayos3[2]), [1, 2, 0, 0]);
  // Every uniform has a setter type.
  const tipos = js("TIPOS_UNIFORMES");
  assert.deepEqual(Object.keys(mapear(def())).filter((k) => !tipos[k]), []);
});

test("tamaño del lienzo con cuartos de giro y recorte RAW", () => {
  const t = js("tamanoLienzoRevelado");
  assert.deepEqual(t(3000, 2000, 1, null), { w: 2000, h: 3000 });
  assert.deepEqual(t(3000, 2000, 2, null), { w: 3000, h: 2000 });
  assert.deepEqual(t(3000, 2000, 0, { w: 0.5, h: 0.5 }), { w: 1500, h: 1000 });
  assert.deepEqual(t(3000, 2000, 0, { w: 0.001, h: 0.5 }), { w: 16, h: 1000 });
});

test("spline de curvas y lookup", () => {
  const ev = js("evaluarSpline"), lut = js("construirLutCurvas");
  const id = lut(undefined);
  for (const i of [0, 1, 77, 128, 254, 255]) assert.deepEqual([...id.slice(i * 4, i * 4 + 4)], [i, i, i, 255]);
  const neg = lut({ rgb: [[0, 1], [1, 0]] });
  assert.deepEqual([neg[0], neg[255 * 4]], [255, 0]);
  assert.equal(ev([[0, 0], [0.5, 1], [1, 0]], 0.5), 1, "tangente 0 en el extremo");
  assert.ok(ev([[0, 0], [0.5, 1], [1, 0]], 0.45) < 1);
  assert.equal(ev([[0, 0], [0.1, 0.9], [0.2, 1], [1, 1]], 0.17), 1, "el desborde de Hermite se recorta a 1");
  // Master and red both "s_fuerte": red gets the S twice.
  const s = [[0, 0], [0.22, 0.12], [0.78, 0.88], [1, 1]];
  const doble = lut({ rgb: s, r: s });
  const i = 50, una = Math.round(255 * ev(s, i / 255));
  assert.equal(doble[i * 4 + 1], una);
  assert.equal(doble[i * 4], Math.round(255 * ev(s, ev(s, i / 255))));
  assert.equal(ev(s, -1), 0);
  assert.equal(ev(s, 2), 1);
});

test("unidades, paso de regla y parseNumero", () => {
  js("var S = estadoDefecto()");
  const px = js("pxAUnidad"), inv = js("unidadAPx"), paso = js("elegirPasoRegla"), num = js("parseNumero");
  js("S.unidadMedida = 'cm'; S.dpiTrabajo = 300");
  assert.equal(px(3000), 25.4);
  assert.equal(px(1000), 8.47);
  assert.equal(inv(2.54), 300);
  assert.equal(paso(762 / 25.4), 2, "30 px por unidad: 1 queda corto, 2 da 60");
  js("S.unidadMedida = 'mm'");
  assert.equal(inv(0.1), 16);
  assert.equal(px(1000), 84.7);
  js("S.unidadMedida = 'px'");
  assert.equal(px(12.6), 13);
  assert.equal(inv(3), 16);
  assert.equal(paso(100), 0.5);
  assert.equal(paso(0.001), 2000);
  assert.equal(num("12,5", 7), 12.5);
  assert.equal(num(" 8 ", 7), 8);
  for (const t of ["0", "abc", "", "-3", null, undefined, "Infinity"]) assert.equal(num(t, 7), 7, String(t));
});

test("percentiles de un arreglo RGBA", () => {
  const p = js("percentilesDesdeRGBA");
  const n = 96 * 64;
  const gris = new Uint8ClampedArray(n * 4).fill(128);
  let r = p(gris);
  assert.deepEqual([...r.min, ...r.max, r.med], Array(9).fill(128 / 255));
  const casi = new Uint8ClampedArray(n * 4).fill(255);
  for (let i = 0; i < 31; i++) casi.fill(0, i * 4, i * 4 + 3);
  r = p(casi);
  assert.deepEqual(r.min, [0, 0, 0, 0], "la muestra 30 es negra");
  assert.deepEqual(r.max, [1, 1, 1, 1]);
  // Luma of a pure red byte picture: round(0.2126 * 255) = 54.
  const rojo = new Uint8ClampedArray(n * 4);
  for (let i = 0; i < n; i++) { rojo[i * 4] = 255; rojo[i * 4 + 3] = 255; }
  r = p(rojo);
  assert.deepEqual(r.min, [1, 0, 0, 54 / 255]);
  assert.equal(r.med, 54 / 255);
});

test("medio float y comprobación del frame RAW", () => {
  const h = js("aMedioFloat");
  assert.deepEqual([0, 1, -2, 0.5, 65504, 1e6, 6.0, 1 / 3].map(h), [0, 0x3c00, 0xc000, 0x3800, 0x7bff, 0x7bff, 0x4600, 0x3555]);
  assert.equal(h(5.960464477539063e-8), 1, "el menor subnormal");
  const prob = js("problemaFrameRaw");
  assert.equal(prob(200, 4 * 2 * 16, 4, 2, 7, "7"), "");
  assert.equal(prob(200, 4 * 2 * 16, 4, 2, undefined, null), "");
  assert.match(prob(404, 0, 4, 2, 7, null), /404/);
  assert.match(prob(200, 100, 4, 2, 7, "7"), /100 bytes/);
  assert.match(prob(200, 128, 4, 2, 7, "8"), /otra decodificación/);
  const red = js("reducirFrameFloat")(new Float32Array([1, 1, 1, 1, 3, 3, 3, 1, 5, 5, 5, 1, 7, 7, 7, 1]), 4, 1, 2);
  assert.deepEqual([red.ancho, red.alto, ...red.datos], [2, 1, 2, 2, 2, 1, 6, 6, 6, 1]);
});

test("trazos de guías: diagonal 45 en un cuadrado y espiral continua", () => {
  const tr = js("trazosGuia");
  const d = tr("diagonal_45", 100, 100, 0, true).map((l) => [l.x0, l.y0, l.x1, l.y1]);
  assert.deepEqual(d, [[0, 0, 100, 100], [0, 100, 100, 0], [100, 0, 0, 100], [100, 100, 0, 0]], "las dos diagonales, cada una dos veces");
  for (const orient of [0, 1, 2, 3]) {
    const e = tr("espiral", 300, 200, orient, true);
    assert.equal(e.filter((x) => x.tipo === "l" && x.sec).length, 7, "7 líneas secundarias");
    const { arcos } = e.find((x) => x.tipo === "e");
    assert.equal(arcos.length, 9);
    const punto = (a, ang) => [a.cx + a.rx * Math.cos(ang), a.cy + a.ry * Math.sin(ang)];
    for (let k = 0; k + 1 < arcos.length; k++) {
      const fin = punto(arcos[k], arcos[k].a1), ini = punto(arcos[k + 1], arcos[k + 1].a0);
      assert.ok(Math.hypot(fin[0] - ini[0], fin[1] - ini[1]) < 1e-9, `arco ${k} termina donde empieza el siguiente`);
    }
  }
  assert.equal(tr("espiral", 300, 200, 0, false).filter((x) => x.tipo === "l").length, 0);
  const t3 = tr("tercios", 90, 60, 0, false);
  assert.equal(t3.filter((x) => x.tipo === "x").length, 4);
});
