// The archive view's arithmetic in Node: filter, score order and stacking over one small
// catalog, option orders, the moved-path map, the show's index, transmission naming, badges.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const a = require(uiFuente("js/puro/archivo.js"));

function reg(nombre, extra = {}) {
  const raw = /\.(nef|cr2|dng|arw)$/i.test(nombre);
  return Object.assign({
    uid: "u_" + nombre, ruta: "/fotos/" + nombre, nombre, stem_normalizado: nombre.replace(/(_edit)?\.[^.]+$/, ""),
    formato: nombre.split(".").pop().toUpperCase(), es_raw: raw, tamano_bytes: 1000, anio_mes: "2024-05",
    color_familia: "Neutro", estado: "Crudo", cliente: "", pedido: "", tema: "", camara: "", lente: "",
    tiene_piel: false, foco_score: 30, es_mejor_rafaga: false,
  }, extra);
}

const REGISTROS = [
  reg("boda_001_edit.jpg", { cliente: "Núñez", anio_mes: "2023-11", estado: "Editado" }),
  reg("retrato.jpg", { tiene_piel: true, lente: "85mm f/1.4", color_familia: "Piel" }),
  reg("boda_001.nef", { cliente: "Núñez", camara: "Nikon Z6", anio_mes: "2023-11" }),
  reg("paisaje.cr2", { anio_mes: "Sin-Fecha", color_familia: "Azul" }),
  reg("rafaga_1.jpg", { stem_normalizado: "rafaga_1", es_mejor_rafaga: true, foco_score: 40 }),
  reg("rafaga_2.jpg", { stem_normalizado: "rafaga_2", foco_score: 60 }),
  reg("rafaga_3.jpg", { stem_normalizado: "rafaga_3", foco_score: 59 }),
  reg("__proto__.jpg", { stem_normalizado: "__proto__" }),
  reg("constructor.jpg", { stem_normalizado: "constructor" }),
  reg("sin_stem.jpg", { stem_normalizado: "", ruta: "/fotos/a/sin_stem.jpg" }),
  reg("sin_stem.jpg", { stem_normalizado: "", ruta: "/fotos/b/sin_stem.jpg", uid: "u_otro" }),
];
const RESUMEN = { raiz: "/fotos", registros: REGISTROS, tiempo_ms: 4.4 };
const SCORES = new Map([["/fotos/retrato.jpg", 0.8], ["/fotos/paisaje.cr2", -0.2], ["/fotos/rafaga_1.jpg", 0],
  ["/fotos/__proto__.jpg", null], ["/fotos/constructor.jpg", NaN]]);
const AGENDA = { personas: [{ id: "p1", nombre: "Ana", fotos: ["/fotos/retrato.jpg", "/fotos/boda_001.nef"] }] };
const base = { apilar: true };
const orden = ["boda_001.nef", "retrato.jpg", "paisaje.cr2", "rafaga_1.jpg", "rafaga_2.jpg", "rafaga_3.jpg", "__proto__.jpg", "constructor.jpg", "sin_stem.jpg"];

test("filtro, orden por puntuación y apilado sobre un catálogo pequeño", () => {
  const copia = JSON.stringify(RESUMEN);
  const casos = [
    ["apilado: el RAW encabeza su grupo en el lugar del JPEG, vacíos por nombre", base, null, null,
      orden.map((n) => [n, n === "boda_001.nef" || n === "sin_stem.jpg" ? 2 : 1])],
    ["sin apilar, cada registro vale 1", { apilar: false }, null, null, REGISTROS.map((r) => [r.nombre, 1])],
    ["soloRaw no apila aunque apilar esté activo", { apilar: true, soloRaw: true }, null, null, [["boda_001.nef", 1], ["paisaje.cr2", 1]]],
    ["formato RAW", { apilar: true, extRaw: "CR2" }, null, null, [["paisaje.cr2", 1]]],
    ["puntuaciones: 0.8, -0.2, y 0, ninguna, null y NaN juntas en orden de catálogo", base, SCORES, null,
      [["retrato.jpg", 1], ["paisaje.cr2", 1], ["boda_001.nef", 2], ["rafaga_1.jpg", 1], ["rafaga_2.jpg", 1],
        ["rafaga_3.jpg", 1], ["__proto__.jpg", 1], ["constructor.jpg", 1], ["sin_stem.jpg", 2]]],
    ["mejor foco: la mejor de la ráfaga y 60, no 59", { apilar: true, soloMejorFoco: true }, null, null, [["rafaga_1.jpg", 1], ["rafaga_2.jpg", 1]]],
    ["piel", { apilar: true, soloPiel: true }, null, null, [["retrato.jpg", 1]]],
    ["fecha, estado y color", { apilar: false, fecha: "2023-11", estado: "Editado" }, null, null, [["boda_001_edit.jpg", 1]]],
    ["color", { apilar: true, color: "Azul" }, null, null, [["paisaje.cr2", 1]]],
    ["texto: cliente con acento, sin mayúsculas y con blancos", { apilar: true, texto: "  NÚÑEZ " }, null, null, [["boda_001.nef", 2]]],
    ["texto: lente", { apilar: true, texto: "85mm" }, null, null, [["retrato.jpg", 1]]],
    ["texto: nunca una expresión regular", { apilar: true, texto: ".*" }, null, null, []],
    ["persona conocida", { apilar: true, filtroPersonaId: "p1" }, null, AGENDA, [["retrato.jpg", 1], ["boda_001.nef", 1]]],
    ["persona desconocida no filtra", { apilar: true, filtroPersonaId: "nadie" }, null, AGENDA, orden.map((n) => [n, n === "boda_001.nef" || n === "sin_stem.jpg" ? 2 : 1])],
    ["persona sin agenda no filtra", { apilar: false, filtroPersonaId: "p1" }, null, null, REGISTROS.map((r) => [r.nombre, 1])],
  ];
  for (const [nombre, filtros, scores, agenda, esperado] of casos) {
    const items = a.filtrarArchivo(RESUMEN, filtros, scores, agenda);
    assert.deepEqual(items.map((x) => [x.nombre, x._stackCount]), esperado, nombre);
  }
  const conTextos = a.filtrarArchivo(RESUMEN, { texto: "nikon" }, null, null, a.textosBusqueda(REGISTROS));
  assert.deepEqual(conTextos.map((x) => x.nombre), ["boda_001.nef"]);
  assert.deepEqual(a.filtrarArchivo(null, base, null, null), []);
  assert.deepEqual(a.filtrarArchivo({ raiz: "/x" }, base, null, null), []);
  assert.equal(JSON.stringify(RESUMEN), copia, "ni el resumen ni sus registros cambian");
  assert.equal(Object.prototype.hasOwnProperty.call(REGISTROS[2], "_stackCount"), false);
  assert.equal(SCORES.size, 5);
});

test("textos de búsqueda de todo el catálogo de una vez: iguales a los de cada registro", () => {
  // Case mapping that depends on context (the Greek final sigma), grows a text (İ), a field
  // that holds the join's own NUL, a missing record and fields that are not texts.
  const raros = [
    reg("ΟΔΟΣ.jpg", { cliente: "ΣΑΣ Σ", tema: "İstanbul", formato: "ΦΩΣ" }),
    reg("a.jpg", { cliente: "con\u0000nul", lente: 85, camara: null }),
    null,
    reg("ÁRBOL.NEF", { pedido: "P-1", tema: "Ñandú ẞ" }),
  ];
  for (const lista of [raros, raros.slice(3), REGISTROS, []]) {
    assert.deepEqual(a.textosBusqueda(lista), lista.map(a.textoBusquedaRegistro));
  }
  assert.equal(a.textoBusquedaRegistro(raros[0]), "οδοσ.jpg σας σ  i̇stanbul   φως");
  assert.deepEqual(a.textosBusqueda("no"), []);
  const items = a.filtrarArchivo({ registros: raros }, { texto: "οδοσ" }, null, null, a.textosBusqueda(raros));
  assert.deepEqual(items.map((x) => x.nombre), ["ΟΔΟΣ.jpg"]);
});

test("grupos sin copiar y sus ítems por tramos: los mismos que el filtro completo", () => {
  for (const filtros of [base, { apilar: false }, { apilar: true, soloRaw: true }, { apilar: true, texto: "boda" }]) {
    const g = a.gruposArchivo(RESUMEN, filtros, SCORES, null);
    const todos = a.filtrarArchivo(RESUMEN, filtros, SCORES, null);
    assert.equal(g.lideres.length, todos.length);
    assert.ok(g.lideres.every((r) => REGISTROS.includes(r)), "los grupos llevan los registros recibidos");
    assert.deepEqual(a.itemsDeGrupos(g, 0, 3), todos.slice(0, 3));
    assert.deepEqual(a.itemsDeGrupos(g, 2, 99), todos.slice(2));
  }
  assert.equal(Object.prototype.hasOwnProperty.call(REGISTROS[2], "_stackCount"), false);
});

test("listas de opciones: fechas descendentes, colores y formatos RAW ascendentes por unidades", () => {
  const o = a.opcionesArchivo([...REGISTROS, reg("x.dng", { anio_mes: "2024-10", color_familia: "azul" }), reg("y.arw", { formato: "arw", anio_mes: "" })]);
  assert.deepEqual(o.fechas, ["Sin-Fecha", "2024-10", "2024-05", "2023-11"]);
  assert.deepEqual(o.colores, ["Azul", "Neutro", "Piel", "azul"]);
  assert.deepEqual(o.formatos, ["ARW", "CR2", "DNG", "NEF"]);
});

test("mapa de movidas: única en los dos sentidos, copias de un mismo uid fuera", () => {
  const r = (ruta, uid, tam = 10) => ({ ruta, uid, tamano_bytes: tam });
  const viejo = { registros: [r("/a/1.jpg", "u1"), r("/a/c1.jpg", "u2"), r("/a/c2.jpg", "u2"), r("/a/quieta.jpg", "u3"),
    r("/a/tam.jpg", "u4", 5), r("/a/sola.jpg", "u5")] };
  const nuevo = { registros: [r("/a/2024/1.jpg", "u1"), r("/a/2024/c1.jpg", "u2"), r("/a/2024/c2.jpg", "u2"),
    r("/a/quieta.jpg", "u3"), r("/a/2024/tam.jpg", "u4", 6), r("/a/nueva.jpg", "u9"), r("/a/x/sola.jpg", "u5"), r("/a/y/sola.jpg", "u5")] };
  assert.deepEqual(Array.from(a.mapaMovidos(viejo, nuevo)), [["/a/1.jpg", "/a/2024/1.jpg"]]);
  assert.deepEqual(Array.from(a.mapaMovidos(nuevo, viejo)), [["/a/2024/1.jpg", "/a/1.jpg"]]);
  assert.equal(a.mapaMovidos(null, nuevo).size, 0);
});

test("índice circular, nombre de la transmisión con el tope de 60, insignias", () => {
  for (const [i, n, e] of [[-1, 5, 4], [5, 5, 0], [0, 5, 0], [7, 5, 2], [-6, 5, 4], [0, 0, -1], [3, 0, -1]]) {
    assert.equal(a.indiceCircular(i, n), e, `${i} de ${n}`);
  }
  const items = Array.from({ length: 75 }, (_, i) => ({ ruta: "/f/" + i, tema: i === 70 ? "Gala" : "", cliente: i >= 3 ? "Cli " + i : "" }));
  const t = a.datosTransmision(items, "cobalto");
  assert.equal(t.rutas.length, 60);
  assert.equal(t.rutas[59], "/f/59");
  assert.deepEqual([t.muestra, t.autor, t.clima], ["Gala", "Cli 3", "cobalto"]);
  const sinNada = a.datosTransmision([{ ruta: "/f/0", tema: "", cliente: "" }], "");
  assert.deepEqual([sinNada.muestra, sinNada.autor, sinNada.clima], ["Muestra_Quillmere", "Autor Quillmere", "quillmere"]);
  assert.equal(a.datosTransmision(items.slice(3, 5), "x").muestra, "Cli 3");

  const o = (extra) => Object.assign({}, a.OXVEL_INICIAL, extra);
  for (const [estado, e] of [
    [o({}), "🔴 Servidor Apagado"],
    [o({ activo: true, ocupada_manual: true, procesando: true }), "🔴 RTX Pausada (Modo Ocupado)"],
    [o({ activo: true, procesando: true }), "🟢 Procesando en RTX..."],
    [o({ activo: true, vram_gb: "7.5" }), "🟡 En reposo · VRAM 7.5 GB"],
  ]) assert.equal(a.insigniaOxvel(estado), e);
  for (const [r, e] of [
    [{ ok: false, activo: true }, null],
    [{ ok: true, activo: true, health: { vram_libre_gb: 7.5, procesando: true, motivo: "ok" }, tray_existe: true },
      { activo: true, procesando: true, ocupada_manual: false, vram_gb: "7.5", tray_existe: true, msg: "ok" }],
    [{ ok: true, activo: false, ocupada_manual: true, msg: "sin conexión" },
      { activo: false, procesando: false, ocupada_manual: true, vram_gb: "?", tray_existe: false, msg: "sin conexión" }],
    [{ ok: true, activo: true, health: { vram_libre_gb: null } }, { activo: true, procesando: false, ocupada_manual: false, vram_gb: "?", tray_existe: false, msg: "" }],
  ]) assert.deepEqual(a.estadoOxvelDesdeRespuesta(r), e);

  for (const [it, e] of [[{ _stackCount: 3, es_raw: false }, "3×"], [{ _stackCount: 1, es_raw: true }, "RAW"], [{ es_raw: false }, "IMG"]]) {
    assert.equal(a.insigniaRegistro(it), e);
  }
});

test("líneas de fila y de muestra, destinos del plan con la raíz como texto literal, candidatos", () => {
  const r = REGISTROS[2];
  assert.equal(a.lineaRegistro(r, undefined), "NEF · 2023-11 · Neutro · Crudo · Núñez");
  assert.equal(a.lineaRegistro(r, 0.456), "NEF · 2023-11 · Neutro · Crudo · Núñez · ★ 46%");
  assert.equal(a.lineaObra(r), "NEF · Nikon Z6  · 2023-11 · Cliente: Núñez");
  assert.deepEqual([a.tituloObra(r), a.tituloObra({ nombre: "n", tema: "T" })], ["boda_001.nef", "T"]);
  for (const [d, raiz, e] of [
    ["/fotos/2024/a.jpg", "/fotos", "→ /2024/a.jpg"],
    ["/f$&/x/f$&/y", "/f$&", "→ /x/f$&/y"],
    ["/a/b", "", "→ /a/b"],
    ["/a/b", "/zz", "→ /a/b"],
  ]) assert.equal(a.destinoSinRaiz(d, raiz), e);
  const muchos = Array.from({ length: 90 }, (_, i) => reg("f" + i + ".jpg", { tema: "t", camara: "c" }));
  const c = a.candidatosBusqueda(muchos);
  assert.equal(c.length, 80);
  assert.deepEqual(c[0], { ruta: "/fotos/f0.jpg", texto: "f0.jpg t  Neutro c " });
  assert.deepEqual(Array.from(a.puntuacionesDesdeResultados([{ ruta: "/x", score: 0.5 }, { ruta: 3, score: 1 }, null])), [["/x", 0.5]]);

  const m = new Map();
  for (let i = 0; i < 5; i++) a.recordarEnCache(m, "k" + i, i, 3);
  a.recordarEnCache(m, "k3", 33, 3);
  assert.deepEqual(Array.from(m), [["k2", 2], ["k4", 4], ["k3", 33]]);
});
