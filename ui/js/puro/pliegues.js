/* Fold state of the develop panel: the scopes area, the version and profile area and each
 * section of each discipline, kept in local storage as one JSON text. Pure: no DOM. */

const CLAVE_PLIEGUES = "qmv_fold_state";

function pliegueVacio() { return { scope: false, perfil: false, secs: {} }; }

// The stored text read leniently: anything that is not a record gives the defaults; `secs`
// counts only as a plain record; an area or section is folded only when its value is true.
function leerFoldState(texto) {
  const fs = pliegueVacio();
  let v = null;
  try { v = JSON.parse(texto === null || texto === undefined ? "{}" : String(texto)); } catch (e) { v = null; }
  if (v === null || typeof v !== "object" || Array.isArray(v)) return fs;
  fs.scope = v.scope === true;
  fs.perfil = v.perfil === true;
  if (v.secs !== null && typeof v.secs === "object" && !Array.isArray(v.secs)) fs.secs = v.secs;
  return fs;
}

// Key of a section: discipline id, "::", the label's shown text trimmed.
function claveSeccion(disciplina, textoEtiqueta) {
  return String(disciplina) + "::" + String(textoEtiqueta).trim();
}

function seccionPlegada(fs, clave) {
  return Object.prototype.hasOwnProperty.call(fs.secs, clave) && fs.secs[clave] === true;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { CLAVE_PLIEGUES, leerFoldState, claveSeccion, seccionPlegada };
}
