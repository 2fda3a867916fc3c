/* The scopes' scheduling after each render and the interactive mini histogram: the RGB
 * distribution of the rendered picture, whose five tone zones drag blacks, shadows, exposure,
 * highlights and whites. Only the visible scope is drawn, 60 ms after the last render. */

const RETARDO_SCOPES_MS = 60;
let temporizadorScopes = 0;
const COLORES_MINI_HIST = ["rgba(235,70,70,0.65)", "rgba(75,210,115,0.65)", "rgba(70,150,245,0.65)"];
let histInteract = { zona: null, dragging: false, startX: 0, startVal: 0, moved: false, altPrev: null };

function hayFotoAbierta() { return !!(typeof imagenOriginalFuente !== "undefined" && imagenOriginalFuente); }

function programarMiniHistograma() {
  if (temporizadorScopes) clearTimeout(temporizadorScopes);
  temporizadorScopes = setTimeout(() => {
    temporizadorScopes = 0;
    if (vectState.modo === "vect") dibujarVectorscopioOKLCH();
    else dibujarMiniHistograma();
  }, RETARDO_SCOPES_MS);
}

// One channel's filled shape on a 2-D context.
function rellenarHistograma(ctx, bins, max, W, H, margen, color) {
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.moveTo(0, H);
  for (const [x, y] of puntosHistograma(bins, max, W, H, margen)) ctx.lineTo(x, y);
  ctx.lineTo(W, H);
  ctx.closePath();
  ctx.fill();
}

function dibujarMiniHistograma() {
  const cv = document.getElementById("miniHistCanvas");
  if (!cv || !gl || !glCanvas || !glCanvas.width) return;
  const ctx = cv.getContext("2d"), W = cv.width, H = cv.height;
  if (!hayFotoAbierta()) { ctx.clearRect(0, 0, W, H); return; }
  const h = calcularHistogramaRapido();
  if (!h) return;
  ctx.clearRect(0, 0, W, H);
  const z = histInteract.zona;
  if (z) {
    ctx.fillStyle = histInteract.dragging ? "rgba(212,175,55,0.20)" : "rgba(212,175,55,0.10)";
    ctx.fillRect(z.x0 * W, 0, (z.x1 - z.x0) * W, H);
  }
  ctx.globalCompositeOperation = "screen";
  if (S.bnActivo) rellenarHistograma(ctx, h.g, h.max, W, H, 4, "rgba(220,218,210,0.68)");
  else [h.r, h.g, h.b].forEach((bins, i) => rellenarHistograma(ctx, bins, h.max, W, H, 4, COLORES_MINI_HIST[i]));
  ctx.globalCompositeOperation = "source-over";
  if (z) {
    const texto = z.label + " · " + textoZona(z, S[z.key]);
    ctx.font = "600 10px Inter, system-ui, sans-serif";
    ctx.fillStyle = "rgba(10,10,12,0.72)";
    ctx.fillRect(4, 3, ctx.measureText(texto).width + 10, 15);
    ctx.fillStyle = "#e8c766";
    ctx.fillText(texto, 9, 13.5);
  }
}

// The develop panel's slider of a zone follows the value, when it is shown.
function sincronizarSliderZona(z) {
  const sl = document.getElementById("sl_" + z.key), val = document.getElementById("val_" + z.key);
  if (sl) sl.value = String(S[z.key]);
  if (val) val.textContent = textoZona(z, S[z.key]);
}

function zonaDeEvento(cv, e) {
  const f = clienteAFraccion(cv.getBoundingClientRect(), e.clientX, e.clientY);
  return zonaHistEnX(f ? f.x : 0);
}

function instalarMiniHistograma() {
  const cv = document.getElementById("miniHistCanvas");
  if (!cv) return;
  cv.style.cursor = "ew-resize";
  cv.title = "Arrastrá horizontalmente sobre Negros, Sombras, Exposición o Blancos · Doble clic para resetear zona · Alt para ver quemados";
  const hi = () => histInteract;
  cv.addEventListener("pointermove", (e) => {
    if (!hayFotoAbierta()) return;
    if (hi().dragging) {
      const z = hi().zona, dx = e.clientX - hi().startX;
      if (Math.abs(dx) > 1) hi().moved = true;
      S[z.key] = valorArrastreZona(z, hi().startVal, dx);
      sincronizarSliderZona(z);
      renderGPU();
      dibujarMiniHistograma();
      return;
    }
    const z = zonaDeEvento(cv, e);
    if (z !== hi().zona) { hi().zona = z; dibujarMiniHistograma(); }
  });
  cv.addEventListener("pointerdown", (e) => {
    if (!hayFotoAbierta() || e.button !== 0) return;
    const z = zonaDeEvento(cv, e);
    Object.assign(hi(), { zona: z, dragging: true, startX: e.clientX, startVal: esFinito(S[z.key]) ? S[z.key] : 0, moved: false, altPrev: null });
    if (e.altKey) {
      hi().altPrev = { clipBlancos: flags.clipBlancos, clipNegros: flags.clipNegros };
      Object.assign(flags, alertasDeZona(z.key));
      renderGPU();
    }
    if (cv.setPointerCapture) try { cv.setPointerCapture(e.pointerId); } catch (err) { /* synthetic pointer */ }
    dibujarMiniHistograma();
  });
  const soltar = (e) => {
    if (!hi().dragging) return;
    hi().dragging = false;
    if (hi().altPrev) { Object.assign(flags, hi().altPrev); hi().altPrev = null; renderGPU(); }
    if (cv.releasePointerCapture) try { cv.releasePointerCapture(e.pointerId); } catch (err) { /* not captured */ }
    if (hi().moved) {
      if (disciplinaActual === "exposicion") renderPanelDerecho();
      registrarHistorial("Histograma: " + hi().zona.label);
    }
    dibujarMiniHistograma();
  };
  cv.addEventListener("pointerup", soltar);
  cv.addEventListener("pointercancel", soltar);
  cv.addEventListener("pointerleave", () => {
    if (hi().dragging) return;
    hi().zona = null;
    dibujarMiniHistograma();
  });
  cv.addEventListener("dblclick", (e) => {
    if (!hayFotoAbierta()) return;
    const z = zonaDeEvento(cv, e);
    S[z.key] = 0.0;
    renderGPU();
    if (disciplinaActual === "exposicion") renderPanelDerecho();
    registrarHistorial("Reset " + z.label);
    toast(z.label + " restablecido a 0");
  });
}

if (typeof document !== "undefined") instalarMiniHistograma();
