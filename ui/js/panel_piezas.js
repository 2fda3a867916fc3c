/* Markup pieces shared by the discipline bodies: section labels, buttons, check boxes, lists,
 * colour pickers and swatches. Texts given here are fixed markup; anything from S or a reply
 * goes through escaparHtml, colours through colorSeguro, numbers through numFinito first. */

// Body builders by discipline id ({html, iniciar}); filled by panel_tono.js and panel_sistema.js.
const CUERPOS_PANEL = {};

function seccionHtml(texto) { return `<div class="section-label">${texto}</div>`; }

// opciones: {activo, primario, titulo, clase, id}
function botonHtml(texto, accion, o = {}) {
  const clases = ["btn", o.activo ? "active" : "", o.primario ? "primary" : "", o.clase || ""].filter(Boolean).join(" ");
  return `<button class="${clases}"${o.id ? ` id="${o.id}"` : ""}${o.titulo ? ` title="${o.titulo}"` : ""}` +
    ` onclick="${accion}">${texto}</button>`;
}

function filaHtml(...piezas) { return `<div class="btn-row">${piezas.join("")}</div>`; }

function casillaHtml(texto, marcada, accion, id) {
  return `<label class="chk"><input type="checkbox"${id ? ` id="${id}"` : ""}${marcada ? " checked" : ""}` +
    ` onchange="${accion}"> ${texto}</label>`;
}

// opciones: [[valor, texto], ...]; the entry equal to `actual` is selected.
function listaHtml(opciones, actual, accion, o = {}) {
  const filas = opciones.map(([v, t]) => `<option value="${v}"${String(v) === String(actual) ? " selected" : ""}>${t}</option>`);
  return `<select${o.id ? ` id="${o.id}"` : ""}${o.titulo ? ` title="${o.titulo}"` : ""} onchange="${accion}">${filas.join("")}</select>`;
}

function colorHtml(clave, defecto, alMover, alElegir) {
  return `<input type="color" id="color_${clave}" value="${colorSeguro(S[clave], defecto)}"` +
    ` oninput="${alMover}"${alElegir ? ` onchange="${alElegir}"` : ""}>`;
}

function muestrasHtml(clave, colores, accion) {
  return `<div class="swatches">` + colores.map((c) =>
    `<button class="swatch" style="background:${c}" title="${c}" onclick="${accion}('${clave}', '${c}')"></button>`).join("") + `</div>`;
}

function tarjetaHtml(nombre, lineas, o = {}) {
  const attrs = o.accion ? ` onclick="${o.accion}" title="${o.titulo || ""}" style="cursor:pointer"` : "";
  return `<div class="card"${attrs}><div class="card-name">${nombre}</div>` +
    lineas.map((l) => `<div class="card-line">${l}</div>`).join("") + `</div>`;
}

function notaHtml(texto) { return `<div class="nota">${texto}</div>`; }

// ---- small writers behind those controls

function fijarColorS(clave, valor) {
  if (!esColorHex(valor)) return;
  S[clave] = valor;
  renderGPU();
}

// A swatch or a final colour choice: set, redraw, rebuild.
function elegirColorS(clave, valor) {
  if (!esColorHex(valor)) return;
  S[clave] = valor;
  renderGPU();
  renderPanelDerecho();
}

function fijarCasillaS(clave, marcada) {
  S[clave] = !!marcada;
  renderGPU();
}
