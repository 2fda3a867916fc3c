/* The develop panel's frame: disciplines and their titles, the slider factory and its
 * handlers, the Alt clipping preview, folding sections and the two top areas, and the one
 * refresh after S is replaced whole. The bodies of the disciplines are in panel_tono.js and
 * panel_sistema.js (CUERPOS_PANEL). */

const titulos = Object.freeze({
  quillmere: "QUILLMERE · ATELIER MONOCROMO (LAB × RGB)",
  exposicion: "EXPOSICIÓN & LUZ",
  saturacion: "SATURACIÓN & COLOR OKLCH",
  curvas: "CURVAS DE TONOS C¹",
  nitidez: "ÓPTICA, NITIDEZ & VIÑETA",
  aura: "ÓPTICA VIVA f32 & EFECTOS",
  encuadre: "ENCUADRE, GIRO & GUÍAS",
  mascara: "MÁSCARA DE PINCEL (OBJETOS)",
  estilos: "AJUSTES PREESTABLECIDOS",
  archivista: "ARCHIVO",
  telemetria: "TELEMETRÍA & PROPIOCEPCIÓN",
  accesos: "ACCESOS RÁPIDOS & ATAJOS",
});
const DISCIPLINAS_CON_INTERRUPTOR = ["exposicion", "saturacion", "curvas", "nitidez", "aura", "mascara"];
// Disciplines whose body another piece builds into the body element.
const CONSTRUCTORES_AJENOS = { archivista: () => construirPanelArchivista, estilos: () => construirPanelEstilos };
// Sliders whose Alt press previews clipping: [highlights, shadows].
const CLIP_ALT = { blancos: [true, false], luces: [true, false], ev: [true, true], negros: [false, true], sombras: [false, true] };

let foldState = leerFoldState(leerAlmacenLocal(CLAVE_PLIEGUES));
// Open state of the panel's disclosure boxes by name; at first only the guides box is open.
let cajasAbiertas = { guias: true, reglas: false, mesa: false };
// The clipping flags as they were before an Alt press, or null.
let clipAltPrevio = null;

function propia(tabla, clave) {
  return Object.prototype.hasOwnProperty.call(tabla, clave) ? tabla[clave] : undefined;
}

function tituloDisciplina(disc) { return propia(titulos, disc) || String(disc); }

function leerAlmacenLocal(clave) {
  try { return window.localStorage.getItem(clave); } catch (e) { return null; }
}

// ---- sliders

// One slider: head with the label and the value text, and the range input. min, max and step
// come from RANGOS_SLIDERS when not given; fmt turns the value into its text (two decimals
// without one).
function sliderHtml(id, label, val, min, max, step, fmt) {
  const rango = propia(RANGOS_SLIDERS, id) || { min: 0, max: 1, step: 0.01, def: 0 };
  const lo = numFinito(min, rango.min), hi = numFinito(max, rango.max), paso = numFinito(step, rango.step);
  const v = numFinito(val, rango.def);
  const textoValor = typeof fmt === "function" ? fmt(v) : v.toFixed(2);
  const i = escaparHtml(id);
  return `<div class="ctrl"><div class="ctrl-head"><span>${escaparHtml(label)}</span>` +
    `<span id="val_${i}" class="ctrl-val${esNeutro(id, v) ? " is-zero" : ""}">${escaparHtml(textoValor)}</span></div>` +
    `<input type="range" id="sl_${i}" min="${lo}" max="${hi}" step="${paso}" value="${v}"` +
    ` onpointerdown="onSliderAltClipStart('${i}', event)" onpointerup="onSliderAltClipEnd()"` +
    ` oninput="onSlider('${i}', Number(this.value))" onchange="registrarHistorial()" ondblclick="onSliderReset('${i}')"></div>`;
}

// A slider of S by id, with a format name of FORMATOS.
function deslizador(id, label, formato) {
  return sliderHtml(id, label, valorDeslizador(S, id), undefined, undefined, undefined, FORMATOS[formato]);
}

function onSlider(id, val) {
  const v = Number(val);
  if (!Number.isFinite(v)) return;
  escribirDeslizador(S, id, v);
  const el = document.getElementById("val_" + id);
  if (el) el.textContent = textoAlMover(id, v);
  renderGPU();
}

function onSliderReset(id) {
  const def = bandaHsl(id) >= 0 || id === "gs_b" || id === "gh_r" ? 0 : estadoDefecto()[id];
  if (!esFinito(def)) return;
  const sl = document.getElementById("sl_" + id);
  if (sl) sl.value = String(def);
  onSlider(id, def);
  registrarHistorial();
}

function fijarClipping(blancos, negros) {
  flags.clipBlancos = blancos;
  flags.clipNegros = negros;
  flags.blinkies = blancos || negros;
}

function onSliderAltClipStart(id, ev) {
  const lados = propia(CLIP_ALT, id);
  if (!ev || !ev.altKey || !lados) return;
  if (!clipAltPrevio) clipAltPrevio = { blancos: !!flags.clipBlancos, negros: !!flags.clipNegros };
  fijarClipping(lados[0], lados[1]);
  renderGPU();
}

function onSliderAltClipEnd() {
  if (!clipAltPrevio) return;
  const previo = clipAltPrevio;
  clipAltPrevio = null;
  fijarClipping(previo.blancos, previo.negros);
  renderGPU();
}

// The preview ends wherever the pointer is released, when the pointer is taken away, when the
// window loses focus and when Alt is released.
window.addEventListener("pointerup", onSliderAltClipEnd);
window.addEventListener("pointercancel", onSliderAltClipEnd);
window.addEventListener("blur", onSliderAltClipEnd);
window.addEventListener("keyup", (e) => { if (e.key === "Alt") onSliderAltClipEnd(); });

// ---- disciplines and the panel

function activarDisciplina(disc) {
  disciplinaActual = disc;
  togglePanelDerecho(true);
  if (disc !== "curvas") modoSelectorCurva = false;
  if (disc !== "exposicion") modoCuentagotas = false;
  sincronizarPointerOverlay();
  document.querySelectorAll("#rail .rail-btn[data-disc]").forEach((b) => b.classList.toggle("active", b.dataset.disc === disc));
  const accesos = document.getElementById("btnAccesosRapidos");
  if (accesos) accesos.classList.toggle("active", disc === "accesos");
  ponerTituloPanel();
  reflejarInterruptorModulo();
  const lupa = document.getElementById("railBtnLupa");
  if (lupa) lupa.classList.toggle("active", !!modoLupa);
  actualizarCursorLienzo();
  renderPanelDerecho();
  renderGPU();
}

// The header's switch: shown for the modules that have one, checked as S has it.
function reflejarInterruptorModulo() {
  const conInterruptor = DISCIPLINAS_CON_INTERRUPTOR.includes(disciplinaActual);
  const sw = document.getElementById("modSwitchWrap");
  if (sw) sw.style.display = conInterruptor ? "" : "none";
  const chk = document.getElementById("modSwitchChk");
  if (chk && conInterruptor) {
    const m = S.modActivos;
    chk.checked = !(m && typeof m === "object" && m[disciplinaActual] === false);
  }
}

function togglePanelDerecho(forzarAbierto) {
  const root = document.getElementById("appRoot");
  if (!root) return;
  const plegar = !root.classList.contains("right-collapsed") && forzarAbierto !== true;
  root.classList.toggle("right-collapsed", plegar);
  const b = document.getElementById("btnTogglePanel");
  if (b) b.style.display = plegar ? "" : "none";
  setTimeout(() => sincronizarOverlay(), 40);
}

function ponerTituloPanel() {
  const t = document.getElementById("panelTitle");
  if (t) t.textContent = tituloDisciplina(disciplinaActual);
}

// What of the body a rebuild keeps: the focused element (by id, with its caret), the open
// disclosure boxes and the scroll position.
function recordarCuerpo(body) {
  for (const d of body.querySelectorAll("details[data-caja]")) cajasAbiertas[d.dataset.caja] = d.open;
  const a = document.activeElement;
  const foco = a && a.id && body.contains(a) ? { id: a.id, ini: null, fin: null } : null;
  if (foco) {
    try { foco.ini = a.selectionStart; foco.fin = a.selectionEnd; } catch (e) { foco.ini = null; }
  }
  return { foco, scroll: body.scrollTop };
}

function restaurarCuerpo(body, r) {
  body.scrollTop = r.scroll;
  if (!r.foco) return;
  const el = document.getElementById(r.foco.id);
  if (!el || !body.contains(el)) return;
  el.focus({ preventScroll: true });
  if (r.foco.ini !== null && typeof el.setSelectionRange === "function") {
    try { el.setSelectionRange(r.foco.ini, r.foco.fin); } catch (e) { /* not a text field */ }
  }
}

function renderPanelDerecho() {
  ponerTituloPanel();
  const body = document.getElementById("panelBody");
  if (!body) return;
  const recuerdo = recordarCuerpo(body);
  const cuerpo = propia(CUERPOS_PANEL, disciplinaActual);
  body.innerHTML = cuerpo ? cuerpo.html() : "";
  if (cuerpo && cuerpo.iniciar) cuerpo.iniciar(body);
  const ajeno = propia(CONSTRUCTORES_AJENOS, disciplinaActual);
  if (ajeno) ajeno()(body);
  iniciarSeccionesPlegables(body);
  restaurarCuerpo(body, recuerdo);
}

// The disclosure box `nombre` with its summary markup and body markup; its open state
// survives rebuilds.
function cajaPlegable(nombre, resumen, contenido) {
  return `<details class="caja" data-caja="${nombre}"${cajasAbiertas[nombre] ? " open" : ""}>` +
    `<summary>${resumen}</summary>${contenido}</details>`;
}

// ---- folding sections

function etiquetasSeccion(body) {
  return Array.from(body.children).filter((el) => el.classList.contains("section-label"));
}

function plegarSeccion(label, plegada) {
  label.classList.toggle("collapsed", plegada);
  const sb = label.nextElementSibling;
  if (sb && sb.classList.contains("sec-body")) sb.classList.toggle("collapsed", plegada);
}

function iniciarSeccionesPlegables(body) {
  const disc = disciplinaActual;
  for (const label of etiquetasSeccion(body)) {
    const sb = document.createElement("div");
    sb.className = "sec-body";
    while (label.nextSibling && !(label.nextSibling.nodeType === 1 && label.nextSibling.classList.contains("section-label"))) {
      sb.appendChild(label.nextSibling);
    }
    label.after(sb);
    const clave = claveSeccion(disc, label.textContent);
    plegarSeccion(label, seccionPlegada(foldState, clave));
    label.addEventListener("click", () => {
      const plegada = !label.classList.contains("collapsed");
      plegarSeccion(label, plegada);
      foldState.secs[clave] = plegada;
      guardarFoldState();
    });
  }
}

function toggleTodasSecciones() {
  const body = document.getElementById("panelBody");
  const labels = body ? etiquetasSeccion(body) : [];
  if (!labels.length) return;
  const plegar = labels.some((l) => !l.classList.contains("collapsed"));
  for (const l of labels) {
    plegarSeccion(l, plegar);
    foldState.secs[claveSeccion(disciplinaActual, l.textContent)] = plegar;
  }
  guardarFoldState();
}

// ---- the two areas above the panel header

function guardarFoldState() {
  try { window.localStorage.setItem(CLAVE_PLIEGUES, JSON.stringify(foldState)); } catch (e) { /* storage full or off */ }
}

function aplicarFoldTop() {
  const areas = [["scopeFoldBody", "btnFoldScope", foldState.scope, "flex"], ["perfilFoldBody", "lblFoldPerfil", foldState.perfil, ""]];
  for (const [cuerpo, marca, plegada, mostrar] of areas) {
    const c = document.getElementById(cuerpo), m = document.getElementById(marca);
    if (c) {
      c.style.display = plegada ? "none" : mostrar;
      if (!plegada && mostrar === "flex") c.style.flexDirection = "column";
    }
    if (m) {
      m.textContent = plegada ? "▸" : "▾";
      m.classList.toggle("active", plegada);
    }
  }
}

function toggleFoldScope() {
  foldState.scope = !foldState.scope;
  guardarFoldState();
  aplicarFoldTop();
  if (!foldState.scope) programarMiniHistograma();
}

function toggleFoldPerfil() {
  foldState.perfil = !foldState.perfil;
  guardarFoldState();
  aplicarFoldTop();
}

// ---- after S is replaced whole (undo and redo, versions, resets, history, paste, presets)

// The profile list and the monochrome button of the top block follow S.
function sincronizarBloqueSuperior() {
  const sel = document.getElementById("selPerfil");
  if (sel) sel.value = typeof S.perfil === "string" ? S.perfil : "qm_color";
  marcarBotonBN();
}

function refrescarTrasReemplazoDeS() {
  actualizarLutCurvas();
  aplicarDimensionesRotacion();
  renderGPU();
  renderPanelDerecho();
  renderPanelIzquierdo();
  sincronizarBloqueSuperior();
  reflejarInterruptorModulo();
}
