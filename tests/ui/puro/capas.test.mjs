// The layer stack and the mask handles in Node: limits, names, ids, reordering, deletion,
// the older single mask and what the renderer then packs, handle drags and the outline.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import vm from "node:vm";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const c = require(uiFuente("js/puro/capas.js"));
const t = require(uiFuente("js/puro/tiradores.js"));

// The renderer's packing, with the helpers it reads at page level.
function empaquetador() {
  const ctx = vm.createContext({});
  for (const f of ["js/puro/estado_defecto.js", "js/puro/validar.js", "js/puro/colores.js", "motor/js/uniformes.js"]) {
    vm.runInContext(fs.readFileSync(uiFuente(f), "utf8"), ctx, { filename: f });
  }
  return (capas) => JSON.parse(JSON.stringify(vm.runInContext("empaquetarCapas", ctx)(capas)));
}
const empaquetar = empaquetador();
const reloj = (ms, azares) => { let k = 0; return { ahora: () => ms, azar: () => azares[k++ % azares.length] }; };
const S0 = () => ({ capas: [], capaSelId: null });
const nombres = (S) => S.capas.map((x) => x.nombre);

test("agregar: nombres por tipo y posición, límite de 8, selección", () => {
  const S = S0();
  assert.equal(c.agregarCapa(S, "monocromo", reloj(5, [0.1])).nombre, "Capa Monocromo 1");
  const luz = c.agregarCapa(S, "exposicion", reloj(6, [0.2]));
  assert.equal(luz.nombre, "Capa Luz/Contraste 2");
  assert.deepEqual([luz.opacidad, luz.blend, luz.ev, luz.contraste], [0.85, 0, 0.45, 0.15]);
  assert.equal(S.capaSelId, luz.id);
  assert.deepEqual(Object.keys(luz), ["id", "nombre", "tipo", "visible", "opacidad", "blend", "color", "ev", "contraste",
    "maskInvert", "mascaras", "subMaskSel"]);
  const col = c.agregarCapa(S, "color", reloj(7, [0.3]));
  assert.deepEqual([col.opacidad, col.blend, col.color], [0.55, 3, "#1a4fd6"]);
  assert.equal(c.agregarCapa(S, "otro", reloj(8, [0.4])).nombre, "Capa 4");
  while (S.capas.length < 8) c.agregarCapa(S, "color");
  const antes = JSON.stringify(S);
  assert.equal(c.agregarCapa(S, "color"), null);
  assert.equal(JSON.stringify(S), antes);
});

test("ids únicos con el reloj congelado y un azar que se repite", () => {
  const S = S0();
  const r = reloj(1700000000000, [0.5]);
  for (let i = 0; i < 8; i++) c.agregarCapa(S, "color", r);
  const ids = S.capas.map((x) => x.id);
  assert.equal(new Set(ids).size, 8);
  for (const id of ids) assert.match(id, /^c_1700000000000_\d{1,3}$/);
  for (let i = 0; i < 8; i++) c.anadirSubmascara(S, ids[0], "radial", 0, r);
  const subs = S.capas[0].mascaras.map((m) => m.id);
  assert.equal(new Set(subs).size, 8);
  for (const id of subs) assert.match(id, /^sm_1700000000000_\d{1,3}$/);
});

test("reordenar, eliminar y la pila que no es una lista", () => {
  const mk = () => ({ capas: ["A", "B", "C"].map((id) => ({ id, nombre: id })), capaSelId: "B" });
  let S = mk();
  assert.equal(c.reordenarCapas(S, "A", "C"), true);
  assert.deepEqual(S.capas.map((x) => x.id), ["B", "C", "A"]);
  S = mk();
  c.reordenarCapas(S, "C", "A");
  assert.deepEqual(S.capas.map((x) => x.id), ["C", "A", "B"]);
  for (const [a, b] of [["B", "B"], ["X", "A"], ["A", "X"]]) {
    S = mk();
    assert.equal(c.reordenarCapas(S, a, b), false);
    assert.deepEqual(S.capas.map((x) => x.id), ["A", "B", "C"]);
  }
  S = mk();
  c.eliminarCapa(S, "B");
  assert.equal(S.capaSelId, "C");
  c.eliminarCapa(S, "A");
  assert.equal(S.capaSelId, "C");
  c.eliminarCapa(S, "C");
  assert.deepEqual([S.capas.length, S.capaSelId], [0, null]);
  // Junk stacks never throw: not a list, non-object entries.
  for (const capas of [null, "x", 5, { 0: 1 }]) {
    S = { capas };
    assert.equal(c.capaSeleccionada(S), null);
    assert.deepEqual(S.capas, []);
  }
  S = { capas: [1, null, "c", [2], { id: "ok", mascaras: "no", subMaskSel: "x" }], capaSelId: 3 };
  assert.equal(c.capaSeleccionada(S).id, "ok");
  assert.equal(c.contarSubmascaras(S), 0);
  assert.equal(S.capas.length, 1);
  assert.deepEqual(S.capas[0].mascaras, []);
});

test("submáscaras: límite de 16 sobre toda la pila, selección al quitar", () => {
  const sm = (n) => Array.from({ length: n }, (_, k) => ({ id: "m" + k, tipo: "luces" }));
  const S = { capas: [{ id: "a", mascaras: sm(10) }, { id: "b", mascaras: sm(6) }] };
  for (const id of ["a", "b"]) assert.deepEqual(c.anadirSubmascara(S, id, "radial", 0), { sub: null, motivo: "limite" });
  assert.equal(c.contarSubmascaras(S), 16);
  assert.equal(c.anadirSubmascara(S, "zz", "radial").motivo, "sin_capa");
  S.capas[1].mascaras.pop();
  const r = c.anadirSubmascara(S, "b", "pincel", 1);
  assert.equal(r.sub.op, 1);
  assert.equal(S.capas[1].subMaskSel, 5);
  const capa = S.capas[1];
  assert.equal(c.eliminarSubmascara(capa, 5), true);
  assert.equal(capa.subMaskSel, 4);
  capa.subMaskSel = 2;
  c.eliminarSubmascara(capa, 0);
  assert.equal(capa.subMaskSel, 2);
  assert.equal(c.eliminarSubmascara(capa, 99), false);
});

test("máscara única de un estado viejo: se convierte una vez y el motor la ve igual antes y después", () => {
  const vieja = () => ({ id: "L", tipo: "color", opacidad: 1, mascara: "radial", maskInvert: true, rcx: 0.3, rry: 0.2 });
  const antes = empaquetar([vieja()]);
  const capa = vieja();
  const lista = c.normalizarSubMasks(capa);
  assert.equal(lista.length, 1);
  assert.deepEqual(lista[0], { id: "sm_L", tipo: "radial", op: 0, invert: true, feather: 0.45, rot: 0, rcx: 0.3, rcy: 0.5,
    rrx: 0.3, rry: 0.2, gx0: 0.5, gy0: 0.15, gx1: 0.5, gy1: 0.75 });
  assert.deepEqual([capa.maskInvert, capa.mascara, capa.subMaskSel], [false, "global", 0]);
  const despues = empaquetar([capa]);
  for (const k of ["uCapasC", "uSubM", "uSubG"]) assert.deepEqual(despues[k], antes[k], k);
  assert.deepEqual(antes.uCapasC.slice(0, 4), [0, 1, 0, 0]);
  // Emptied (last sub-mask removed or "Limpiar máscaras"): no sub-mask comes back.
  c.eliminarSubmascara(capa, 0);
  assert.equal(empaquetar([capa]).uCapasC[1], 0);
  assert.equal(empaquetar([{ ...vieja(), mascaras: [] }]).uCapasC[1], 0);
  // A global single mask and non-object sub-masks give nothing.
  assert.deepEqual(c.normalizarSubMasks({ id: "g", mascara: "global" }), []);
  assert.equal(empaquetar([{ mascaras: [1, "x", null] }]).uCapasC[1], 3, "el motor reserva la ranura y la lee con valores por defecto");
  assert.deepEqual(c.normalizarSubMasks(null), []);
});

test("tiradores: giro arriba 0 y a la derecha 90, radios entre 0.04 y 0.95, centro y extremos", () => {
  const sm = { rcx: 0.5, rcy: 0.5, rrx: 0.3, rry: 0.2, rot: 0 };
  assert.equal(t.arrastrarTirador(sm, "rrot", 0.5, 0.1).rot, 0);
  assert.equal(t.arrastrarTirador(sm, "rrot", 0.9, 0.5).rot, 90);
  assert.equal(t.arrastrarTirador(sm, "rrot", 0.1, 0.5).rot, -90);
  assert.equal(t.arrastrarTirador(sm, "rrot", 0.5, 0.9).rot, 180);
  assert.equal(t.arrastrarTirador(sm, "rrx", 0.5, 0.5).rrx, 0.04);
  assert.equal(t.arrastrarTirador({ ...sm, rcx: 0 }, "rrx", 5, 0.5).rrx, 0.95);
  assert.equal(t.arrastrarTirador(sm, "rry", 0.5, 0.51).rry, 0.04);
  assert.ok(Math.abs(t.arrastrarTirador({ ...sm, rot: 90 }, "rrx", 0.5, 0.8).rrx - 0.3) < 1e-12, "el radio x sigue el giro");
  assert.deepEqual(t.arrastrarTirador(sm, "rcenter", -1, 2), { rcx: 0, rcy: 1 });
  const inicio = { a: 0.5, b: 0.5, gx0: 0.5, gy0: 0.15, gx1: 0.5, gy1: 0.75 };
  const m = t.arrastrarTirador({}, "gmid", 0.6, 0.8, inicio);
  assert.deepEqual([m.gx0, m.gy1], [0.6, 1]);
  assert.ok(Math.abs(m.gy0 - 0.45) < 1e-12);
  // Each handle sits where its own drag leaves the mask unchanged.
  const g = { rcx: 0.4, rcy: 0.6, rrx: 0.25, rry: 0.15, rot: 30 };
  const h = t.puntosRadial(g);
  assert.ok(Math.abs(t.arrastrarTirador(g, "rrx", h.rrx.x, h.rrx.y).rrx - 0.25) < 1e-12);
  assert.ok(Math.abs(t.arrastrarTirador(g, "rry", h.rry.x, h.rry.y).rry - 0.15) < 1e-12);
  assert.equal(t.arrastrarTirador(g, "rrot", h.rrot.x, h.rrot.y).rot, 30);
});

test("contorno radial a distancia 1 del shader en una foto 3:2 girada 30°", () => {
  const sm = { rcx: 0.45, rcy: 0.55, rrx: 0.3, rry: 0.18, rot: 30 };
  const puntos = t.contornoRadial(sm, 64);
  assert.equal(puntos.length, 64);
  for (const q of puntos) assert.ok(Math.abs(t.distanciaRadial(sm, q.x, q.y) - 1) < 1e-9);
  // In screen pixels of a 600 × 400 photo the outline is not the screen-space ellipse turned by 30°.
  const W = 600, H = 400, r = Math.PI / 6;
  const enPantalla = (q) => {
    const x = (q.x - sm.rcx) * W, y = (q.y - sm.rcy) * H;
    const u = x * Math.cos(r) + y * Math.sin(r), v = -x * Math.sin(r) + y * Math.cos(r);
    return Math.hypot(u / (sm.rrx * W), v / (sm.rry * H));
  };
  assert.ok(puntos.some((q) => Math.abs(enPantalla(q) - 1) > 0.05));
});
