/* The gallery show over the whole window, the link to La Tamborela, and the AI-service block
 * with the description search of the archive panel. */

const corvaneState = { obras: [], idx: 0, timer: null, playing: false, cacheUrls: new Map(), abierta: false, serie: 0, opener: null };
const CORVANE_MAX_VISTAS = 32;
const CORVANE_PASO_MS = 5000;
const CLIMAS_CORVANE = {
  quillmere: "radial-gradient(ellipse at 50% 25%, #2a2118 0%, #090807 75%)",
  clasico: "radial-gradient(ellipse at 50% 25%, #2d2b28 0%, #111112 78%)",
  cobalto: "radial-gradient(ellipse at 50% 25%, #16233b 0%, #060911 78%)",
};
const MARCOS_CORVANE = {
  ebano: { padding: "18px", background: "#f4f1ea", border: "10px solid #141210" },
  oro: { padding: "18px", background: "#f4f1ea", border: "10px solid #a88732" },
  sin: { padding: "0", background: "transparent", border: "none" },
};

function corvaneAbierta() { return corvaneState.abierta; }

// ---- the show

function abrirMuestraCorvaneGallery(opener) {
  const obras = archivistaFiltrar();
  if (!obras.length) { toast(TEXTOS_ARCHIVO.muestraVacia); return; }
  const c = corvaneState;
  c.obras = obras;
  c.idx = 0;
  c.abierta = true;
  c.opener = opener && typeof opener.focus === "function" ? opener : document.activeElement;
  const ov = document.getElementById("corvaneOverlay");
  ov.classList.add("open");
  ov.setAttribute("aria-hidden", "false");
  document.getElementById("btnCorvaneCerrar").focus();
  mostrarObraCorvane(0);
}

function cerrarCorvaneGallery() {
  const c = corvaneState;
  detenerAutoPlayCorvane();
  c.abierta = false;
  const ov = document.getElementById("corvaneOverlay");
  ov.classList.remove("open");
  ov.setAttribute("aria-hidden", "true");
  const volver = c.opener && c.opener.isConnected ? c.opener : null;
  c.opener = null;
  if (volver) volver.focus();
  else if (ov.contains(document.activeElement)) document.activeElement.blur();
}

// Shows item i (wrapping). Every preview reply is cached, but the picture changes only for the
// latest call while the show is open: an earlier item never settles under a later title.
async function mostrarObraCorvane(i) {
  const c = corvaneState;
  const n = c.obras.length;
  if (!n) return;
  c.idx = indiceCircular(i, n);
  const it = c.obras[c.idx];
  const serie = ++c.serie;
  document.getElementById("corvaneCount").textContent = (c.idx + 1) + " / " + n;
  document.getElementById("corvaneTitulo").textContent = tituloObra(it);
  document.getElementById("corvaneMeta").textContent = lineaObra(it);
  const img = document.getElementById("corvaneImg");
  img.style.opacity = "0.25";
  let url = c.cacheUrls.get(it.ruta);
  if (url === undefined) {
    try {
      const r = await apiArchivista({ cmd: "cargar_ruta", ruta: it.ruta });
      const d = r && r.ok === true && r.foto ? r.foto.data_url : null;
      if (typeof d === "string" && d.startsWith("data:image/")) {
        url = d;
        recordarEnCache(c.cacheUrls, it.ruta, url, CORVANE_MAX_VISTAS);
      }
    } catch (e) { url = undefined; }
  }
  if (serie !== c.serie || !c.abierta) return;
  if (url) img.src = url;
  img.style.opacity = "1";
}

function navegarCorvane(delta) { mostrarObraCorvane(corvaneState.idx + delta); }

function detenerAutoPlayCorvane() {
  const c = corvaneState;
  if (c.timer) clearInterval(c.timer);
  c.timer = null;
  c.playing = false;
  const b = document.getElementById("btnCorvanePlay");
  if (b) b.classList.remove("active");
}

function toggleAutoPlayCorvane() {
  const c = corvaneState;
  if (c.playing) { detenerAutoPlayCorvane(); return; }
  c.playing = true;
  document.getElementById("btnCorvanePlay").classList.add("active");
  c.timer = setInterval(() => navegarCorvane(1), CORVANE_PASO_MS);
}

function editarObraActualCorvane() {
  const it = corvaneState.obras[corvaneState.idx];
  cerrarCorvaneGallery();
  if (it) archivistaAbrirRuta(it.ruta);
}

function cambiarClimaCorvane(clima) {
  const fondo = Object.prototype.hasOwnProperty.call(CLIMAS_CORVANE, clima) ? CLIMAS_CORVANE[clima] : CLIMAS_CORVANE.quillmere;
  document.getElementById("corvaneOverlay").style.background = fondo;
}

function cambiarMarcoCorvane(marco) {
  const m = Object.prototype.hasOwnProperty.call(MARCOS_CORVANE, marco) ? MARCOS_CORVANE[marco] : MARCOS_CORVANE.ebano;
  Object.assign(document.getElementById("corvaneFrame").style, m);
}

// While the show is open it owns the keyboard: Escape and the arrows act, and no key-down
// reaches any other handler of the page (the window's capture phase comes first of all).
function teclaCorvane(e) {
  if (!corvaneState.abierta) return;
  e.stopImmediatePropagation();
  if (e.key === "Escape") { e.preventDefault(); cerrarCorvaneGallery(); }
  else if (e.key === "ArrowRight") { e.preventDefault(); navegarCorvane(1); }
  else if (e.key === "ArrowLeft") { e.preventDefault(); navegarCorvane(-1); }
}
window.addEventListener("keydown", teclaCorvane, true);

// ---- La Tamborela

async function verificarTamborelaInstalada() {
  const s = archivistaState;
  let r;
  try { r = await apiArchivista({ cmd: "tamborela_estado" }); } catch (e) { return; }
  s.tamborelaInstalada = !!(r && r.ok === true && r.instalada === true);
  s.tamborelaInfo = s.tamborelaInstalada ? TEXTOS_ARCHIVO.tamborelaSi(String(r.ruta_tamborela)) : TEXTOS_ARCHIVO.tamborelaNo;
  const el = document.getElementById("tamborelaStatusTxt");
  if (el) el.textContent = s.tamborelaInfo;
}

async function transmitirALaTamborela() {
  const items = archivistaFiltrar();
  if (!items.length) { toast(TEXTOS_ARCHIVO.transmisionVacia); return; }
  const sel = document.getElementById("corvaneClimaSel");
  const datos = datosTransmision(items, sel ? sel.value : "quillmere");
  toast(TEXTOS_ARCHIVO.transmitiendo(items.length));
  let r;
  try { r = await apiArchivista(Object.assign({ cmd: "tamborela_transmitir" }, datos)); } catch (e) { return; }
  if (r && r.ok === true && r.transmision && typeof r.transmision === "object") {
    toast(TEXTOS_ARCHIVO.transmitido(r.transmision.cantidad_obras, r.transmision.carpeta_destino));
    return;
  }
  toast(msgDe(r, TEXTOS_ARCHIVO.transmisionFallo));
}

// ---- the AI service

async function oxvelRefrescarEstado(silencioso = false) {
  let r;
  try { r = await apiArchivista({ cmd: "oxvel_estado" }); } catch (e) { return; }
  const o = estadoOxvelDesdeRespuesta(r);
  if (!o) return;
  archivistaState.oxvel = o;
  // Only the archive shows this state: a late refresh never rebuilds another panel under the user.
  archivistaRerender();
  if (!silencioso) toast(o.activo ? TEXTOS_ARCHIVO.oxvelActivo(o.vram_gb) : TEXTOS_ARCHIVO.oxvelApagado);
}

async function oxvelAccion(cmd, defecto, retardoMs) {
  let r;
  try { r = await apiArchivista({ cmd }); } catch (e) { return; }
  toast(msgDe(r, defecto));
  setTimeout(() => oxvelRefrescarEstado(true), retardoMs);
}

function oxvelLanzarTray() { return oxvelAccion("oxvel_lanzar_tray", TEXTOS_ARCHIVO.oxvelIniciando, 2000); }
function oxvelToggleOcupada() { return oxvelAccion("oxvel_toggle_ocupada", TEXTOS_ARCHIVO.oxvelRtx, 400); }

async function oxvelIndexarCarpetaCompleta() {
  let r;
  try { r = await apiArchivista({ cmd: "oxvel_indexar_carpeta", raiz: raizArchivo() }); } catch (e) { return; }
  if (!r || r.cancelado === true) return;
  if (r.ok === true) {
    toast(msgDe(r, TEXTOS_ARCHIVO.oxvelIndexando));
    setTimeout(() => oxvelRefrescarEstado(true), 1500);
    return;
  }
  avisarRechazo(r);
}

async function oxvelBuscarSemantica() {
  const s = archivistaState;
  const q = String(s.oxvelQuery).trim();
  if (!q) { s.oxvelScores = new Map(); archivistaRefrescarLista(); return; }
  if (!s.resumen || !s.resumen.registros.length) { toast(TEXTOS_ARCHIVO.buscarSinCatalogo); return; }
  toast(TEXTOS_ARCHIVO.consultando);
  const gen = archGeneracionRaiz;
  let r;
  try {
    r = await apiArchivista({ cmd: "oxvel_buscar_semantica", consulta: q, raiz: raizArchivo(), candidatos: candidatosBusqueda(s.resumen.registros) });
  } catch (e) { return; }
  if (gen !== archGeneracionRaiz) return;
  if (r && r.ok === true && Array.isArray(r.resultados)) {
    s.oxvelScores = puntuacionesDesdeResultados(r.resultados);
    s.texto = "";
    archivistaRerender();
    toast(TEXTOS_ARCHIVO.ordenados(r.resultados.length, Number(r.nuevos_indexados) || 0));
    return;
  }
  s.oxvelScores = new Map();
  s.texto = q;
  archivistaRerender();
  toast(msgDe(r, TEXTOS_ARCHIVO.buscadorLocal));
}

// The block at the top of the archive panel.
function construirBloqueOxvel(body) {
  const o = archivistaState.oxvel;
  seccion(body, "Servidor IA Oxvel-Zeltra-2C (RTX)");
  body.append(fila(crearNodo("span", { id: "oxvelBadge", clase: "arch-badge-ia", texto: insigniaOxvel(o) }),
    boton("↻", () => oxvelRefrescarEstado(false), { titulo: "Consultar estado /health del servidor Oxvel", clase: "small" })),
  fila(boton("▶ Iniciar Servidor", oxvelLanzarTray, { primario: !o.activo, desactivado: o.activo, titulo: "Abre Oxvel_Studio_Tray.exe en iconos ocultos" }),
    boton(o.ocupada_manual ? "▶ Reanudar RTX" : "⏸ Pausar RTX", oxvelToggleOcupada, { titulo: "Pausa o reanuda el uso de la RTX para Oxvel" })),
  boton("⚡ Indexar carpeta completa en Oxvel", oxvelIndexarCarpetaCompleta, { clase: "ancho",
    titulo: "Indexa todos los RAW y fotos de la carpeta en .qmv_oxvel_idx.json usando el preview embebido" }),
  o.msg ? crearNodo("div", { clase: "nota", id: "oxvelMsg", texto: o.msg }) : "");
}

// The description search under the archive totals.
function construirBuscadorOxvel(body) {
  const s = archivistaState;
  body.append(fila(crearNodo("input", { type: "text", id: "oxvelBusq", clase: "arch-entrada", placeholder: "Concepto Oxvel (ej. luz dorada, retrato)...",
    value: s.oxvelQuery, oninput: (e) => { s.oxvelQuery = e.target.value; },
    onkeydown: (e) => { if (e.key === "Enter") oxvelBuscarSemantica(); } }),
  boton("✦ IA", oxvelBuscarSemantica, { titulo: "Busca por similitud con Oxvel-Zeltra-2C (o en esta PC si está ocupado)" })));
}

verificarTamborelaInstalada();
oxvelRefrescarEstado(true);
