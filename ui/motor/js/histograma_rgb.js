/* The telemetry panel's RGB histogram (on histCanvas, drawn 10 ms after the panel renders) and
 * the full-screen canvas mode. */

const COLORES_HIST_RGB = ["rgba(235,70,70,0.7)", "rgba(75,210,115,0.7)", "rgba(70,150,245,0.7)"];

function dibujarHistogramaRGB() {
  const cv = document.getElementById("histCanvas");
  if (!cv || !gl || !glCanvas) return;
  if (!glCanvas.width) return;
  const m = leerMuestrasDelRender(96, 64);
  if (!m) return;
  const h = histograma64(m);
  const ctx = cv.getContext("2d"), W = cv.width, H = cv.height;
  ctx.clearRect(0, 0, W, H);
  ctx.globalCompositeOperation = "screen";
  [h.r, h.g, h.b].forEach((bins, i) => rellenarHistograma(ctx, bins, h.max, W, H, 6, COLORES_HIST_RGB[i]));
  ctx.globalCompositeOperation = "source-over";
}

// Only the picture remains: bars and panels collapse; the overlays re-align to the new stage.
function togglePantallaCompleta() {
  const root = document.getElementById("appRoot");
  if (root) root.classList.toggle("fullscreen-canvas");
  setTimeout(() => { if (typeof sincronizarOverlay === "function") sincronizarOverlay(); }, 40);
}
