/* Tools that act on a press on the picture: the mask brush on the overlay (and the crop frame's
 * drags, which share its pointer events), the tone picker of the curves and the white-balance
 * eyedropper on glCanvas. Positions go through the shared stage geometry. */

let trazoPincel = false;
let arrastreTono = null;   // {i, y0, sal0} while the tone picker lifts a point

function pintarPuntoMascara(nx, ny, borrar) {
  const W = maskCanvas.width, H = maskCanvas.height;
  const r = radioPincel(S.maskTam, W), x = nx * W, y = ny * H;
  maskCtx.save();
  maskCtx.globalCompositeOperation = borrar ? "destination-out" : "source-over";
  const g = maskCtx.createRadialGradient(x, y, r * (Number(S.maskDureza) || 0) * 0.85, x, y, r);
  const flujo = Math.min(1, Math.max(0, Number(S.maskFlujo) || 0));
  g.addColorStop(0, `rgba(255,255,255,${flujo})`);
  g.addColorStop(1, "rgba(255,255,255,0)");
  maskCtx.fillStyle = g;
  maskCtx.beginPath();
  maskCtx.arc(x, y, r, 0, 2 * Math.PI);
  maskCtx.fill();
  maskCtx.restore();
  maskTieneTrazos = true;
  subirMascaraAGPU();
  renderGPU();
}

function dabDelEvento(e) {
  const f = fraccionOverlay(e, true);
  if (f) pintarPuntoMascara(f.x, f.y, S.maskModo === "borrar" || e.altKey);
}

function leerTonoPixelEnFoto(e) {
  const px = pixelRenderBajoCliente(e.clientX, e.clientY);
  return px ? tonoDeCanal(px[0], px[1], px[2], canalCurva()) : null;
}

function toggleCuentagotas() {
  modoCuentagotas = !modoCuentagotas;
  if (glCanvas) glCanvas.style.cursor = modoCuentagotas ? "crosshair" : "default";
  renderPanelDerecho();
  if (modoCuentagotas) toast("Hacé clic en una zona gris o blanca neutra de la foto");
}

function cuentagotasEn(e) {
  const px = pixelRenderBajoCliente(e.clientX, e.clientY);
  if (!px) return;
  Object.assign(S, ajusteCuentagotas(px[0], px[1], px[2], S.temp, S.matiz));
  modoCuentagotas = false;
  glCanvas.style.cursor = "default";
  renderGPU();
  renderPanelDerecho();
  registrarHistorial();
  toast("Balance de Blancos calibrado sobre gris neutro");
}

function instalarHerramientasFoto() {
  const lienzo = document.getElementById("glCanvas"), overlay = document.getElementById("overlayCanvas");
  if (!lienzo || !overlay || overlay.dataset.herramientas) return;
  overlay.dataset.herramientas = "1";
  overlay.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || espacioPresionado || modoLupa) return;
    if (!cropRect.activo && estaPintandoMascara()) { trazoPincel = true; dabDelEvento(e); return; }
    if (cropRect.activo) empezarArrastreCorte(e);
  });
  overlay.addEventListener("mousemove", (e) => {
    if (!cropRect.activo && estaPintandoMascara()) {
      const f = fraccionOverlay(e, true);
      if (!f) return;
      Object.assign(cursorPincel, { visible: true, x: f.x, y: f.y });
      if (trazoPincel && !espacioPresionado && !modoLupa) dabDelEvento(e);
      else dibujarOverlayGuias();
      return;
    }
    if (cropRect.activo && !cropDragMode && !espacioPresionado && !modoLupa) {
      const f = fraccionOverlay(e, false);
      overlay.style.cursor = f ? cursorDeZona(detectarZonaRecorte(f.x, f.y)) : "default";
    }
  });
  overlay.addEventListener("mouseleave", () => {
    cursorPincel.visible = false;
    if (estaPintandoMascara()) dibujarOverlayGuias();
  });
  overlay.addEventListener("dblclick", () => { if (cropRect.activo) aplicarRecorteActual(); });

  lienzo.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || espacioPresionado || modoLupa) return;
    if (modoCuentagotas) { cuentagotasEn(e); return; }
    if (!modoSelectorCurva) return;
    const t = leerTonoPixelEnFoto(e);
    if (t === null) return;
    const pts = puntosCanal();
    const i = puntoParaTono(pts, t, (x) => evaluarSpline(pts, x));
    arrastreTono = { i, y0: e.clientY, sal0: pts[i][1] };
    curvaHoverX = pts[i][0];
    refrescarCurva();
  });
  lienzo.addEventListener("mousemove", (e) => {
    if (!modoSelectorCurva || arrastreTono) return;
    const t = leerTonoPixelEnFoto(e);
    curvaHoverX = t;
    if (redrawCurvaFn) redrawCurvaFn();
  });
  lienzo.addEventListener("mouseleave", () => {
    if (arrastreTono || curvaHoverX === null) return;
    curvaHoverX = null;
    if (redrawCurvaFn) redrawCurvaFn();
  });
  window.addEventListener("mousemove", (e) => {
    if (cropDragMode) { moverArrastreCorte(e); return; }
    if (!arrastreTono) return;
    const p = puntosCanal()[arrastreTono.i];
    if (!p) return;
    p[1] = salidaTrasArrastreTono(arrastreTono.sal0, arrastreTono.y0, e.clientY);
    mostrarPuntoCurva(p);
    refrescarCurva();
  });
  window.addEventListener("mouseup", () => {
    trazoPincel = false;
    if (cropDragMode) terminarArrastreCorte();
    if (arrastreTono) { arrastreTono = null; registrarHistorial(); }
  });
}

if (typeof document !== "undefined") instalarHerramientasFoto();
