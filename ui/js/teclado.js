/* The page-wide keyboard (one key-down and one key-up handler on the window), the drag handle
 * that widens the right panel, the rail's clicks and the window resize. The key table itself
 * is accionDeTecla (js/puro/teclado.js). */

// What the page shows right now, as the key table reads it.
function contextoTeclado() {
  const foco = document.activeElement;
  const barra = document.getElementById("cmdPaletteModal");
  const root = document.getElementById("appRoot");
  return {
    enEntrada: !!foco && focoTomaTeclas(foco.tagName),
    galeria: corvaneAbierta() === true,
    carpeta: carpetaFotos.length > 0,
    barra: !!barra && barra.classList.contains("open"),
    recorte: cropRect.activo === true,
    pantallaCompleta: !!root && root.classList.contains("fullscreen-canvas"),
  };
}

const ACCIONES_TECLADO = {
  panelDerecho: () => togglePanelDerecho(),
  mano: (e) => {
    if (espacioPresionado) return;
    espacioPresionado = true;
    actualizarCursorLienzo();
  },
  deshacer: () => deshacerPaso(),
  rehacer: () => rehacerPaso(),
  abrirBarra: () => abrirBarraUniversal(),
  invertirMascara: () => invertirMascaraActiva(),
  siguiente: () => navegarCarpeta(1),
  anterior: () => navegarCarpeta(-1),
  modulo: (e, a) => activarDisciplina(a.modulo),
  favorita: () => toggleCullFlag("fav"),
  descartar: () => toggleCullFlag("rej"),
  lupa: () => toggleModoLupa(),
  zoomInicial: () => resetearZoomPan(),
  cortina: () => toggleFlag("antesDespues"),
  avisos: () => toggleFlag("blinkies"),
  guia: () => toggleFlag("espiral"),
  restablecer: () => resetearTodo(),
  pantallaCompleta: () => togglePantallaCompleta(),
  aplicarRecorte: () => aplicarRecorteActual(),
  panelIzquierdo: () => togglePanelIzquierdo(),
  cerrarBarra: () => cerrarBarraUniversal(),
  cancelarRecorte: () => { if (cropRect.activo) toggleRecorte(); },
};

function alPulsarTecla(e) {
  const a = accionDeTecla(e, contextoTeclado());
  if (!a) return;
  if (a.prevenir) e.preventDefault();
  const f = ACCIONES_TECLADO[a.accion];
  if (f) f(e, a);
}

function alSoltarTecla(e) {
  if (e.key !== " ") return;
  espacioPresionado = false;
  panDrag = null;
  const lupa = document.getElementById("railBtnLupa");
  if (lupa) lupa.classList.toggle("active", !!modoLupa);
  actualizarCursorLienzo();
}

// ---- panel resizer

// Overlays re-aligned (and the curve editor redrawn) at most once per frame while dragging.
let realineoPendiente = 0;
function realinearTrasAncho() {
  realineoPendiente = 0;
  sincronizarOverlay();
  if (disciplinaActual === "curvas" && typeof redrawCurvaFn === "function") redrawCurvaFn();
}

function instalarRedimensionador() {
  const h = document.getElementById("panelResizer");
  if (!h) return;
  let arrastre = null;
  const terminar = () => {
    if (arrastre === null) return;
    arrastre = null;
    h.classList.remove("dragging");
    document.body.style.cursor = "";
    if (realineoPendiente) cancelAnimationFrame(realineoPendiente);
    realinearTrasAncho();
  };
  h.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    arrastre = e.pointerId;
    // Captured, so a release outside the window still reaches the handle.
    try { h.setPointerCapture(e.pointerId); } catch (err) { /* pointer already gone */ }
    h.classList.add("dragging");
    document.body.style.cursor = "ew-resize";
  });
  h.addEventListener("pointermove", (e) => {
    if (arrastre === null) return;
    const w = anchoPanelDesdePuntero(window.innerWidth, e.clientX);
    document.documentElement.style.setProperty("--panel-w", w + "px");
    if (!realineoPendiente) realineoPendiente = requestAnimationFrame(realinearTrasAncho);
  });
  h.addEventListener("pointerup", terminar);
  h.addEventListener("pointercancel", terminar);
  h.addEventListener("lostpointercapture", terminar);
}

// ---- rail

function instalarRiel() {
  const rail = document.getElementById("rail");
  if (!rail) return;
  rail.addEventListener("click", (e) => {
    const b = e.target.closest(".rail-btn");
    if (!b || !rail.contains(b)) return;
    if (b.id === "railBtnLupa") toggleModoLupa();
    else if (b.dataset.disc) activarDisciplina(b.dataset.disc);
  });
}

(function () {
  if (typeof window === "undefined") return;
  window.addEventListener("keydown", alPulsarTecla);
  window.addEventListener("keyup", alSoltarTecla);
  window.addEventListener("resize", () => sincronizarOverlay());
  instalarRedimensionador();
  instalarRiel();
})();
