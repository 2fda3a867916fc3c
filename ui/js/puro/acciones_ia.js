/* Checks of the assistant's actions before they touch the develop state: a "set" must match
 * the kind of the default state's value (a finite number inside its slider range, a colour
 * for a colour, a boolean, a text), and a new layer takes the action's fields and one
 * sub-mask through the layer stack's own rules. Pure: no DOM; loads in Node too. */

// Keys an answer may never set: the picture's quarter turns belong to the photo's orientation.
const CAMPOS_IA_VEDADOS = new Set(["rot90"]);
const MASCARAS_IA = ["radial", "gradiente", "luces", "sombras", "pincel"];

// {ok: true, valor} with the value to store (numbers clamped to the slider range), or
// {ok: false} when the value must not reach S. `defecto` is estadoDefecto(); `rangos` the
// slider table.
function validarSetIA(campo, valor, defecto, rangos) {
  if (typeof campo !== "string" || CAMPOS_IA_VEDADOS.has(campo)) return { ok: false };
  if (!Object.prototype.hasOwnProperty.call(defecto, campo)) return { ok: false };
  const def = defecto[campo];
  if (def === null || typeof def === "object" || typeof valor !== typeof def) return { ok: false };
  if (typeof def === "number") {
    if (!Number.isFinite(valor)) return { ok: false };
    const r = rangos && Object.prototype.hasOwnProperty.call(rangos, campo) ? rangos[campo] : null;
    return { ok: true, valor: r ? Math.max(r.min, Math.min(r.max, valor)) : valor };
  }
  if (typeof def === "string" && esColorHex(def) && !esColorHex(valor)) return { ok: false };
  return { ok: true, valor };
}

// Gives a layer the addLayer action's colour, numbers and mask. The mask is added with the
// stack's sub-mask rule (ids, the 16-mask limit); false when the limit refused it.
function ajustarCapaIA(S, capa, accion, reloj) {
  if (esColorHex(accion.color)) capa.color = accion.color;
  for (const k of ["blend", "opacidad", "ev", "contraste"]) if (esFinito(accion[k])) capa[k] = accion[k];
  if (!MASCARAS_IA.includes(accion.mascara)) return true;
  const r = anadirSubmascara(S, capa.id, accion.mascara, 0, reloj);
  if (!r.sub) return false;
  Object.assign(r.sub, { feather: numFinito(accion.feather, 0.5), rot: numFinito(accion.rot, 0), rrx: 0.30, rry: 0.30 });
  capa.subMaskSel = capa.mascaras.length - 1;
  return true;
}

// The answer's action list; anything but an array counts as none.
function accionesDe(respuesta) {
  return respuesta && Array.isArray(respuesta.acciones) ? respuesta.acciones.filter((a) => a && typeof a === "object") : [];
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { validarSetIA, ajustarCapaIA, accionesDe };
}
