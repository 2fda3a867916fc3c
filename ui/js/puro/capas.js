/* The layer stack of S: layer and sub-mask records, the limits, ids, reordering and the
 * conversion of an older single-mask layer. Whatever S holds (a stored history, a paste, the
 * assistant), a stack that is not a list, entries that are not records and sub-mask lists of
 * the wrong type are dropped, never thrown on. Clock and random are passed in (tests freeze
 * them). Pure: no DOM; loads in Node too. */

const MAX_CAPAS = 8;
const MAX_SUBMASCARAS = 16;
const NOMBRES_TIPO_CAPA = { color: "Capa Color", exposicion: "Capa Luz/Contraste", invertir: "Capa Negativo", monocromo: "Capa Monocromo" };
const GEOMETRIA_SUBMASCARA = { rcx: 0.5, rcy: 0.5, rrx: 0.30, rry: 0.30, gx0: 0.5, gy0: 0.15, gx1: 0.5, gy1: 0.75 };
const RELOJ_REAL = { ahora: () => Date.now(), azar: () => Math.random() };

function esRegistroCapa(v) { return v !== null && typeof v === "object" && !Array.isArray(v); }

// S.capas as a list of records (made so when it is not).
function capasDe(S) {
  if (!Array.isArray(S.capas)) S.capas = [];
  else if (!S.capas.every(esRegistroCapa)) S.capas = S.capas.filter(esRegistroCapa);
  return S.capas;
}

function idsEnUso(capas) {
  const usados = new Set();
  for (const c of capas) {
    usados.add(c.id);
    if (Array.isArray(c.mascaras)) for (const sm of c.mascaras) if (esRegistroCapa(sm)) usados.add(sm.id);
  }
  return usados;
}

// prefijo + milliseconds + "_" + 0..998; a value already in use is drawn again, and after a few
// draws the next free number is taken (a clock and a random that repeat still give new ids).
function idNuevo(prefijo, usados, reloj) {
  const ms = reloj.ahora();
  let n = Math.floor(reloj.azar() * 999);
  for (let intento = 0; intento < 8 && usados.has(`${prefijo}${ms}_${n}`); intento++) n = Math.floor(reloj.azar() * 999);
  for (let k = 0; k < 999 && usados.has(`${prefijo}${ms}_${n}`); k++) n = (n + 1) % 999;
  return `${prefijo}${ms}_${n}`;
}

// The new layer on top of the stack and selected, or null when the stack is full.
function agregarCapa(S, tipo, reloj = RELOJ_REAL) {
  const capas = capasDe(S);
  if (capas.length >= MAX_CAPAS) return null;
  const color = tipo === "color";
  const luz = tipo === "exposicion";
  const capa = {
    id: idNuevo("c_", idsEnUso(capas), reloj),
    nombre: (Object.prototype.hasOwnProperty.call(NOMBRES_TIPO_CAPA, tipo) ? NOMBRES_TIPO_CAPA[tipo] : "Capa") + " " + (capas.length + 1),
    tipo, visible: true, opacidad: color ? 0.55 : 0.85, blend: color ? 3 : 0, color: "#1a4fd6",
    ev: luz ? 0.45 : 0, contraste: luz ? 0.15 : 0, maskInvert: false, mascaras: [], subMaskSel: 0,
  };
  capas.push(capa);
  S.capaSelId = capa.id;
  return capa;
}

function indiceCapa(capas, id) { return capas.findIndex((c) => c.id === id); }

// The selected layer: the one of S.capaSelId, else the top one, else null.
function capaSeleccionada(S) {
  const capas = capasDe(S);
  const i = indiceCapa(capas, S.capaSelId);
  return i >= 0 ? capas[i] : capas.length ? capas[capas.length - 1] : null;
}

// Removes a layer; the selected one gives the selection to the new top layer (or none).
function eliminarCapa(S, id) {
  const capas = capasDe(S);
  const i = indiceCapa(capas, id);
  if (i < 0) return false;
  capas.splice(i, 1);
  if (S.capaSelId === id) S.capaSelId = capas.length ? capas[capas.length - 1].id : null;
  return true;
}

// The dragged layer takes the target's place; the layers in between move one step towards
// its old place. False when the ids are equal or either is not in the stack.
function reordenarCapas(S, idArrastrada, idDestino) {
  const capas = capasDe(S);
  const i = indiceCapa(capas, idArrastrada), j = indiceCapa(capas, idDestino);
  if (idArrastrada === idDestino || i < 0 || j < 0) return false;
  const [c] = capas.splice(i, 1);
  capas.splice(j, 0, c);
  return true;
}

// The layer's sub-mask list (made when missing). An older layer with one mask kind gets it
// as its only sub-mask, carrying the layer's invert flag, which the layer then drops, and its
// `mascara` becomes global so the renderer no longer falls back to it.
function normalizarSubMasks(c) {
  if (!esRegistroCapa(c)) return [];
  if (!Array.isArray(c.mascaras)) {
    const lista = [];
    if (typeof c.mascara === "string" && c.mascara !== "global") {
      const sm = { id: "sm_" + c.id, tipo: c.mascara, op: 0, invert: c.maskInvert === true, feather: 0.45, rot: 0 };
      for (const [k, d] of Object.entries(GEOMETRIA_SUBMASCARA)) sm[k] = numFinitoCapa(c[k], d);
      lista.push(sm);
      c.maskInvert = false;
      c.mascara = "global";
    }
    c.mascaras = lista;
  } else if (!c.mascaras.every(esRegistroCapa)) {
    c.mascaras = c.mascaras.filter(esRegistroCapa);
  }
  const n = c.mascaras.length;
  if (!Number.isInteger(c.subMaskSel) || c.subMaskSel < 0 || c.subMaskSel >= n) c.subMaskSel = Math.max(0, n - 1);
  return c.mascaras;
}

function numFinitoCapa(v, d) { return typeof v === "number" && Number.isFinite(v) ? v : d; }

function contarSubmascaras(S) {
  return capasDe(S).reduce((n, c) => n + normalizarSubMasks(c).length, 0);
}

// Adds a sub-mask to a layer and selects it: {sub} with the new record, or {sub: null, motivo}
// with motivo "sin_capa" (no layer has the id) or "limite" (16 over the whole stack).
function anadirSubmascara(S, idCapa, tipo, op, reloj = RELOJ_REAL) {
  const capas = capasDe(S);
  const capa = capas[indiceCapa(capas, idCapa)];
  if (!capa) return { sub: null, motivo: "sin_capa" };
  if (contarSubmascaras(S) >= MAX_SUBMASCARAS) return { sub: null, motivo: "limite" };
  const lista = normalizarSubMasks(capa);
  const sub = {
    id: idNuevo("sm_", idsEnUso(capas), reloj), tipo, op: Number.isInteger(op) && op >= 0 && op <= 2 ? op : 0,
    invert: false, feather: 0.45, rot: 0, rcx: 0.5, rcy: 0.5, rrx: 0.28, rry: 0.28, gx0: 0.5, gy0: 0.15, gx1: 0.5, gy1: 0.75,
  };
  lista.push(sub);
  capa.subMaskSel = lista.length - 1;
  return { sub, motivo: "" };
}

// Removes the sub-mask at an index; the selection stays, or moves to the new last one.
function eliminarSubmascara(capa, idx) {
  const lista = normalizarSubMasks(capa);
  if (!Number.isInteger(idx) || idx < 0 || idx >= lista.length) return false;
  lista.splice(idx, 1);
  capa.subMaskSel = Math.max(0, Math.min(capa.subMaskSel, lista.length - 1));
  return true;
}

// The selected sub-mask of a layer, or null.
function submascaraSeleccionada(capa) {
  const lista = normalizarSubMasks(capa);
  return lista.length ? lista[capa.subMaskSel] : null;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    MAX_CAPAS, MAX_SUBMASCARAS, capasDe, agregarCapa, capaSeleccionada, eliminarCapa, reordenarCapas,
    normalizarSubMasks, contarSubmascaras, anadirSubmascara, eliminarSubmascara, submascaraSeleccionada, idNuevo,
  };
}
