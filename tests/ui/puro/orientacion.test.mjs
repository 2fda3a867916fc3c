// Orientation table, metadata line, typed numbers and colour helpers.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const o = require(uiFuente("js/puro/orientacion.js"));
const c = require(uiFuente("js/puro/colores.js"));

test("orientación EXIF a cuartos de vuelta y espejo", () => {
  const tabla = [[1, 0, false], [2, 0, true], [3, 2, false], [4, 2, true], [5, 1, true], [6, 1, false],
    [7, 3, true], [8, 3, false], [0, 0, false], [9, 0, false], [undefined, 0, false], [null, 0, false]];
  for (const [ori, rot90, flipH] of tabla) assert.deepEqual(o.orientacionDesdeExif(ori), { rot90, flipH }, String(ori));
});

test("línea de metadatos de la foto", () => {
  assert.equal(o.lineaMetaFoto("a.jpg", 3000, 2000, "JPG", 200, 41.6), "a.jpg · 3000×2000 · Apaisada (JPG · ISO 200) · 42 ms");
  assert.equal(o.lineaMetaFoto("b.nef", 2000, 3000, "NEF", null, 5), "b.nef · 2000×3000 · Vertical (NEF) · 5 ms");
  assert.equal(o.lineaMetaFoto("c.png", 10, 10, "PNG", undefined, undefined), "c.png · 10×10 · Cuadrada (PNG) · 0 ms");
});

test("números tecleados con coma decimal", () => {
  const tabla = [["12,5", 12.5], [" 30 ", 30], ["0", 7], ["abc", 7], ["", 7], [null, 7], ["-3", 7], ["1e400", 7], [4.5, 4.5]];
  for (const [t, esperado] of tabla) assert.equal(o.parseNumero(t, 7), esperado, String(t));
});

test("ayudantes de color", () => {
  assert.deepEqual(c.hexToRgbNorm("#ff8000"), [1, 128 / 255, 0]);
  assert.equal(c.hslToHexQuill(220, 0.9, 0.42), "#0b4bcb");
  assert.equal(c.hslToHexQuill(0, 0, 0.5), "#808080");
  assert.equal(c.hslToHexQuill(360, 1, 0.5), "#ff0000");
  assert.equal(c.srgb8ToLin(0), 0);
  assert.ok(Math.abs(c.srgb8ToLin(255) - 1) < 1e-12);
  assert.ok(Math.abs(c.srgb8ToLin(10) - 10 / 255 / 12.92) < 1e-12);
  const [L, a, b] = c.rgbLinToOklabJS(1, 1, 1);
  assert.ok(Math.abs(L - 1) < 1e-4 && Math.abs(a) < 1e-4 && Math.abs(b) < 1e-4);
  const rojo = c.rgbLinToOklabJS(1, 0, 0);
  assert.ok(Math.abs(rojo[0] - 0.62796) < 1e-4 && Math.abs(rojo[1] - 0.22486) < 1e-4);
});

test("escape de textos para marcado armado como cadena", () => {
  const { escaparHtml } = require(uiFuente("js/puro/texto.js"));
  assert.equal(escaparHtml(`<img src=x onerror="a('b')">&`), "&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;");
  assert.equal(escaparHtml(null), "");
  assert.equal(escaparHtml(12), "12");
});
