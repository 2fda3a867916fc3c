// The page's key table in Node: one row per key press and what the page shows.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const { accionDeTecla, focoTomaTeclas } = require(uiFuente("js/puro/teclado.js"));

const nada = { enEntrada: false, galeria: false, carpeta: false, barra: false, recorte: false, pantallaCompleta: false };
const tecla = (key, mods = {}) => Object.assign({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false }, mods);

test("tabla de teclas: cada fila da una acción y si se evita la acción del navegador", () => {
  const casos = [
    // [caso, tecla, contexto, acción esperada (null: nada), prevenir]
    ["Tab", tecla("Tab"), {}, "panelDerecho", true],
    ["Espacio", tecla(" "), {}, "mano", true],
    ["Ctrl+Z", tecla("z", { ctrlKey: true }), {}, "deshacer", true],
    ["Cmd+Z", tecla("z", { metaKey: true }), {}, "deshacer", true],
    ["Ctrl+Shift+Z no deshace: rehace", tecla("Z", { ctrlKey: true, shiftKey: true }), {}, "rehacer", true],
    ["Ctrl+Y", tecla("y", { ctrlKey: true }), {}, "rehacer", true],
    ["Ctrl+K", tecla("k", { ctrlKey: true }), {}, "abrirBarra", true],
    ["Ctrl+I", tecla("i", { ctrlKey: true }), {}, "invertirMascara", true],
    ["R sola restablece", tecla("r"), {}, "restablecer", false],
    ["R mayúscula también", tecla("R", { shiftKey: true }), {}, "restablecer", false],
    ["Ctrl+R nada", tecla("r", { ctrlKey: true }), {}, null],
    ["Alt+R nada", tecla("r", { altKey: true }), {}, null],
    ["Meta+R nada", tecla("r", { metaKey: true }), {}, null],
    ["→ sin carpeta nada", tecla("ArrowRight"), {}, null],
    ["→ con carpeta", tecla("ArrowRight"), { carpeta: true }, "siguiente", true],
    ["← con carpeta", tecla("ArrowLeft"), { carpeta: true }, "anterior", true],
    ["P sin carpeta nada", tecla("p"), {}, null],
    ["P con carpeta", tecla("p"), { carpeta: true }, "favorita", false],
    ["X con carpeta", tecla("X", { shiftKey: true }), { carpeta: true }, "descartar", false],
    ["Z sola: lupa", tecla("z"), {}, "lupa", false],
    ["0", tecla("0"), {}, "zoomInicial", false],
    ["Y sola: cortina", tecla("y"), {}, "cortina", false],
    ["J", tecla("j"), {}, "avisos", false],
    ["G", tecla("g"), {}, "guia", false],
    ["F11", tecla("F11"), {}, "pantallaCompleta", true],
    ["Enter sin recorte nada", tecla("Enter"), {}, null],
    ["Enter con recorte", tecla("Enter"), { recorte: true }, "aplicarRecorte", true],
    ["[", tecla("["), {}, "panelIzquierdo", true],
    ["Escape con barra y recorte: solo la barra", tecla("Escape"), { barra: true, recorte: true, pantallaCompleta: true }, "cerrarBarra", false],
    ["Escape con recorte y pantalla completa: el recorte", tecla("Escape"), { recorte: true, pantallaCompleta: true }, "cancelarRecorte", true],
    ["Escape con pantalla completa", tecla("Escape"), { pantallaCompleta: true }, "pantallaCompleta", false],
    ["Escape sin nada abierto", tecla("Escape"), {}, null],
    ["foco en un campo: nada", tecla("r"), { enEntrada: true }, null],
    ["foco en un campo: ni Ctrl+Z", tecla("z", { ctrlKey: true }), { enEntrada: true }, null],
    ["galería abierta: ni las flechas", tecla("ArrowRight"), { galeria: true, carpeta: true }, null],
    ["galería abierta: ni Escape", tecla("Escape"), { galeria: true, pantallaCompleta: true }, null],
    ["tecla sin fila", tecla("q"), {}, null],
  ];
  for (const [caso, t, c, accion, prevenir] of casos) {
    const r = accionDeTecla(t, Object.assign({}, nada, c));
    if (accion === null) assert.equal(r, null, caso);
    else assert.deepEqual([r && r.accion, r && r.prevenir], [accion, prevenir], caso);
  }
});

test("dígitos 1 a 9 abren su módulo, también con modificadores", () => {
  const modulos = ["exposicion", "saturacion", "curvas", "nitidez", "aura", "encuadre", "mascara", "estilos", "telemetria"];
  modulos.forEach((m, i) => assert.equal(accionDeTecla(tecla(String(i + 1)), nada).modulo, m, "dígito " + (i + 1)));
  assert.equal(accionDeTecla(tecla("3", { ctrlKey: true }), nada).modulo, "curvas");
});

test("qué foco toma las teclas: todo input y los textos largos; listas y botones no", () => {
  for (const [etiqueta, toma] of [["INPUT", true], ["input", true], ["TEXTAREA", true], ["SELECT", false], ["BUTTON", false], ["BODY", false], ["", false]]) {
    assert.equal(focoTomaTeclas(etiqueta), toma, etiqueta);
  }
});
