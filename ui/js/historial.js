/* The undo stack of develop states and the per-photo edit history on the native side. */

const HISTORIAL_MAX_PASOS = 80;
const HISTORIAL_GUARDADO_MS = 650;
// The one pending save: its timer and the path it belongs to.
let guardadoPendiente = null;

function etiquetaPorDefecto() {
  const t = typeof titulos === "object" && titulos ? titulos[disciplinaActual] : undefined;
  return t || "Ajuste";
}

// A picture's own pixel size (never the RAW frame's, which may be on screen meanwhile).
function tamanoPropioImagen(img) {
  if (!img) return { w: 0, h: 0 };
  return { w: img.naturalWidth || img.width || 0, h: img.naturalHeight || img.height || 0 };
}

// Records the current state as one undo step (nothing when it equals the current step). The
// step keeps the 8-bit picture with that picture's own size, whatever is on screen.
function registrarHistorial(etiqueta) {
  const snap = JSON.stringify(S);
  const actual = historialUndo[historialIdx];
  if (actual && actual.snap === snap && actual.imgRef === imagenOriginalFuente) return;
  historialUndo = historialUndo.slice(0, historialIdx + 1);
  const t = tamanoPropioImagen(imagenOriginalFuente);
  historialUndo.push({
    snap, label: etiqueta || etiquetaPorDefecto(), imgRef: imagenOriginalFuente, imgW: t.w, imgH: t.h,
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

// Makes an 8-bit picture the source at its own size: uploaded, with the export fields and the
// metadata line following it.
function ponerImagenFuente(img) {
  const t = tamanoPropioImagen(img);
  imagenOriginalFuente = img;
  fotoActual.ancho = t.w || fotoActual.ancho;
  fotoActual.alto = t.h || fotoActual.alto;
  subirImagenAGPU(img, fotoActual.ancho, fotoActual.alto);
  escribirCamposExport(fotoActual.ancho, fotoActual.alto);
  const meta = document.getElementById("fotoMetaQuick");
  if (meta) meta.textContent = fotoActual.nombre + " · " + fotoActual.ancho + "×" + fotoActual.alto;
}

// A step restores the develop state and geometry only; it never leaves or enters RAW mode.
// With the RAW frame on screen the frame stays; otherwise a step made over another 8-bit
// picture puts that picture back, with its own size.
function irAPasoHistorial(idx) {
  if (!Number.isInteger(idx) || idx < 0 || idx >= historialUndo.length) return;
  historialIdx = idx;
  const paso = historialUndo[idx];
  S = estadoDesdeSnapshot(paso.snap);
  if (!raw14Activo && paso.imgRef && paso.imgRef !== imagenOriginalFuente) ponerImagenFuente(paso.imgRef);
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
    if (guardadoRetenido > 0) { guardadoEnEspera = true; return; }
    enviarGuardadoHistorial(ruta);
  }, HISTORIAL_GUARDADO_MS);
  guardadoPendiente = { timer, ruta };
}

// While a request that may move the open photo's file is out (a reorganisation), no save
// leaves: the pending one waits, and is armed again on release for the photo's path then.
let guardadoRetenido = 0;
let guardadoEnEspera = false;

function retenerGuardadoHistorial() {
  guardadoRetenido += 1;
  if (guardadoPendiente) {
    cancelarGuardadoHistorial();
    guardadoEnEspera = true;
  }
}

function soltarGuardadoHistorial() {
  guardadoRetenido = Math.max(0, guardadoRetenido - 1);
  if (guardadoRetenido > 0 || !guardadoEnEspera) return;
  guardadoEnEspera = false;
  programarAutoGuardadoHistorial();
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

// The stored-history request not yet applied: a reply that arrives while another photo is
// loading is dropped, and asked again if its photo comes back (a failed preview).
let restauracionPendiente = null;

// Fetches the photo's stored history; a reply for a photo no longer on screen is dropped. The
// restore applies only while no step was recorded since the photo appeared: an early edit is
// never replaced (it stays, undoable, and is what gets saved).
function restaurarHistorialPersistenteFoto(ruta, nombre, tiempoMs) {
  const serie = serieCargaFoto;
  const pendiente = { ruta, nombre, tiempoMs };
  restauracionPendiente = pendiente;
  apiArchivista({ cmd: "historial_cargar", ruta }).catch(() => null).then((r) => {
    if (restauracionPendiente !== pendiente || serie !== serieCargaFoto || fotoActual.ruta !== ruta) return;
    restauracionPendiente = null;
    const guardado = r && r.ok === true && r.encontrado === true && r.estado && typeof r.estado === "object";
    if (historialUndo.length > 1) {
      if (guardado) toast(nombre + " · historial guardado no aplicado: ya hay cambios nuevos");
      return;
    }
    if (guardado) {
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

// Asks again for the stored history of the photo back on screen, when its reply was dropped.
function reanudarRestauracionHistorial() {
  const p = restauracionPendiente;
  if (p && p.ruta === fotoActual.ruta) restaurarHistorialPersistenteFoto(p.ruta, p.nombre, p.tiempoMs);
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
