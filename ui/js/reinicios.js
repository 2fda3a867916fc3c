/* The two resets of the develop state. "Reset RAW" starts the photo over (stored history and
 * recipe sidecar deleted, versions emptied, a new undo stack); R and the panel's Reset restore
 * every setting as one ordinary undo step and touch neither the disk nor the versions. */

// The picture as it was loaded becomes the source again (undoing any crop), at its own size.
function volverAImagenCargada(salirDeRaw) {
  if (!imagenOriginalBase) return;
  if (raw14Activo && !salirDeRaw) {
    // The RAW frame stays on screen; the crop comes off through S.corteRaw.
    imagenOriginalFuente = imagenOriginalBase;
    return;
  }
  if (raw14Activo) {
    raw14Activo = false;
    reflejarEstadoRaw();
  }
  ponerImagenFuente(imagenOriginalBase);
}

function resetearRawCompleto(borrarDisco = true) {
  const ex = fotoActual.exif;
  const ori = orientacionDesdeExif(ex ? Number(ex.orientacion) || 1 : 1);
  S = estadoDefecto();
  S.rot90 = ori.rot90;
  S.flipH = ori.flipH;
  S.flipV = false;
  Object.assign(cropRect, { activo: false, angle: 0, ratioLock: 0, presetLabel: "Libre" });
  limpiarMascara();
  if (borrarDisco) vaciarVersionesFoto();
  sincronizarPointerOverlay();
  volverAImagenCargada(borrarDisco);
  resetearZoomPan();
  refrescarTrasReemplazoDeS();
  if (borrarDisco) {
    // A save still pending would write the old edit back after the erase.
    cancelarGuardadoHistorial();
    reiniciarPilaHistorial("RAW Virgen");
    if (fotoActual.ruta) {
      apiArchivista({ cmd: "historial_borrar", ruta: fotoActual.ruta, borrar_qmv: true }).catch(() => {});
    }
    toast("Reset RAW completo: negativo virgen e historial limpio");
  } else {
    registrarHistorial("Ajustes restablecidos");
    toast("Ajustes restablecidos");
  }
}

function resetearTodo() { resetearRawCompleto(false); }
function resetearDisciplina() { resetearRawCompleto(false); }
