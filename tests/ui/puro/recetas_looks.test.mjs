// Recipes both ways, the looks' tables and brightness measure, and the presets panel's
// arithmetic (filter, amount blend, paste), in Node.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import vm from "node:vm";
import { uiFuente } from "../kit/rutas.mjs";

// The pure files as the page loads them: one shared scope.
function contexto() {
  const ctx = vm.createContext({});
  for (const f of ["js/puro/estado_defecto.js", "js/puro/validar.js", "js/puro/colores.js", "js/puro/receta.js",
    "js/puro/looks.js", "js/puro/presets.js"]) {
    vm.runInContext(fs.readFileSync(uiFuente(f), "utf8"), ctx, { filename: f });
  }
  return (nombre) => vm.runInContext(nombre, ctx);
}
const g = contexto();
const estadoDefecto = g("estadoDefecto");
const plano = (v) => JSON.parse(JSON.stringify(v));

test("empaquetar: estado por defecto, NaN, largos exactos y color del aura", () => {
  const empaquetar = g("empaquetarReceta");
  const r = plano(empaquetar(estadoDefecto()));
  assert.equal(r.schema, "quillmere.receta.v1");
  assert.equal(r.process_version, "2026.2");
  assert.deepEqual(r.aura_color_srgb, [245 / 255, 208 / 255, 138 / 255]);
  assert.deepEqual(r.saturacion.bandas_hsl_sat, [0, 0, 0, 0, 0, 0, 0, 0]);
  assert.equal(r.reduccion_ruido_luma, 0.15);
  assert.equal(r.saturacion.proteccion_piel, 0.65);

  const raro = Object.assign(estadoDefecto(), {
    ev: NaN, luces: Infinity, satOklch: "1.2", pielProt: null, hsl: [0.5, NaN, 0.25], gradeSombras: [1, 2, 3, 4],
    gradeLuces: "x", auraColor: 'red" onload="x', ruidoCroma: -Infinity,
  });
  const q = plano(empaquetar(raro));
  assert.equal(q.exposicion_ev, 0);
  assert.equal(q.recuperacion_luces, 0);
  assert.equal(q.saturacion.saturacion_oklch, 1);
  assert.equal(q.saturacion.proteccion_piel, 0.65);
  assert.equal(q.reduccion_ruido_croma, 0.25);
  assert.deepEqual(q.saturacion.bandas_hsl_sat, [0.5, 0, 0.25, 0, 0, 0, 0, 0]);
  assert.deepEqual(q.saturacion.tinte_sombras, [1, 2, 3]);
  assert.deepEqual(q.saturacion.tinte_luces, [0, 0, 0]);
  assert.deepEqual(q.aura_color_srgb, r.aura_color_srgb);
  // Every number of the packed recipe survives JSON (a NaN would become null).
  assert.ok(!JSON.stringify(q).includes("null"));
});

test("aplicar: regla de luces según versión y campos ausentes, nulos o no finitos", () => {
  const aplicar = g("aplicarRecetaAEstado");
  const casos = [
    [{ process_version: "2026.1", recuperacion_luces: 0.5 }, -0.3],
    [{ process_version: "2026.1", recuperacion_luces: -0.4 }, -0.4],
    [{ process_version: "2026.2", recuperacion_luces: 0.5 }, 0.5],
    [{ recuperacion_luces: 0.5 }, 0.5],
    [{ process_version: "2026.1" }, 0],
    [{ recuperacion_luces: null }, 0],
  ];
  for (const [r, luces] of casos) {
    const s = Object.assign(estadoDefecto(), { luces: 0.9 });
    aplicar(s, r);
    assert.ok(Math.abs(s.luces - luces) < 1e-12, JSON.stringify(r));
    assert.equal(s.processVersion, "2026.1", "processVersion de S no se toca");
  }
  const s = Object.assign(estadoDefecto(), { ev: 2, ruidoLuma: 0.9, satOklch: 1.4, hsl: [1, 1, 1, 1, 1, 1, 1, 1], claridad: 0.3 });
  aplicar(s, { exposicion_ev: null, reduccion_ruido_luma: 0, saturacion: null });
  assert.equal(s.ev, 0);
  assert.equal(s.ruidoLuma, 0, "un 0 cuenta como presente");
  assert.equal(s.satOklch, 1.4, "saturacion nula: el bloque no se aplica");
  assert.deepEqual(plano(s.hsl), [1, 1, 1, 1, 1, 1, 1, 1]);
  assert.equal(s.claridad, 0.3, "claves fuera de la tabla no se tocan");
  for (const sat of [undefined, 5, "x", [1, 2]]) {
    const t = Object.assign(estadoDefecto(), { vibrance: 0.7 });
    aplicar(t, { saturacion: sat });
    assert.equal(t.vibrance, 0.7, String(sat));
  }
});

test("aplicar: bandas cortas, largas y con basura; tintes y aura vuelven", () => {
  const aplicar = g("aplicarRecetaAEstado");
  const base = () => Object.assign(estadoDefecto(), { hsl: [1, 1, 1, 1, 1, 1, 1, 1] });
  const casos = [
    [[0.1, 0.2], [0.1, 0.2, 1, 1, 1, 1, 1, 1]],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [1, 2, 3, 4, 5, 6, 7, 8]],
    [[NaN, "x", null, 0.5], [0, 0, 0, 0.5, 1, 1, 1, 1]],
    ["no", [1, 1, 1, 1, 1, 1, 1, 1]],
  ];
  for (const [bandas, hsl] of casos) {
    const s = base();
    aplicar(s, { saturacion: { bandas_hsl_sat: bandas } });
    assert.deepEqual(plano(s.hsl), hsl, JSON.stringify(bandas));
  }
  const s = estadoDefecto();
  aplicar(s, { saturacion: { tinte_sombras: [0.1, -0.2, 0.3], tinte_luces: [0.4] }, aura_color_srgb: [2, -1, 0.5] });
  assert.deepEqual(plano(s.gradeSombras), [0.1, -0.2, 0.3]);
  assert.deepEqual(plano(s.gradeLuces), [0.4, 0, 0]);
  assert.equal(s.auraColor, "#ff0080");
  const t = estadoDefecto();
  aplicar(t, { aura_color_srgb: [NaN, 0, 0] });
  assert.equal(t.auraColor, "#f5d08a", "un color ilegible deja el que había");
});

test("empaquetar y aplicar: ida y vuelta de todas las claves de la tabla", () => {
  const s = Object.assign(estadoDefecto(), {
    ev: 0.75, luces: -0.25, sombras: 0.5, temp: 0.125, matiz: -0.1, satOklch: 1.25, vibrance: 0.1, pielLuma: 0.05,
    pielProt: 0.6, hsl: [0.1, 0.2, 0.3, 0.4, -0.1, -0.2, -0.3, -0.4], gradeSombras: [0.1, 0, -0.1], gradeLuces: [0.2, 0.1, 0],
    auraInt: 0.5, auraColor: "#12abef", ruidoLuma: 0.2, ruidoCroma: 0.3,
  });
  const r = plano(g("empaquetarReceta")(s));
  const t = g("aplicarRecetaAEstado")(estadoDefecto(), r);
  for (const k of ["ev", "luces", "sombras", "temp", "matiz", "satOklch", "vibrance", "pielLuma", "pielProt", "hsl",
    "gradeSombras", "gradeLuces", "auraInt", "auraColor", "ruidoLuma", "ruidoCroma"]) {
    assert.deepEqual(plano(t[k]), plano(s[k]), k);
  }
});

test("brillo: mediana, histograma o 0,45; Auto con su signo", () => {
  const luma = g("lumaMediaFoto"), auto = g("ajustesAuto"), signo = g("textoEvConSigno");
  const hist = (k) => {
    const h = { r: new Array(64).fill(0), g: new Array(64).fill(0), b: new Array(64).fill(0), max: 1 };
    h.r[k] = 3; h.g[k] = 1;
    return h;
  };
  assert.equal(luma({ med: 0.3 }, hist(63)), 0.3);
  assert.equal(luma({ med: NaN }, hist(63)), 1);
  assert.equal(luma(null, hist(0)), 0);
  assert.equal(luma(null, null), 0.45);
  assert.equal(luma(null, { r: new Array(64).fill(0), g: new Array(64).fill(0), b: new Array(64).fill(0) }), 0.45);
  const casos = [[0.46, 0, 0.10, "+0.00"], [0, 1.01, 0.25, "+1.01"], [1, -1.19, 0.10, "-1.19"], [0.45, 0.02, 0.10, "+0.02"]];
  for (const [L, ev, sombras, txt] of casos) {
    const a = plano(auto(L));
    assert.deepEqual(a, { ev, luces: -0.35, sombras, contraste: 0.12 }, String(L));
    assert.equal(signo(a.ev), txt);
  }
});

test("curadurías: filas, mínimos y claves previas", () => {
  const cur = g("aplicarCuraduria");
  const casos = [
    ["kasteli", { grano: 0.5 }, { grano: 0.5, qmGrado5: 0.9, bnVirado: "neutro" }],
    ["kasteli", { grano: 0.1 }, { grano: 0.38 }],
    ["trix", { grano: 0 }, { grano: 0.34, granoTam: 1.15 }],
    ["cinequill", { vineteo: 0.5 }, { vineteo: 0.5, bnRojo: 0.58 }],
    ["highkey", { ev: 0.1 }, { ev: 0.45, bnVirado: "platino", bnViradoInt: 0.22 }],
    ["highkey", { ev: 0.9 }, { ev: 0.9 }],
    ["brunvald", { bnRojo: 0.99 }, { bnRojo: 0.99, qmLabMix: 1.0, qmLabB: -0.10 }],
    ["nada", { qmLabMix: 0.3 }, { qmLabMix: 0.3 }],
  ];
  for (const [id, antes, despues] of casos) {
    const s = Object.assign(estadoDefecto(), antes, { bnActivo: false });
    cur(s, id);
    assert.equal(s.bnActivo, true, id);
    for (const [k, v] of Object.entries(despues)) assert.equal(s[k], v, id + " " + k);
  }
  assert.equal(Object.keys(g("CURADURIAS")).length, 10);
});

test("filtros del mix: tres tablas y el neutro para cualquier otro nombre", () => {
  const f = g("aplicarFiltroBN");
  for (const [n, r, v] of [["rojo", 0.72, 0.15], ["verde", 0.15, 0.70], ["neutro", 0.30, 0.45], ["otro", 0.30, 0.45]]) {
    const s = Object.assign(estadoDefecto(), { bnAmarillo: 0.9, bnActivo: false });
    f(s, n);
    assert.deepEqual([s.bnRojo, s.bnVerde, s.bnAmarillo, s.bnActivo], [r, v, 0.9, false], n);
  }
});

test("perfiles: reinicio, filas y amplitud adaptable", () => {
  const perfil = g("aplicarPerfil");
  const s = estadoDefecto();
  perfil(s, "qm_cine", 0.45);
  assert.deepEqual(plano(s.gradeLuces), [0.22, 0.14, -0.04]);
  s.bnActivo = true;
  perfil(s, "qm_color", 0.45);
  assert.deepEqual([plano(s.gradeSombras), plano(s.gradeLuces), s.bnActivo, s.perfil], [[0, 0, 0], [0, 0, 0], false, "qm_color"]);
  const casos = [
    ["qm_bn_alta", 0, { ev: 0.85, bnActivo: true, sombras: 0.25 }],
    ["qm_bn_alta", 0.45, { ev: 0.35 }],
    ["qm_adaptable", 0, { ev: 0.72, vibrance: 0.12 }],
    ["qm_hdr", 1, { ev: -0.88, luces: -0.65 }],
    ["qm_hdr", 2, { ev: -0.9 }],
    ["desconocido", 0, { ev: 0, satOklch: 1, perfil: "desconocido" }],
  ];
  for (const [id, L, esperado] of casos) {
    const t = Object.assign(estadoDefecto(), { ev: 3, satOklch: 2, vineteo: 0.5 });
    perfil(t, id, L);
    for (const [k, v] of Object.entries(esperado)) assert.ok(Math.abs(t[k] - v) < 1e-9 || t[k] === v, `${id} ${k}=${t[k]}`);
    assert.equal(t.vineteo, 0, id);
  }
  assert.equal(Object.keys(g("PERFILES")).length, 14);
});

test("presets: catálogo, filtro, cantidad y pegado", () => {
  const cat = g("PRESETS_CATALOGO");
  assert.equal(cat.length, 13);
  assert.deepEqual(plano(cat.map((p) => p.cat).filter((c, i, a) => a.indexOf(c) === i)), ["bn", "mono", "color"]);
  const filtro = g("pasaFiltroPreset");
  for (const [nombre, f, ok] of [["BW05 · Kasteli Tokio", "kast", true], ["BW05 · Kasteli Tokio", "  TOKIO ", true],
    ["CR01 · Retrato", "bn", false], ["x", "", true], ["x", "   ", true]]) assert.equal(filtro(nombre, f), ok, f);

  const mezclar = g("mezclarCantidadPreset");
  const base = Object.assign(estadoDefecto(), { grano: 0.1, ev: 0.5, bnActivo: false });
  const target = Object.assign(estadoDefecto(), { grano: 0.42, ev: 0.5, bnActivo: true, hsl: [1, 1, 1, 1, 1, 1, 1, 1] });
  for (const [k, grano] of [[0, 0.1], [1, 0.42], [2, 0.74], [0.5, 0.26]]) {
    const s = Object.assign(estadoDefecto(), { grano: 0.42, ev: 1.5, bnActivo: true, rot90: 3 });
    mezclar(s, base, target, k);
    assert.ok(Math.abs(s.grano - grano) < 1e-12, String(k));
    assert.equal(s.ev, 1.5, "una clave igual en base y objetivo no pisa la edición posterior");
    assert.equal(s.bnActivo, true);
    assert.equal(s.rot90, 3);
    assert.deepEqual(plano(s.hsl), [0, 0, 0, 0, 0, 0, 0, 0]);
  }

  const pegado = g("estadoPegado");
  const copia = Object.assign(estadoDefecto(), { rot90: 1, flipH: true, flipV: true, ev: 1 });
  const p = pegado(copia, Object.assign(estadoDefecto(), { rot90: 2, flipH: false, flipV: false }));
  assert.deepEqual([p.rot90, p.flipH, p.flipV, p.ev], [2, false, false, 1]);
  p.curvas.rgb.push([0.5, 0.5]);
  assert.notEqual(copia.curvas.rgb.length, p.curvas.rgb.length, "copia profunda");
});
