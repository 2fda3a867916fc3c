/* The crop tool: the frame over the picture (ratio presets, handles, its own turn and the
 * straightening handle above it) and the bake that makes exactly the framed area the new
 * picture, through the shared stage geometry; the accumulated crop goes into S.corteRaw so
 * that RAW mode crops the float frame the same way. */

let cropDragMode = "";
let cropDragIni = null;

// The stage's pixel size (1024 x 682 before it has one).
function tamanoEscenario() {
  const W = glCanvas && glCanvas.width ? glCanvas.width : 1024, H = glCanvas && glCanvas.height ? glCanvas.height : 682;
  return { W, H };
}

function ajustarMallaDentroDeFoto() {
  const { W, H } = tamanoEscenario();
  Object.assign(cropRect, ajustarMarco(cropRect, W, H));
}

function trasCambioDelMarco() {
  sincronizarPointerOverlay();
  renderGPU();
  renderPanelDerecho();
}

function toggleRecorte() {
  cropRect.activo = !cropRect.activo;
  if (cropRect.activo) {
    cropRect.angle = 0;
    ajustarMallaDentroDeFoto();
  }
  trasCambioDelMarco();
}

function fijarProporcionCrop(ratio, label = "Libre") {
  const { W, H } = tamanoEscenario();
  Object.assign(cropRect, { activo: true, angle: 0, ratioLock: ratio, presetLabel: label }, marcoDePreset(ratio, W, H));
  ajustarMallaDentroDeFoto();
  trasCambioDelMarco();
}

function invertirOrientacionCrop() {
  if (!cropRect.activo) { fijarProporcionCrop(9 / 16, "Story 9:16"); return; }
  const { W, H } = tamanoEscenario();
  const r = cropRect.ratioLock > 0 ? 1 / cropRect.ratioLock : (cropRect.h * H) / Math.max(1e-9, cropRect.w * W);
  fijarProporcionCrop(r, cropRect.presetLabel);
}

// Screen-pixel tolerances: stage pixels per displayed overlay pixel.
function escalaOverlay() {
  const w = overlayCanvas ? overlayCanvas.getBoundingClientRect().width : 0;
  return w > 10 ? tamanoEscenario().W / w : 1;
}

function detectarZonaRecorte(mx, my) {
  const { W, H } = tamanoEscenario();
  return zonaDelMarco(cropRect, mx, my, W, H, escalaOverlay());
}

function fraccionOverlay(e, limitada) {
  const f = clienteAFraccion(overlayCanvas.getBoundingClientRect(), e.clientX, e.clientY);
  if (!f || !limitada) return f;
  return { x: Math.min(1, Math.max(0, f.x)), y: Math.min(1, Math.max(0, f.y)) };
}

// The pointer's angle about the frame's centre at the press (pixels, y down).
function anguloPuntero(f, ini) {
  const { W, H } = tamanoEscenario();
  return Math.atan2(f.y * H - (ini.marco.y + ini.marco.h / 2) * H, f.x * W - (ini.marco.x + ini.marco.w / 2) * W);
}

function empezarArrastreCorte(e) {
  const f = fraccionOverlay(e, false);
  if (!f) return;
  const zona = detectarZonaRecorte(f.x, f.y);
  if (!zona) return;
  cropDragMode = zona;
  cropDragIni = { mx: f.x, my: f.y, marco: Object.assign({}, cropRect), rotFino: Number(S.rotFino) || 0, angle: cropRect.angle || 0 };
  cropDragIni.punteroAng = anguloPuntero(f, cropDragIni);
  if (zona.startsWith("rotate")) dibujarOverlayGuias();
}

function moverArrastreCorte(e) {
  const f = fraccionOverlay(e, true), ini = cropDragIni;
  if (!f) return;
  const { W, H } = tamanoEscenario();
  if (cropDragMode === "rotate_crop" || cropDragMode === "rotate_photo") {
    const d = anguloPuntero(f, ini) - ini.punteroAng;
    overlayCanvas.style.cursor = "grabbing";
    if (cropDragMode === "rotate_crop") {
      Object.assign(cropRect, ajustarMarco(Object.assign({}, ini.marco, { angle: anguloMarcoTrasGiro(ini.angle, d) }), W, H));
      dibujarOverlayGuias();
    } else {
      S.rotFino = enderezadoTrasGiro(ini.rotFino, d);
      const sl = document.getElementById("sl_rotFino"), val = document.getElementById("val_rotFino");
      if (sl) sl.value = String(S.rotFino);
      if (val) val.textContent = S.rotFino.toFixed(1) + "°";
      renderGPU();
    }
    return;
  }
  const lock = cropRect.ratioLock > 0 ? cropRect.ratioLock
    : (e.altKey || e.shiftKey ? (ini.marco.w * W) / Math.max(1e-9, ini.marco.h * H) : 0);
  Object.assign(cropRect, arrastrarMarco(cropDragMode, ini.marco, f.x - ini.mx, f.y - ini.my, W, H, lock));
  dibujarOverlayGuias();
}

function terminarArrastreCorte() {
  const giro = cropDragMode.startsWith("rotate");
  cropDragMode = "";
  cropDragIni = null;
  if (giro) registrarHistorial();
  dibujarOverlayGuias();
}

/* Bakes the framed area into a new picture. The source is the picture the stage shows; in RAW
 * mode a source that is already a baked crop carries its geometry, so it is drawn as it is. */
function aplicarRecorteActual() {
  if (!cropRect.activo) return;
  const fuente = imagenOriginalFuente;
  if (!fuente) return;
  const { W, H } = tamanoEscenario();
  const out = tamanoRecorte(cropRect, W, H);
  const yaRecortada = !!S.corteRaw && fuente !== imagenOriginalBase;
  const geo = geometriaDe(raw14Activo && yaRecortada ? {} : S, 1, 1, null);
  const lienzo = document.createElement("canvas");
  lienzo.width = out.w;
  lienzo.height = out.h;
  const ctx = lienzo.getContext("2d");
  ctx.imageSmoothingQuality = "high";
  aplicarPasosHorneado(ctx, pasosHorneadoCorte(geo, cropRect, W, H, out.w, out.h), fuente);

  const paso = historialUndo[historialIdx];
  if (paso && !paso.imgRef) {
    paso.imgRef = fuente;
    paso.imgW = raw14Activo ? (fuente.naturalWidth || fuente.width) : fotoActual.ancho;
    paso.imgH = raw14Activo ? (fuente.naturalHeight || fuente.height) : fotoActual.alto;
  }
  S.corteRaw = componerCorteRaw(S.corteRaw, cropRect, { rot90: S.rot90, rotFino: S.rotFino, flipH: S.flipH, flipV: S.flipV }, W, H);
  cropRect.activo = false;
  cropRect.angle = 0;
  sincronizarPointerOverlay();
  Object.assign(S, { rot90: 0, rotFino: 0, flipH: false, flipV: false, mesaPersonalizada: false });

  fotoActual.ancho = out.w;
  fotoActual.alto = out.h;
  imagenOriginalFuente = lienzo;
  escribirCamposExport(out.w, out.h);
  const meta = document.getElementById("fotoMetaQuick");
  if (meta) meta.textContent = `${fotoActual.nombre} · ${out.w}×${out.h} (Recortada)`;
  resetearZoomPan();
  subirImagenAGPU(lienzo, out.w, out.h);
  renderPanelDerecho();
  registrarHistorial("Recorte aplicado");
  toast(`Recorte exacto aplicado: ${out.w} × ${out.h} px (Ctrl+Z deshace)`);
}
