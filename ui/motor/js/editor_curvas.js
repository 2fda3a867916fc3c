/* The curve editor on curveCanvas (points per channel over the picture's histogram), the curve
 * presets and resets, and the picker mode whose drag on the photo lives with the pickers. */

let redrawCurvaFn = null;
const COLOR_CURVA = { rgb: "#d4af37", r: "#ef5350", g: "#66bb6a", b: "#42a5f5" };
const HIST_CURVA_TODOS = ["rgba(220,70,70,0.22)", "rgba(70,200,110,0.22)", "rgba(70,145,235,0.22)"];
const HIST_CURVA_CANAL = { r: "rgba(235,80,80,0.34)", g: "rgba(90,210,120,0.34)", b: "rgba(80,155,245,0.34)" };
const PRESETS_CURVA = {
  lineal: [[0, 0], [1, 1]],
  s_suave: [[0, 0], [0.25, 0.20], [0.75, 0.82], [1, 1]],
  s_fuerte: [[0, 0], [0.22, 0.12], [0.78, 0.88], [1, 1]],
  quill: [[0, 0.06], [0.25, 0.19], [0.75, 0.80], [1, 0.95]],
  cine: [[0, 0.04], [0.30, 0.24], [0.70, 0.78], [1, 0.96]],
  clave_alta: [[0, 0.05], [0.35, 0.48], [0.75, 0.88], [1, 1]],
  clave_baja: [[0, 0], [0.28, 0.15], [0.68, 0.58], [1, 0.92]],
  negativo: [[0, 1], [1, 0]],
};

function canalCurva() { return ["rgb", "r", "g", "b"].includes(S.curvaCanal) ? S.curvaCanal : "rgb"; }

// The edited channel's point list in S (a valid copy of the identity when missing).
function puntosCanal() {
  const k = canalCurva();
  if (!S.curvas || typeof S.curvas !== "object") S.curvas = {};
  if (!Array.isArray(S.curvas[k]) || S.curvas[k].length < 2) S.curvas[k] = [[0, 0], [1, 1]];
  return S.curvas[k];
}

function mostrarPuntoCurva(p) {
  curvaInfoPt = { ent: Math.round(p[0] * 255), sal: Math.round(p[1] * 255) };
  const el = document.getElementById("curvaCoords");
  if (el) el.textContent = `Ent: ${curvaInfoPt.ent} · Sal: ${curvaInfoPt.sal}`;
}

function refrescarCurva() {
  actualizarLutCurvas();
  renderGPU();
  if (redrawCurvaFn) redrawCurvaFn();
}

function trasCambioDeCurva() {
  actualizarLutCurvas();
  renderGPU();
  renderPanelDerecho();
  registrarHistorial();
}

function reiniciarCanalCurva() { S.curvas[canalCurva()] = [[0, 0], [1, 1]]; trasCambioDeCurva(); }

function reiniciarTodasCurvas() {
  S.curvas = { rgb: [[0, 0], [1, 1]], r: [[0, 0], [1, 1]], g: [[0, 0], [1, 1]], b: [[0, 0], [1, 1]] };
  S.curvaSat = 1.0;
  trasCambioDeCurva();
}

function presetCurva(tipo) {
  if (!Object.prototype.hasOwnProperty.call(PRESETS_CURVA, tipo)) return;
  puntosCanal();
  S.curvas[canalCurva()] = PRESETS_CURVA[tipo].map((p) => p.slice());
  trasCambioDeCurva();
}

function toggleSelectorCurva() {
  modoSelectorCurva = !modoSelectorCurva;
  if (glCanvas) glCanvas.style.cursor = modoSelectorCurva ? "crosshair" : "default";
  renderPanelDerecho();
  if (modoSelectorCurva) toast("Hacé clic y arrastrá ↑ o ↓ sobre cualquier color/objeto de la foto");
}

function dibujarEditorCurvas(cv, hist) {
  const r = cv.getBoundingClientRect();
  const w = Math.max(220, Math.round(r.width) || 260), h = Math.max(220, Math.round(r.height) || w);
  const dpr = Math.min(2, window.devicePixelRatio || 1);
  if (cv.width !== Math.round(w * dpr) || cv.height !== Math.round(h * dpr)) { cv.width = Math.round(w * dpr); cv.height = Math.round(h * dpr); }
  const ctx = cv.getContext("2d");
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, w, h);
  const k = canalCurva(), pts = puntosCanal();
  if (hist) {
    ctx.globalCompositeOperation = "screen";
    if (k === "rgb") [hist.r, hist.g, hist.b].forEach((b, i) => rellenarHistograma(ctx, b, hist.max, w, h, 12, HIST_CURVA_TODOS[i]));
    else rellenarHistograma(ctx, hist[k], hist.max, w, h, 12, HIST_CURVA_CANAL[k]);
    ctx.globalCompositeOperation = "source-over";
  }
  ctx.lineWidth = 0.75;
  for (let i = 1; i < 8; i++) {
    ctx.strokeStyle = i % 2 === 0 ? "#202029" : "#14141a";
    const x = Math.round((i / 8) * w) + 0.5, y = Math.round((i / 8) * h) + 0.5;
    ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, h); ctx.moveTo(0, y); ctx.lineTo(w, y); ctx.stroke();
  }
  ctx.save();
  ctx.setLineDash([2, 3]); ctx.strokeStyle = "#2a2a34"; ctx.lineWidth = 0.85;
  ctx.beginPath(); ctx.moveTo(0, h); ctx.lineTo(w, 0); ctx.stroke();
  ctx.restore();
  if (curvaHoverX !== null && curvaHoverX !== undefined) {
    const x = curvaHoverX * w;
    ctx.strokeStyle = "rgba(212,175,55,0.55)"; ctx.lineWidth = 0.9;
    ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, h); ctx.stroke();
    ctx.fillStyle = "#d4af37";
    ctx.beginPath(); ctx.arc(x, h - evaluarSpline(pts, curvaHoverX) * h, 3, 0, 2 * Math.PI); ctx.fill();
  }
  ctx.strokeStyle = COLOR_CURVA[k]; ctx.lineWidth = 1.15;
  ctx.beginPath();
  for (let x = 0; x <= w; x++) { const y = h - evaluarSpline(pts, x / w) * h; if (x) ctx.lineTo(x, y); else ctx.moveTo(x, y); }
  ctx.stroke();
  ctx.lineWidth = 1.3;
  for (const p of pts) {
    ctx.beginPath(); ctx.arc(p[0] * w, h - p[1] * h, 3.2, 0, 2 * Math.PI);
    ctx.fillStyle = "#09090b"; ctx.fill(); ctx.stroke();
  }
}

function iniciarEditorCurvas() {
  const cv = document.getElementById("curveCanvas");
  if (!cv) return;
  const hist = calcularHistogramaRapido();
  redrawCurvaFn = () => { if (cv.isConnected) dibujarEditorCurvas(cv, hist); };
  redrawCurvaFn();
  const posicion = (e) => {
    const r = cv.getBoundingClientRect();
    return [Math.min(1, Math.max(0, (e.clientX - r.left) / Math.max(1, r.width))),
      Math.min(1, Math.max(0, 1 - (e.clientY - r.top) / Math.max(1, r.height)))];
  };
  let arrastre = -1;
  cv.addEventListener("mousedown", (e) => {
    const [x, y] = posicion(e), pts = puntosCanal();
    arrastre = puntoCercano(pts, x, y);
    if (arrastre < 0) {
      arrastre = agregarPuntoCurva(pts, x, y);
      if (arrastre < 0) return;
      refrescarCurva();
    }
    mostrarPuntoCurva(pts[arrastre]);
  });
  const mover = (e) => {
    if (arrastre < 0) return;
    const [x, y] = posicion(e), pts = puntosCanal();
    moverPuntoCurva(pts, arrastre, x, y);
    mostrarPuntoCurva(pts[arrastre]);
    refrescarCurva();
  };
  const soltar = () => {
    if (arrastre < 0) return;
    arrastre = -1;
    registrarHistorial();
  };
  window.addEventListener("mousemove", mover);
  window.addEventListener("mouseup", soltar);
  // The panel replaces the canvas on each render: the window listeners go with it.
  const limpiar = new MutationObserver(() => {
    if (cv.isConnected) return;
    window.removeEventListener("mousemove", mover);
    window.removeEventListener("mouseup", soltar);
    limpiar.disconnect();
  });
  limpiar.observe(document.body, { childList: true, subtree: true });
  cv.addEventListener("dblclick", (e) => {
    const [x, y] = posicion(e);
    if (!quitarPuntoCurva(puntosCanal(), x, y)) return;
    refrescarCurva();
    registrarHistorial();
  });
}
