/* The export dialog on the page: the size fields in px, cm or mm, the proportion lock and the
 * quick sizes, the clean preview with its read-outs, and the two exports (the composed view as
 * a PNG, or the RAW developed again at 16 bits); plus the framing panel's work size and
 * artboard, whose artboard the export composes on. The arithmetic is in js/puro/exportar.js. */

let expLockRatio = true;
// The unit the two size fields hold their numbers in.
let unidadCamposExport = "px";

// The drawn picture's size (the photo's when nothing is drawn).
function tamanoDibujado() {
  if (glCanvas && glCanvas.width > 0 && glCanvas.height > 0) return { w: glCanvas.width, h: glCanvas.height };
  return { w: fotoActual.ancho, h: fotoActual.alto };
}

function mesaDeS() {
  return { personalizada: S.mesaPersonalizada === true, ancho: numFinito(S.mesaAnchoPx, 0), alto: numFinito(S.mesaAltoPx, 0) };
}

// The canvas an ordinary export composes: the artboard's when in use, else the drawn picture.
function lienzoExport() {
  const d = tamanoDibujado();
  return lienzoCompuestoExport(d.w, d.h, mesaDeS());
}

// The size the dialog refers to: fallbacks, the lock's ratio and "Original 1:1".
function referenciaExport() {
  const l = lienzoExport();
  return { w: l.w, h: l.h };
}

function unidadYDpiExport() {
  return { unidad: valorCampo("expUnidad", "px"), dpi: dpiExport(valorCampo("expDpi", "300")) };
}

// The one writer of the size fields: pixels in, the current unit out.
function escribirTamanoExportPx(pw, ph) {
  const { unidad, dpi } = unidadYDpiExport();
  const a = document.getElementById("expAncho"), b = document.getElementById("expAlto");
  if (a) a.value = pxACampoExport(pw, unidad, dpi);
  if (b) b.value = pxACampoExport(ph, unidad, dpi);
  unidadCamposExport = unidad;
}

function dialogoExportAbierto() {
  const m = document.getElementById("modalExportar");
  return !!(m && m.classList.contains("open"));
}

function opcionesExport() {
  return {
    formato: valorCampo("expFormato", "jpg"), espacio: valorCampo("expEspacio", "sRGB"),
    calidad: Math.round(campoPositivo(valorCampo("expCalidad", "95"), 95)),
    de16: !!(document.getElementById("chkExp16Bit") || {}).checked,
    nitidez: valorCampo("expNitidez", "ninguna"), sello: valorCampo("expSelloSvg", "ninguno") || "ninguno",
  };
}

function actualizarCalculoExport() {
  const { unidad, dpi } = unidadYDpiExport();
  const ref = referenciaExport(), f = factorUnidadExport(unidad, dpi);
  const w = campoPositivo(valorCampo("expAncho", ""), ref.w / f), h = campoPositivo(valorCampo("expAlto", ""), ref.h / f);
  const { pw, ph } = tamanoSalidaPx(w, h, unidad, dpi);
  const o = opcionesExport();
  const res = document.getElementById("expResumenPx");
  if (res) res.textContent = pw + " × " + ph + " px";
  const q = document.getElementById("valExpCalidad");
  if (q) q.textContent = o.calidad + "%";
  const aviso = document.getElementById("expAviso");
  if (aviso) aviso.textContent = excedeLimitesExport(pw, ph, o.formato) ? textoTamanoExcesivo(pw, ph, o.formato) : "";
  if (dialogoExportAbierto()) renderizarPreviewExportacion(pw, ph);
  return { pw, ph };
}

// A change of unit carries both numbers over, so the size stays what it was.
function cambiarUnidadExport() {
  const { unidad, dpi } = unidadYDpiExport();
  for (const id of ["expAncho", "expAlto"]) {
    const el = document.getElementById(id);
    if (el) el.value = convertirCampoExport(el.value, unidadCamposExport, unidad, dpi);
  }
  unidadCamposExport = unidad;
  actualizarCalculoExport();
}

function onInputDimensionExport(lado) {
  const editado = document.getElementById(lado === "w" ? "expAncho" : "expAlto");
  const otro = document.getElementById(lado === "w" ? "expAlto" : "expAncho");
  const v = editado ? campoPositivo(editado.value, 0) : 0;
  if (expLockRatio && v > 0 && otro) {
    const ref = referenciaExport();
    otro.value = campoBloqueado(v, lado, razonReferencia(ref.w, ref.h), unidadYDpiExport().unidad);
  }
  actualizarCalculoExport();
}

function toggleLockExport() {
  expLockRatio = !expLockRatio;
  const b = document.getElementById("btnExpLock");
  if (b) {
    b.textContent = expLockRatio ? "🔒" : "🔓";
    b.classList.toggle("active", expLockRatio);
    b.title = expLockRatio ? "Proporción bloqueada (mantener relación de aspecto)" : "Proporción libre";
  }
}

function aplicarPresetExport(clave) {
  const ref = referenciaExport();
  const p = presetExport(clave, ref.w, ref.h);
  if (!p) return;
  const u = document.getElementById("expUnidad"), d = document.getElementById("expDpi");
  if (u) u.value = p.unidad;
  if (d) d.value = String(p.dpi);
  unidadCamposExport = p.unidad;
  const a = document.getElementById("expAncho"), b = document.getElementById("expAlto");
  if (a) a.value = p.ancho;
  if (b) b.value = p.alto;
  actualizarCalculoExport();
}

// ---- clean renders

const FLAGS_VISTA_EXPORT = ["blinkies", "clipBlancos", "clipNegros", "espiral", "antesDespues"];

// Runs `f` with the view drawn clean: no view flags, brush overlay or zone map. Redraws only
// when something was switched off, and puts everything back before returning.
function conVistaLimpia(f) {
  const previos = FLAGS_VISTA_EXPORT.map((k) => flags[k]);
  const cambia = previos.some(Boolean) || numFinito(S.zonas, 0) > 0.5 ||
    (disciplinaActual === "mascara" && !!S.maskMostrar && maskTieneTrazos);
  if (cambia) {
    for (const k of FLAGS_VISTA_EXPORT) flags[k] = false;
    renderLimpio = true;
    renderGPU();
  }
  try {
    return f();
  } finally {
    if (cambia) {
      FLAGS_VISTA_EXPORT.forEach((k, i) => { flags[k] = previos[i]; });
      renderLimpio = false;
      renderGPU();
    }
  }
}

function renderizarPreviewExportacion(pw, ph) {
  const c = document.getElementById("expPreviewCanvas");
  if (!c || !gl || !glCanvas || !glCanvas.width) return;
  const o = opcionesExport();
  const caja = cajaPreviewExport(pw, ph);
  conVistaLimpia(() => {
    c.width = caja.w;
    c.height = caja.h;
    const ctx = c.getContext("2d");
    ctx.filter = o.espacio === "CMYK" ? "saturate(0.88) contrast(0.96)" : "none";
    ctx.drawImage(glCanvas, 0, 0, caja.w, caja.h);
    ctx.filter = "none";
  });
  const { dpi } = unidadYDpiExport();
  const l = lecturasPreviewExport({ pw, ph, dpi, formato: o.formato, espacio: o.espacio, de16: o.de16, calidad: o.calidad, nitidez: o.nitidez });
  const badge = document.getElementById("expPreviewBadge");
  if (badge) badge.textContent = l.insignia;
  const meta = document.getElementById("expPreviewMeta");
  if (meta) meta.textContent = l.lineas.join("\n");
}

// ---- the exports

const TEXTO_16BIT_NO_APLICA = "La exportación 16-bit no aplica recorte, giro fino ni tamaño de trabajo: quitalos o exportá sin 16-bit";
const TEXTO_CUERPO_EXCESIVO = "La imagen supera los 128 MB que admite el canal local: reducí el tamaño de trabajo";
const TEXTO_SIN_WEBGL = "WebGL2 no disponible: no hay foto revelada que exportar";

// What the 16-bit path cannot carry: a crop, a fine turn, or a working picture that is not the
// photo as loaded (a baked crop or a work size).
function exportacion16BitAplicable() {
  const corte = S.corteRaw && typeof S.corteRaw === "object";
  const giroFino = numFinito(S.rotFino, 0) !== 0;
  const otraImagen = !!imagenOriginalBase && imagenOriginalFuente !== imagenOriginalBase;
  return !(corte || giroFino || otraImagen);
}

function exportar16Bit(pw, ph, o) {
  if (!exportacion16BitAplicable()) { toast(TEXTO_16BIT_NO_APLICA); return; }
  cerrarModal("modalExportar");
  toast("Revelando el RAW de 14 a 16 bits en la GPU (compute nativo)…");
  const params = {
    ev: numFinito(S.ev, 0), luces: numFinito(S.luces, 0), sombras: numFinito(S.sombras, 0), blancos: numFinito(S.blancos, 0),
    negros: numFinito(S.negros, 0), contraste: numFinito(S.contraste, 0), temp: numFinito(S.temp, 0), matiz: numFinito(S.matiz, 0),
    sat_oklch: numFinito(S.satOklch, 1), vibrance: numFinito(S.vibrance, 0), bn_activo: S.bnActivo === true,
  };
  return enviarDruvo("exportar_16bit_raw", {
    ruta_raw: fotoActual.ruta, ancho: pw, alto: ph, formato: o.formato, calidad: o.calidad,
    nombre_sugerido: baseNombreExport(fotoActual.nombre) + "_16bit", params,
    geometria: { rot90: cuartosDe(S.rot90), flip_h: !!S.flipH, flip_v: !!S.flipV },
  });
}

// The composed canvas of the clean view, or null (with a toast) when it cannot be made.
function componerLienzoExport() {
  const l = lienzoExport();
  if (excedeLimitesExport(l.w, l.h, "png")) { toast(textoTamanoExcesivo(l.w, l.h, "png")); return null; }
  const c = document.createElement("canvas");
  c.width = l.w;
  c.height = l.h;
  // Kept in memory: it is drawn once and read back whole by the PNG encoder (a GPU-backed
  // canvas reads a 24 MP picture back slower).
  const ctx = c.getContext("2d", { willReadFrequently: true });
  if (l.mesa && S.mesaFondoTipo !== "transparente") {
    ctx.fillStyle = colorSeguro(S.mesaColor, "#080808");
    ctx.fillRect(0, 0, l.w, l.h);
  }
  conVistaLimpia(() => ctx.drawImage(glCanvas, l.dx, l.dy));
  return c;
}

function imagenDeSvg(svg) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
  });
}

function construirSvgSelloExport(eleccion) {
  const ultimo = typeof ultimoSvgCodeFirst === "string" ? ultimoSvgCodeFirst : "";
  if (eleccion === "ultimo_ctrlk" && ultimo) return ultimo;
  return svgSelloExport(lineaSelloExport(eleccion, fotoActual.exif, fotoActual.formato));
}

// Draws the seal at the bottom right; a seal that does not load (or fails to draw) draws nothing.
async function dibujarSelloSvgEnCanvas(c, eleccion) {
  const img = await imagenDeSvg(construirSvgSelloExport(eleccion));
  if (!img) return;
  const k = cajaSelloExport(eleccion, c.width, c.height, img.naturalWidth || img.width, img.naturalHeight || img.height);
  try { c.getContext("2d").drawImage(img, k.x, k.y, k.w, k.h); } catch (e) { /* the export goes on without it */ }
}

async function exportarOrdinario(pw, ph, o) {
  if (!gl || !glCanvas) { toast(TEXTO_SIN_WEBGL); return; }
  const c = componerLienzoExport();
  if (!c) return;
  if (o.sello !== "ninguno") await dibujarSelloSvgEnCanvas(c, o.sello);
  let dataUrl;
  try {
    dataUrl = c.toDataURL("image/png");
  } catch (e) {
    toast("No se pudo componer la imagen: " + (e && e.message ? e.message : String(e)));
    return;
  }
  // The body adds a few hundred bytes of fields to the picture.
  if (dataUrl.length + 4096 > EXPORT_CUERPO_MAXIMO) { toast(TEXTO_CUERPO_EXCESIVO); return; }
  cerrarModal("modalExportar");
  return enviarDruvo("exportar_imagen", {
    data_url: dataUrl, ancho: pw, alto: ph, formato: o.formato, espacio: o.espacio, calidad: o.calidad,
    nombre_sugerido: baseNombreExport(fotoActual.nombre) + "_" + o.espacio,
  });
}

function ejecutarExportacion() {
  const { pw, ph } = actualizarCalculoExport();
  const o = opcionesExport();
  if (excedeLimitesExport(pw, ph, o.formato)) { toast(textoTamanoExcesivo(pw, ph, o.formato)); return; }
  if (o.de16 && fotoActual.esRaw && fotoActual.ruta) return exportar16Bit(pw, ph, o);
  return exportarOrdinario(pw, ph, o);
}

// ---- work size and artboard (framing panel)

// A field of the framing panel in the unit of measure, as pixels (the fallback when it does
// not read as a positive number).
function campoEnPx(id, respaldoPx) {
  const v = campoPositivo(valorCampo(id, ""), NaN);
  return Number.isFinite(v) ? unidadAPx(v) : Math.max(1, Math.round(respaldoPx));
}

function textoTamanoEnUnidad(w, h) {
  return pxAUnidad(w) + " × " + pxAUnidad(h) + " " + (S.unidadMedida || "px");
}

// The drawn picture at a new size; the quarter turns and mirrors are baked into it first, so a
// portrait keeps its shape once rot90 and the flips are zeroed.
function redimensionarFotoTrabajo() {
  const d = tamanoDibujado();
  const w = campoEnPx("inpFotoW", d.w), h = campoEnPx("inpFotoH", d.h);
  if (excedeLimitesExport(w, h, "png")) { toast(textoTamanoExcesivo(w, h, "png")); return; }
  const fuente = imagenOriginalFuente || glCanvas;
  if (!fuente) return;
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  const geo = fuente === glCanvas ? geometriaDe({}, w, h, null) : geometriaDe({ rot90: S.rot90, flipH: S.flipH, flipV: S.flipV }, w, h, null);
  aplicarPasosHorneado(c.getContext("2d"), pasosHorneadoCorte(geo, { x: 0, y: 0, w: 1, h: 1, angle: 0 }, w, h, w, h), fuente);
  imagenOriginalFuente = c;
  fotoActual.ancho = w;
  fotoActual.alto = h;
  S.rot90 = 0;
  S.flipH = false;
  S.flipV = false;
  subirImagenAGPU(c, w, h);
  escribirTamanoExportPx(w, h);
  actualizarCalculoExport();
  renderPanelDerecho();
  toast("Tamaño de foto ajustado: " + textoTamanoEnUnidad(w, h));
}

function fijarMesa(w, h) {
  S.mesaAnchoPx = w;
  S.mesaAltoPx = h;
  S.mesaPersonalizada = true;
  sincronizarOverlay();
  renderPanelDerecho();
}

function aplicarTamanoMesa() {
  const d = tamanoDibujado();
  const w = Math.max(campoEnPx("inpMesaW", numFinito(S.mesaAnchoPx, d.w)), d.w);
  const h = Math.max(campoEnPx("inpMesaH", numFinito(S.mesaAltoPx, d.h)), d.h);
  fijarMesa(w, h);
  toast("Mesa de trabajo: " + textoTamanoEnUnidad(w, h));
}

function agregarMargenFineArt() {
  const d = tamanoDibujado();
  fijarMesa(Math.round(d.w * 1.15), Math.round(d.h * 1.15));
  toast("Margen Fine Art (+15%) aplicado a la mesa");
}
