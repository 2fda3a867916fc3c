/* Arithmetic of the folder filmstrip and its culling marks: the strip's filter, stars and
 * marks, the walk through the folder and the counter. Pure: no DOM; loads in Node too. */

const FILTROS_TIRA = Object.freeze({
  all: () => true,
  no_rej: (m) => !m.rej,
  fav: (m) => m.fav,
  "3plus": (m) => m.stars >= 3,
});

function marcasVacias() { return { stars: 0, fav: false, rej: false }; }

// Whether an item with the marks `m` passes the filter `filtro` (an unknown filter passes all).
function pasaFiltroTira(filtro, m) {
  const f = Object.prototype.hasOwnProperty.call(FILTROS_TIRA, filtro) ? FILTROS_TIRA[filtro] : FILTROS_TIRA.all;
  return !!f(m || marcasVacias());
}

// Stars after asking for n: n, or 0 when the item already has n.
function estrellasTras(actual, n) {
  const k = Math.max(0, Math.min(5, Math.trunc(Number(n)) || 0));
  return actual === k ? 0 : k;
}

// Marks after toggling "fav" or "rej": setting one clears the other.
function marcasTras(m, tipo) {
  const r = Object.assign(marcasVacias(), m);
  if (tipo === "fav") { r.fav = !r.fav; if (r.fav) r.rej = false; }
  else if (tipo === "rej") { r.rej = !r.rej; if (r.rej) r.fav = false; }
  return r;
}

// The index delta places away from `actual` among n items, wrapping at both ends; from −1 (the
// photo on screen is not in the folder) forward opens the first and back the last; null
// without items.
function indiceNavegado(actual, delta, n) {
  if (!(n > 0)) return null;
  const base = actual >= 0 && actual < n ? actual : (delta > 0 ? -1 : 0);
  return (((base + delta) % n) + n) % n;
}

// The index of the item whose path is `ruta`, else −1.
function indiceDeRuta(items, ruta) {
  if (!ruta || !Array.isArray(items)) return -1;
  return items.findIndex((it) => it && it.ruta === ruta);
}

function textoContadorTira(idx, n) {
  if (!(n > 0)) return "0 / 0";
  return (idx >= 0 && idx < n ? String(idx + 1) : "—") + " / " + n;
}

// The name a chip shows: the listed name, else the path's last part (a name that was not UTF-8).
function nombreChip(it) {
  if (it && typeof it.nombre === "string" && it.nombre) return it.nombre;
  const r = it && typeof it.ruta === "string" ? it.ruta : "";
  return r.split(/[\\/]/).pop() || r;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { FILTROS_TIRA, pasaFiltroTira, estrellasTras, marcasTras, indiceNavegado, indiceDeRuta,
    textoContadorTira, nombreChip, marcasVacias };
}
