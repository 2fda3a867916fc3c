/* Showing an opened or dropped photo: the photo record, its EXIF orientation, the preview
 * upload, the metadata line and the recipe or stored history. Each load has a sequence
 * number; every continuation of a load that is no longer the latest drops out. */

// The load whose continuations may still run (a failed preview gives it back to the photo on
// screen), and the count every new load draws its own number from.
let serieCargaFoto = 0;
let cargasIniciadas = 0;
// The photo whose picture is on screen (fotoActual goes back to it when a preview fails) and
// its load's number.
let fotoMostrada = Object.assign({}, fotoActual);
let serieFotoMostrada = 0;
// Photo requests (an Open, a path) draw their load number when they leave, and only the reply
// of the latest load asked for takes the screen. The requests still out (a cancelled dialog hands
// the turn back to the latest of them) and whether the latest one has failed (an older failure
// is then told as well).
const PETICIONES_FOTO = new Set(["abrir_archivo", "cargar_ruta"]);
const pedidosFotoFuera = new Set();
let ultimaCargaPedida = 0;
let ultimoPedidoFallido = false;

function iniciarPedidoFoto() {
  const serie = ++cargasIniciadas;
  pedidosFotoFuera.add(serie);
  ultimaCargaPedida = serie;
  ultimoPedidoFallido = false;
  return serie;
}

// Settles photo request `serie` with its parsed reply (null when none came): whether its photo
// and its message still count.
function asentarPedidoFoto(serie, resp) {
  pedidosFotoFuera.delete(serie);
  const fallo = !resp || resp.ok === false;
  const vigente = serie === ultimaCargaPedida;
  if (vigente && resp && resp.cancelado === true) ultimaCargaPedida = Math.max(0, ...pedidosFotoFuera);
  else if (vigente) ultimoPedidoFallido = fallo;
  return { foto: vigente, msg: vigente || (fallo && ultimoPedidoFallido) };
}

// The RAW frame the photo on screen is still to start (its timer may fire while another load
// is pending, and is then dropped).
let arranqueRawPendiente = false;
const RAW_RETARDO_MS = 60;

function copiaFoto(f) {
  return Object.assign({}, f);
}

// Top-bar button, EXIF strip and shutter pill for the photo record `f` (steps shared by a
// load and by the return to the previous photo when a preview fails).
function mostrarDatosFoto(f) {
  const btn = document.getElementById("btnRaw14");
  if (btn) btn.style.display = f.esRaw ? "inline-flex" : "none";
  reflejarEstadoRaw();
  actualizarExifStrip(f.exif || null);
  mostrarPildoraObturador(f.exif || null);
  sincronizarIndiceCarpeta();
}

function mostrarPildoraObturador(ex) {
  const pill = document.getElementById("shutterPill");
  if (!pill) return;
  const d = cifrasObturador(ex);
  if (!ex || !d.tiene) {
    pill.style.display = "none";
    pill.onclick = null;
    pill.replaceChildren();
    return;
  }
  const b = document.createElement("b");
  b.textContent = d.nTexto;
  pill.replaceChildren("OBTURADOR ", b, " (" + d.pct + "% usado)");
  pill.style.display = "inline-block";
  pill.style.cursor = "pointer";
  pill.title = "Clic para abrir ficha de Vida Útil del Obturador";
  pill.onclick = () => abrirFormObturador();
}

// Entry point for a loaded photo: the `foto` reply value with its request's load number, and
// the drop-ingest script's record alike, which starts a load of its own and so outdates every
// request still out (no reliance on key order; receta_sidecar null means none).
window.__onFotoCargada = function (p, pedida) {
  if (!p || typeof p !== "object") return;
  vaciarGuardadoHistorialPendiente();
  let serie = pedida;
  if (!(serie > 0)) {
    serie = ++cargasIniciadas;
    ultimaCargaPedida = serie;
    ultimoPedidoFallido = false;
    pedidosFotoFuera.clear();
  }
  serieCargaFoto = serie;
  const ex = p.exif && typeof p.exif === "object" ? p.exif : null;
  fotoActual = {
    ruta: String(p.ruta || ""), nombre: String(p.nombre || ""), formato: String(p.formato || ""),
    ancho: Number(p.ancho) || 0, alto: Number(p.alto) || 0, esRaw: !!p.es_raw, exif: ex,
  };
  const rawAntes = raw14Activo, rawCargandoAntes = raw14Cargando;
  raw14Activo = false;
  raw14Cargando = false;
  mostrarDatosFoto(fotoActual);

  const img = new Image();
  img.onload = () => {
    if (serie !== serieCargaFoto) return;
    mostrarFotoCargada(p, img, serie);
  };
  img.onerror = () => {
    if (serie !== serieCargaFoto) return;
    const fallida = fotoActual.nombre || fotoActual.ruta;
    // The photo on screen gets its load back, so what it still awaits (its stored history, its
    // RAW frame) completes; its frame, if shown, was never replaced, and a decode counts as
    // running only while one really is.
    fotoActual = copiaFoto(fotoMostrada);
    serieCargaFoto = serieFotoMostrada;
    raw14Activo = rawAntes;
    raw14Cargando = decodificacionRawEnCurso();
    mostrarDatosFoto(fotoActual);
    cancelarGuardadoHistorial();
    reanudarRestauracionHistorial();
    if (fotoActual.esRaw && !raw14Activo && !raw14Cargando && (rawCargandoAntes || arranqueRawPendiente)) {
      arranqueRawPendiente = false;
      activarRaw14Bit();
    }
    toast("No se pudo mostrar la vista previa de " + fallida);
  };
  img.src = String(p.data_url || "");
};

// Steps that run once the preview picture has loaded.
function mostrarFotoCargada(p, img, serie) {
  imagenOriginalFuente = img;
  imagenOriginalBase = img;
  recalcularPercentilesNorm(img);
  cropRect.activo = false;
  cropRect.angle = 0;

  const ori = orientacionDesdeExif(fotoActual.exif ? Number(fotoActual.exif.orientacion) || 1 : 1);
  S.rot90 = ori.rot90;
  S.flipH = ori.flipH;
  S.flipV = false;
  S.corteRaw = null;
  fotoActual.oriR90 = ori.rot90;
  fotoActual.oriFlipH = ori.flipH;

  // After a downscale for the GPU the picture's size is the uploaded one.
  const subida = subirImagenAGPU(img, img.naturalWidth, img.naturalHeight);
  const nw = subida ? subida.w : img.naturalWidth, nh = subida ? subida.h : img.naturalHeight;
  const cw = S.rot90 & 1 ? nh : nw, ch = S.rot90 & 1 ? nw : nh;
  const hint = document.getElementById("dropHint");
  if (hint) hint.style.display = "none";

  const ex = fotoActual.exif;
  const iso = ex && ex.iso !== null && ex.iso !== undefined ? ex.iso : null;
  const meta = document.getElementById("fotoMetaQuick");
  if (meta) meta.textContent = lineaMetaFoto(fotoActual.nombre, cw, ch, fotoActual.formato, iso, p.tiempo_ms);

  escribirCamposExport(cw, ch);
  actualizarCalculoExport();
  fotoMostrada = copiaFoto(fotoActual);
  serieFotoMostrada = serie;

  const ms = Math.round(Number(p.tiempo_ms) || 0);
  restauracionPendiente = null;
  arranqueRawPendiente = fotoActual.esRaw;
  vaciarVersionesFoto();
  if (p.receta_sidecar && typeof p.receta_sidecar === "object") {
    aplicarRecetaDesdeDruvo(p.receta_sidecar);
    reiniciarPilaHistorial("RAW inicial");
    toast("Foto cargada + receta .qmv aplicada (" + ms + " ms)");
  } else {
    reiniciarPilaHistorial("RAW inicial");
    restaurarHistorialPersistenteFoto(fotoActual.ruta, fotoActual.nombre, p.tiempo_ms);
  }
  if (disciplinaActual === "telemetria" || disciplinaActual === "exposicion") renderPanelDerecho();

  if (fotoActual.esRaw) {
    const ruta = fotoActual.ruta;
    setTimeout(() => {
      if (serie !== serieCargaFoto || fotoActual.ruta !== ruta || !fotoActual.esRaw) return;
      arranqueRawPendiente = false;
      if (raw14Activo || raw14Cargando) return;
      activarRaw14Bit();
    }, RAW_RETARDO_MS);
  }
}
