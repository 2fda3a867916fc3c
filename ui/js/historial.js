/* The undo stack of develop states and the per-photo edit history on the native side. */

const HISTORIAL_MAX_PASOS = 80;
const HISTORIAL_GUARDADO_MS = 650;
// The one pending save: its timer and the path it belongs to.
let guardadoPendiente = null;

function etiquetaPorDefecto() {
  const t = typeof titulos === "object" && titulos ? titulos[disciplinaActual] : undefined;
  return t || "Ajuste";
}

// Records the current state as one undo step (nothing when it equals the current step).
function registrarHistorial(etiqueta) {
  const snap = JSON.stringify(S);
  const actual = historialUndo[historialIdx];
  if (actual && actual.snap === snap && actual.imgRef === imagenOriginalFuente &&
      actual.imgW === fotoActual.ancho && actual.imgH === fotoActual.alto) return;
  historialUndo = historialUndo.slice(0, historialIdx + 1);
  historialUndo.push({
    snap, label: etiqueta || etiquetaPorDefecto(),
    imgRef: imagenOriginalFuente, imgW: fotoActual.ancho, imgH: fotoActual.alto,
  });
  if (historialUndo.length > HISTORIAL_MAX_PASOS) historialUndo.shift();
  historialIdx = historialUndo.length - 1;
  programarAutoGuardadoHistorial();
}

// Starts a new stack whose only step is the current state.
function reiniciarPilaHistorial(etiqueta) {
  historialUndo = [{ snap: JSON.stringify(S), label: etiqueta }];
  historialIdx = 0;
}

function deshacerPaso() {
  if (historialIdx <= 0) { toast("Nada más para deshacer"); return; }
  irAPasoHistorial(historialIdx - 1);
}

function rehacerPaso() {
  if (historialIdx >= historialUndo.length - 1) { toast("Nada más para rehacer"); return; }
  irAPasoHistorial(historialIdx + 1);
}

function irAPasoHistorial(idx) {
  if (!Number.isInteger(idx) || idx < 0 || idx >= historialUndo.length) return;
  historialIdx = idx;
  const paso = historialUndo[idx];
  S = estadoDesdeSnapshot(paso.snap);
  if (paso.imgRef && (paso.imgRef !== imagenOriginalFuente || paso.imgW !== fotoActual.ancho ||
                      paso.imgH !== fotoActual.alto)) {
    const img = paso.imgRef;
    imagenOriginalFuente = img;
    fotoActual.ancho = paso.imgW || img.naturalWidth || img.width || fotoActual.ancho;
    fotoActual.alto = paso.imgH || img.naturalHeight || img.height || fotoActual.alto;
    subirImagenAGPU(img, fotoActual.ancho, fotoActual.alto);
    const ea = document.getElementById("expAncho"), eh = document.getElementById("expAlto");
    if (ea) ea.value = String(fotoActual.ancho);
    if (eh) eh.value = String(fotoActual.alto);
    const meta = document.getElementById("fotoMetaQuick");
    if (meta) meta.textContent = fotoActual.nombre + " · " + fotoActual.ancho + "×" + fotoActual.alto;
  }
  refrescarTrasReemplazoDeS();
  programarAutoGuardadoHistorial();
  toast("Paso " + idx + ": " + (paso.label || "Ajuste"));
}

function enviarGuardadoHistorial(ruta) {
  apiArchivista({ cmd: "historial_guardar", ruta, estado: S, versiones: versionesFoto || [] })
    .catch(() => {});
}

// (Re)arms the save of the photo on screen 650 ms after the last step.
function programarAutoGuardadoHistorial() {
  cancelarGuardadoHistorial();
  const ruta = fotoActual.ruta;
  if (!ruta) return;
  const timer = setTimeout(() => {
    guardadoPendiente = null;
    if (fotoActual.ruta !== ruta) return;
    enviarGuardadoHistorial(ruta);
  }, HISTORIAL_GUARDADO_MS);
  guardadoPendiente = { timer, ruta };
}

function cancelarGuardadoHistorial() {
  if (guardadoPendiente) clearTimeout(guardadoPendiente.timer);
  guardadoPendiente = null;
}

// Sends a pending save now, for its own photo (before another photo replaces the state).
function vaciarGuardadoHistorialPendiente() {
  const g = guardadoPendiente;
  if (!g) return;
  cancelarGuardadoHistorial();
  if (fotoActual.ruta === g.ruta) enviarGuardadoHistorial(g.ruta);
}

// Fetches the photo's stored history; a reply for a photo no longer on screen is dropped.
function restaurarHistorialPersistenteFoto(ruta, nombre, tiempoMs) {
  const serie = serieCargaFoto;
  apiArchivista({ cmd: "historial_cargar", ruta }).catch(() => null).then((r) => {
    if (serie !== serieCargaFoto || fotoActual.ruta !== ruta) return;
    if (r && r.ok === true && r.encontrado === true && r.estado && typeof r.estado === "object") {
      S = fusionarEstadoGuardado(r.estado);
      versionesFoto = Array.isArray(r.versiones) ? r.versiones : [];
      actualizarSelectorVersiones();
      refrescarTrasReemplazoDeS();
      reiniciarPilaHistorial("Historial restaurado");
      toast(nombre + " · cambios previos restaurados del historial");
    } else {
      reiniciarPilaHistorial("RAW inicial");
      toast(nombre + " lista en GPU (" + Math.round(Number(tiempoMs) || 0) + " ms)");
    }
  });
}

// Erases the stored history of the photo on screen; its current edit stays.
function borrarHistorialFotoActual() {
  cancelarGuardadoHistorial();
  reiniciarPilaHistorial("Base actual");
  if (fotoActual.ruta) {
    apiArchivista({ cmd: "historial_borrar", ruta: fotoActual.ruta, borrar_qmv: false }).catch(() => {});
  }
  if (disciplinaActual === "accesos") renderPanelDerecho();
  toast("Historial de pasos borrado (edición actual conservada)");
}
