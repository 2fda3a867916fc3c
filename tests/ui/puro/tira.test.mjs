// Filmstrip, culling marks, version names, the EXIF strip and the panel resizer in Node.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const t = require(uiFuente("js/puro/tira.js"));
const v = require(uiFuente("js/puro/versiones.js"));

test("celdas EXIF: ISO, focal, diafragma y velocidad, con y sin valor", () => {
  const casos = [
    [null, ["ISO —", "— mm", "f/—", "— s"]],
    [{ iso: 0, focal_mm: 0, apertura: 0, velocidad_texto: "" }, ["ISO —", "— mm", "f/—", "— s"]],
    [{ iso: null, focal_mm: null, apertura: null }, ["ISO —", "— mm", "f/—", "— s"]],
    [{ iso: 400, focal_mm: 23.46, apertura: 11, velocidad_texto: "1/250" }, ["ISO 400", "23.5 mm", "f/11", "1/250"]],
    [{ iso: 100, focal_mm: 50, apertura: 2.8, velocidad_texto: "2\"" }, ["ISO 100", "50.0 mm", "f/2.8", "2\""]],
    [{ apertura: 8.04 }, ["ISO —", "— mm", "f/8", "— s"]],
    [{ iso: "800", focal_mm: NaN }, ["ISO —", "— mm", "f/—", "— s"]],
  ];
  for (const [ex, esperado] of casos) assert.deepEqual(v.celdasExif(ex), esperado, JSON.stringify(ex));
});

test("nombres de versión", () => {
  assert.equal(v.nombreVersion(0, false), "V1");
  assert.equal(v.nombreVersion(2, true), "V3 (Quill B&N)");
  assert.equal(v.nombreVersion(2, "si"), "V3");
});

test("filtros de la tira", () => {
  const m = (stars, fav, rej) => ({ stars, fav, rej });
  const marcas = { nada: m(0, false, false), fav: m(0, true, false), rej: m(4, false, true), tres: m(3, false, false), dos: m(2, false, false) };
  const esperado = {
    all: ["nada", "fav", "rej", "tres", "dos"],
    no_rej: ["nada", "fav", "tres", "dos"],
    fav: ["fav"],
    "3plus": ["rej", "tres"],
  };
  for (const [filtro, pasan] of Object.entries(esperado)) {
    assert.deepEqual(Object.keys(marcas).filter((k) => t.pasaFiltroTira(filtro, marcas[k])), pasan, filtro);
  }
});

test("estrellas dos veces vuelven a 0; favorita y descarte se excluyen", () => {
  assert.equal(t.estrellasTras(0, 3), 3);
  assert.equal(t.estrellasTras(3, 3), 0);
  assert.equal(t.estrellasTras(3, 5), 5);
  const fav = t.marcasTras(t.marcasVacias(), "fav");
  assert.deepEqual(fav, { stars: 0, fav: true, rej: false });
  assert.deepEqual(t.marcasTras(fav, "rej"), { stars: 0, fav: false, rej: true }, "descartar borra la favorita");
  assert.deepEqual(t.marcasTras({ stars: 2, fav: false, rej: true }, "fav"), { stars: 2, fav: true, rej: false }, "y al revés");
  assert.deepEqual(t.marcasTras(fav, "fav"), t.marcasVacias());
});

test("navegación en círculo y desde una foto ajena a la carpeta", () => {
  const casos = [
    [0, 1, 3, 1], [2, 1, 3, 0], [0, -1, 3, 2], [1, -1, 3, 0],
    [-1, 1, 3, 0], [-1, -1, 3, 2], [0, 1, 1, 0], [0, 1, 0, null],
  ];
  for (const [actual, delta, n, esperado] of casos) assert.equal(t.indiceNavegado(actual, delta, n), esperado, `${actual}${delta > 0 ? "+" : ""}${delta} de ${n}`);
  assert.equal(t.textoContadorTira(-1, 4), "— / 4");
  assert.equal(t.textoContadorTira(0, 4), "1 / 4");
  assert.equal(t.textoContadorTira(0, 0), "0 / 0");
  const items = [{ ruta: "/a" }, { ruta: "/b" }];
  assert.equal(t.indiceDeRuta(items, "/b"), 1);
  assert.equal(t.indiceDeRuta(items, "/c"), -1);
  assert.equal(t.nombreChip({ ruta: "/x/y/raro.jpg", nombre: "" }), "raro.jpg");
});

test("ancho del panel: ventana menos el riel menos el puntero, entre 260 y 560", () => {
  for (const [ventana, x, w] of [[1480, 1136, 296], [1480, 0, 560], [1480, 1470, 260], [1480, 1000.4, 432], [1480, NaN, 260]]) {
    assert.equal(v.anchoPanelDesdePuntero(ventana, x), w, `x = ${x}`);
  }
});
