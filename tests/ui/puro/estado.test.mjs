// The develop state's defaults and the restore of stored states, in Node without a page.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const { estadoDefecto, fusionarEstadoGuardado, estadoDesdeSnapshot } = require(uiFuente("js/puro/estado_defecto.js"));
const dorado = fs.readFileSync(new URL("../datos/estado_defecto.json", import.meta.url), "utf8").trim();

test("los valores por defecto son el registro dorado: 123 claves en su orden", () => {
  assert.equal(JSON.stringify(estadoDefecto()), dorado);
  assert.equal(Object.keys(estadoDefecto()).length, 123);
  assert.ok(!("bnAmarillo" in estadoDefecto()));
});

test("dos estados por defecto no comparten ningún arreglo ni registro", () => {
  const a = estadoDefecto(), b = estadoDefecto();
  for (const k of Object.keys(a)) {
    if (a[k] !== null && typeof a[k] === "object") assert.notEqual(a[k], b[k], k);
  }
  a.curvas.rgb.push([0.5, 0.7]);
  a.curvas.rgb[0][1] = 0.2;
  a.hsl[3] = 1;
  a.modActivos.curvas = false;
  assert.equal(JSON.stringify(estadoDefecto()), dorado);
});

test("la fusión conserva corteRaw y claves ajenas, y rellena lo que falta", () => {
  const corte = { cx: 0.5, cy: 0.4, w: 0.6, h: 0.5, ang: 0.1, rot90: 1, rotFino: 0, flipH: false, flipV: true };
  const s = fusionarEstadoGuardado({ ev: 1.25, corteRaw: corte, claveFutura: "x" });
  assert.equal(s.ev, 1.25);
  assert.deepEqual(s.corteRaw, corte);
  assert.equal(s.claveFutura, "x");
  assert.equal(s.satOklch, 1);
  assert.equal(Object.keys(s).slice(0, 123).join(), Object.keys(estadoDefecto()).join());
});

test("un estado por defecto vuelto a leer y fusionado da el mismo texto", () => {
  assert.equal(JSON.stringify(estadoDesdeSnapshot(JSON.stringify(estadoDefecto()))), dorado);
});

test("un historial viejo o editado a mano nunca deja valores inservibles", () => {
  const casos = [
    [{ curvas: { rgb: [[0, 0], [0.5, 0.6], [1, 1]] } }, (s) => {
      assert.deepEqual(s.curvas.rgb, [[0, 0], [0.5, 0.6], [1, 1]]);
      assert.deepEqual(s.curvas.r, [[0, 0], [1, 1]]);
      assert.deepEqual(s.curvas.b, [[0, 0], [1, 1]]);
    }],
    [{ curvas: "rota" }, (s) => assert.deepEqual(s.curvas, estadoDefecto().curvas)],
    [{ curvas: { rgb: [[0, 0]], g: [[0, null], [1, 1]] } }, (s) => {
      assert.deepEqual(s.curvas.rgb, [[0, 0], [1, 1]]);
      assert.deepEqual(s.curvas.g, [[0, 0], [1, 1]]);
    }],
    [{ hsl: [0.5, 0.25] }, (s) => assert.deepEqual(s.hsl, [0.5, 0.25, 0, 0, 0, 0, 0, 0])],
    [{ hsl: [0.1, "x", null, 1, 1, 1, 1, 1, 9] }, (s) => assert.deepEqual(s.hsl, [0.1, 0, 0, 1, 1, 1, 1, 1])],
    [{ gradeSombras: [0.2], gradeLuces: null }, (s) => {
      assert.deepEqual(s.gradeSombras, [0.2, 0, 0]);
      assert.deepEqual(s.gradeLuces, [0, 0, 0]);
    }],
    [{ ev: null, luces: "1", sombras: Infinity, pielProt: NaN }, (s) => {
      assert.equal(s.ev, 0); assert.equal(s.luces, 0); assert.equal(s.sombras, 0); assert.equal(s.pielProt, 0.65);
    }],
    [{ modActivos: null, capas: {}, auraColor: 5, bnActivo: "si" }, (s) => {
      assert.deepEqual(s.modActivos, estadoDefecto().modActivos);
      assert.deepEqual(s.capas, []);
      assert.equal(s.auraColor, "#f5d08a");
      assert.equal(s.bnActivo, false);
    }],
    [{ modActivos: { curvas: false } }, (s) => assert.deepEqual(s.modActivos, { curvas: false })],
    [null, (s) => assert.equal(JSON.stringify(s), dorado)],
    [[1, 2, 3], (s) => assert.equal(JSON.stringify(s), dorado)],
  ];
  for (const [guardado, comprobar] of casos) comprobar(fusionarEstadoGuardado(guardado));
  assert.equal(JSON.stringify(estadoDesdeSnapshot("{no es json")), dorado);
});
