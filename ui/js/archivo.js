/* The archive view: the page-wide archive state, indexing, filters, tagging of the open
 * photo, the reorganisation and what it moves, the selection and batch develop, and the
 * panel branch with its lists. Every text from a record, a reply or the user goes in through
 * textContent or an input's value; every handler is a closure over its own path, name or id. */

const archivistaState = {
  resumen: null, texto: "", fecha: "", estado: "", color: "", soloRaw: false, extRaw: "",
  seleccionRaw: new Set(), estiloLote: "", soloPiel: false, soloMejorFoco: false, apilar: true,
  estrategia: "estudio_pedidos", plan: null, tamborelaInfo: "", tamborelaInstalada: false,
  agenda: null, rostrosActuales: [], filtroPersonaId: "",
  oxvel: Object.assign({}, OXVEL_INICIAL), oxvelQuery: "", oxvelScores: new Map(),
};
// The search texts of the summary's records, in catalog order (made once per summary).
let archTextos = [];
// Counts root changes: a reply to a request sent before the last change is dropped.
let archGeneracionRaiz = 0;
const ARCH_MAX_MINIATURAS = 160;
const ARCH_FILAS_CON_MINIATURA = 24;
const _archThumbsCache = new Map();
let _archThumbReqToken = 0;
const ESTADOS_ARCHIVO = ["Crudo", "EnProceso", "Editado", "Entregado"];
const ESTRATEGIAS_ORDEN = [["estudio_pedidos", "Estudio / Pedidos"], ["cronologica", "Cronológica YYYY/MM/DD"], ["estado_tipo", "RAW / Editados / Cliente"]];

// An element with properties (clase, texto, estilo, on<event>, else a property or attribute)
// and children (nodes, or texts that go in as text nodes).
function crearNodo(tag, props = {}, ...hijos) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (v === undefined || v === null) continue;
    if (k === "clase") el.className = v;
    else if (k === "texto") el.textContent = String(v);
    else if (k === "estilo") el.style.cssText = v;
    else if (k.startsWith("on") && typeof v === "function") el.addEventListener(k.slice(2), v);
    else if (k in el) el[k] = v;
    else el.setAttribute(k, String(v));
  }
  for (const h of hijos) if (h !== null && h !== undefined && h !== false) el.append(h);
  return el;
}

function raizArchivo() { return archivistaState.resumen ? String(archivistaState.resumen.raiz) : ""; }

function msgDe(r, defecto) { return r && typeof r.msg === "string" && r.msg !== "" ? r.msg : defecto; }

// A refusal that carries its own reason is always shown.
function avisarRechazo(r) { if (r && r.ok === false && typeof r.msg === "string" && r.msg !== "") toast(r.msg); }

function archivistaRerender() { if (disciplinaActual === "archivista") renderPanelDerecho(); }

// Stores a summary that answers a request sent at root generation `gen`; false when it is
// stale (the root changed meanwhile) or not a summary. A new root starts with no selection,
// no scores and no person filter.
function archivistaAceptarResumen(resumen, gen) {
  const s = archivistaState;
  if (gen !== archGeneracionRaiz || !resumen || typeof resumen !== "object" || !Array.isArray(resumen.registros)) return false;
  if (!s.resumen || String(resumen.raiz) !== raizArchivo()) {
    archGeneracionRaiz += 1;
    s.seleccionRaw = new Set();
    s.oxvelScores = new Map();
    s.filtroPersonaId = "";
  }
  s.resumen = resumen;
  archTextos = textosBusqueda(resumen.registros);
  return true;
}

// The filtered groups (records as received, no copies), for views that show only a few.
function archivistaGrupos() {
  const s = archivistaState;
  return gruposArchivo(s.resumen, s, s.oxvelScores, s.agenda, archTextos);
}

function archivistaFiltrar() { return itemsDeGrupos(archivistaGrupos()); }

// ---- indexing, tagging, reorganisation

async function archivistaIndexar(reusarRaiz) {
  const s = archivistaState;
  const ruta = reusarRaiz && s.resumen ? raizArchivo() : "";
  const gen = archGeneracionRaiz;
  toast(TEXTOS_ARCHIVO.indexando);
  let r;
  try { r = await apiArchivista({ cmd: "archivista_indexar", ruta }); } catch (e) { return null; }
  if (r && r.ok === true && r.resumen && typeof r.resumen === "object") {
    if (!archivistaAceptarResumen(r.resumen, gen)) return null;
    s.plan = null;
    archivistaRerender();
    toast(TEXTOS_ARCHIVO.listo(r.resumen.total_archivos, r.resumen.tiempo_ms));
    return s.resumen;
  }
  if (!(r && r.cancelado === true)) toast(msgDe(r, TEXTOS_ARCHIVO.errorIndexar));
  return null;
}

async function archivistaGuardarFichaActual() {
  const s = archivistaState;
  if (!s.resumen || !fotoActual.ruta) return;
  const gen = archGeneracionRaiz;
  let r;
  try {
    r = await apiArchivista({ cmd: "archivista_actualizar", raiz: raizArchivo(), rutas: [fotoActual.ruta],
      cliente: valorCampo("archCli"), pedido: valorCampo("archPed"), tema: valorCampo("archTema"), estado: valorCampo("archEst", "Editado") });
  } catch (e) { return; }
  if (r && r.ok === true && r.resumen) {
    if (!archivistaAceptarResumen(r.resumen, gen)) return;
    archivistaRerender();
    toast(TEXTOS_ARCHIVO.fichaGuardada);
    return;
  }
  avisarRechazo(r);
}

function archivarFotoYRevelado() {
  archivistaGuardarFichaActual();
  guardarSidecarActual();
}

async function archivistaSimularOrden() {
  const s = archivistaState;
  if (!s.resumen) return;
  const gen = archGeneracionRaiz;
  let r;
  try { r = await apiArchivista({ cmd: "archivista_simular_orden", raiz: raizArchivo(), estrategia: s.estrategia }); } catch (e) { return; }
  if (gen !== archGeneracionRaiz) return;
  if (r && r.ok === true && r.plan && typeof r.plan === "object") {
    s.plan = r.plan;
    archivistaRerender();
    toast(TEXTOS_ARCHIVO.simulacion(r.plan.movimientos_necesarios));
    return;
  }
  avisarRechazo(r);
}

// After photos moved: the open photo, the photo on screen, the shell's folder list, the
// selection and the scores follow each moved path (the selection drops paths that are gone).
// Gives true when the open photo left the catalog with no trace of where to.
function seguirFotosMovidas(anterior, nuevo) {
  const s = archivistaState;
  const mapa = mapaMovidos(anterior, nuevo);
  const vivas = new Set(nuevo.registros.map((r) => r && r.ruta));
  const antes = new Set(anterior.registros.map((r) => r && r.ruta));
  const mover = (ruta) => (mapa.has(ruta) ? mapa.get(ruta) : ruta);
  s.seleccionRaw = new Set(Array.from(s.seleccionRaw, mover).filter((r) => vivas.has(r)));
  const scores = new Map();
  for (const [ruta, v] of s.oxvelScores) if (vivas.has(mover(ruta))) scores.set(mover(ruta), v);
  s.oxvelScores = scores;
  for (const it of carpetaFotos) if (it && mapa.has(it.ruta)) it.ruta = mapa.get(it.ruta);
  if (mapa.has(fotoMostrada.ruta)) fotoMostrada.ruta = mapa.get(fotoMostrada.ruta);
  if (mapa.has(fotoActual.ruta)) {
    fotoActual.ruta = mapa.get(fotoActual.ruta);
    return false;
  }
  if (fotoActual.ruta && antes.has(fotoActual.ruta) && !vivas.has(fotoActual.ruta)) {
    if (fotoMostrada.ruta === fotoActual.ruta) fotoMostrada.ruta = "";
    fotoActual.ruta = "";
    return true;
  }
  return false;
}

// Execution and undo of a reorganisation. Saves of the edit history wait for the reply (the
// open photo's file may move); a refusal that still moved photos (their re-index failed)
// shows its message, indexes again and follows them all the same.
async function correrReorganizacion(cuerpo, clave, textoHecho, textoFallo) {
  const s = archivistaState;
  if (!s.resumen) return;
  const anterior = s.resumen;
  const gen = archGeneracionRaiz;
  const nombre = fotoActual.nombre;
  retenerGuardadoHistorial();
  try {
    let r;
    try { r = await apiArchivista(cuerpo); } catch (e) { return; }
    let nuevo = null;
    if (r && r.ok === true) {
      if (r.resumen && archivistaAceptarResumen(r.resumen, gen)) nuevo = s.resumen;
    } else if (r && typeof r[clave] === "number") {
      toast(msgDe(r, textoFallo || TEXTOS_ARCHIVO.errorIndexar));
      let ri = null;
      try { ri = await apiArchivista({ cmd: "archivista_indexar", ruta: raizArchivo() }); } catch (e) { ri = null; }
      if (ri && ri.ok === true && ri.resumen && archivistaAceptarResumen(ri.resumen, gen)) nuevo = s.resumen;
    } else {
      if (textoFallo) toast(msgDe(r, textoFallo)); else avisarRechazo(r);
      return;
    }
    if (gen !== archGeneracionRaiz && !nuevo) return;
    const perdida = nuevo ? seguirFotosMovidas(anterior, nuevo) : false;
    s.plan = null;
    archivistaRerender();
    if (r.ok === true) toast(textoHecho(r[clave]));
    if (perdida) toast(TEXTOS_ARCHIVO.fotoPerdida(nombre));
  } finally {
    soltarGuardadoHistorial();
  }
}

function archivistaEjecutarOrden() {
  const s = archivistaState;
  return correrReorganizacion({ cmd: "archivista_ejecutar_orden", raiz: raizArchivo(), estrategia: s.estrategia },
    "movidos", TEXTOS_ARCHIVO.ordenHecho, null);
}

function archivistaDeshacerOrden() {
  return correrReorganizacion({ cmd: "archivista_deshacer_orden", raiz: raizArchivo() },
    "restaurados", TEXTOS_ARCHIVO.ordenRevertido, TEXTOS_ARCHIVO.nadaQueDeshacer);
}

// ---- selection and batch develop

function archivistaToggleSel(ruta) {
  const sel = archivistaState.seleccionRaw;
  if (sel.has(ruta)) sel.delete(ruta); else sel.add(ruta);
  archivistaRefrescarLista();
}

function archivistaSelTodosRaw() {
  for (const it of archivistaFiltrar()) archivistaState.seleccionRaw.add(it.ruta);
  archivistaRefrescarLista();
  toast(TEXTOS_ARCHIVO.listosMasivo(archivistaState.seleccionRaw.size));
}

function archivistaLimpiarSel() {
  archivistaState.seleccionRaw = new Set();
  archivistaRefrescarLista();
}

// Develops the given paths (a row's one path) or the selection, with the chosen style or the
// current develop state packed as a recipe.
async function archivistaAplicarRevelado(rutasOpcionales) {
  const s = archivistaState;
  const rutas = Array.isArray(rutasOpcionales) && rutasOpcionales.length ? rutasOpcionales.slice() : Array.from(s.seleccionRaw);
  if (!rutas.length) { toast(TEXTOS_ARCHIVO.sinSeleccion); return; }
  const cuerpo = { cmd: "aplicar_revelado_rutas", rutas, intensidad: 1.0 };
  if (s.estiloLote) cuerpo.estilo = s.estiloLote;
  else cuerpo.receta = empaquetarRecetaDruvo();
  let r;
  try { r = await apiArchivista(cuerpo); } catch (e) { return; }
  if (r && r.ok === true) {
    toast(msgDe(r, TEXTOS_ARCHIVO.revelado(r.aplicados)));
    archivistaIndexar(true);
    return;
  }
  toast(msgDe(r, TEXTOS_ARCHIVO.reveladoFallo));
}

// ---- lists

function abrirDesdeArchivo(ruta) { return () => archivistaAbrirRuta(ruta); }

function filaCompleta(it, i, s) {
  const sel = s.seleccionRaw.has(it.ruta);
  const chk = crearNodo("input", { type: "checkbox", checked: sel, title: "Seleccionar para revelado masivo o individual",
    onclick: (e) => { e.stopPropagation(); archivistaToggleSel(it.ruta); } });
  const cached = _archThumbsCache.get(it.ruta);
  const img = crearNodo("img", { id: "archThumb_" + i, clase: "arch-mini-img", alt: "" });
  const ph = crearNodo("span", { id: "archThumbPh_" + i, clase: "arch-mini-ph", texto: it.es_raw === true ? "RAW" : "IMG" });
  if (cached) { img.src = cached; ph.style.display = "none"; } else img.style.display = "none";
  const abrir = abrirDesdeArchivo(it.ruta);
  const score = puntuacionDe(s.oxvelScores, it.ruta);
  return crearNodo("div", { clase: "arch-fila" + (it.ruta === fotoActual.ruta ? " actual" : "") + (sel ? " sel" : "") },
    chk,
    crearNodo("div", { clase: "arch-mini", onclick: abrir }, img, ph),
    crearNodo("div", { clase: "arch-texto", onclick: abrir },
      crearNodo("div", { clase: "card-name", texto: it.nombre }),
      crearNodo("div", { clase: "card-line", texto: lineaRegistro(it, score) })),
    crearNodo("button", { clase: "btn small", texto: "⚡", title: "Aplicar revelado/estilo individual a este archivo",
      onclick: () => archivistaAplicarRevelado([it.ruta]) }),
    crearNodo("span", { clase: "arch-insignia", texto: insigniaRegistro(it), onclick: abrir }));
}

// What a full list's rows show, by list element: each row's record (the object itself), count,
// selection mark and score, and the open photo.
const _archFilasMostradas = new WeakMap();

function claveFilas(grupos, n, s) {
  const clave = [fotoActual.ruta];
  for (let i = 0; i < n; i++) {
    const r = grupos.lideres[i];
    clave.push(r, grupos.cuentas ? grupos.cuentas[i] : 1, s.seleccionRaw.has(r.ruta), puntuacionDe(s.oxvelScores, r.ruta));
  }
  return clave;
}

const mismasClaves = (a, b) => !!a && a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

function archivistaRefrescarLista() { redibujarLista(false); }

// The full list; with conservarIguales (a filter keystroke) rows that would come out the same
// stay as they are, their thumbnails still loading.
function redibujarLista(conservarIguales) {
  const s = archivistaState;
  const btn = document.getElementById("btnAplicarSelRaw");
  if (btn) btn.textContent = TEXTOS_ARCHIVO.revelar(s.seleccionRaw.size);
  const lista = document.getElementById("archListaResultados");
  if (!s.resumen || !lista) return;
  const grupos = archivistaGrupos();
  const n = grupos.lideres.length;
  const cuenta = document.getElementById("archCountLabel");
  if (cuenta) cuenta.textContent = TEXTOS_ARCHIVO.resultados(n, s.resumen.tiempo_ms);
  const todos = document.getElementById("btnSelTodosRaw");
  if (todos) todos.textContent = TEXTOS_ARCHIVO.todos(n);
  const clave = claveFilas(grupos, Math.min(n, ARCHIVO_MAX_FILAS), s);
  if (conservarIguales && mismasClaves(_archFilasMostradas.get(lista), clave)) return;
  _archFilasMostradas.set(lista, clave);
  const primeros = itemsDeGrupos(grupos, 0, ARCHIVO_MAX_FILAS);
  lista.replaceChildren(...primeros.map((it, i) => filaCompleta(it, i, s)));
  archivistaCargarMiniaturasLazily(primeros.slice(0, ARCH_FILAS_CON_MINIATURA));
}

async function archivistaCargarMiniaturasLazily(items) {
  const token = ++_archThumbReqToken;
  for (let i = 0; i < items.length; i++) {
    if (token !== _archThumbReqToken) return;
    const ruta = items[i].ruta;
    if (_archThumbsCache.has(ruta)) continue;
    let r = null;
    try { r = await apiArchivista({ cmd: "archivista_miniatura", ruta }); } catch (e) { continue; }
    if (token !== _archThumbReqToken) return;
    if (!r || r.ok !== true || typeof r.data_url !== "string" || !r.data_url.startsWith("data:image/")) continue;
    recordarEnCache(_archThumbsCache, ruta, r.data_url, ARCH_MAX_MINIATURAS);
    const img = document.getElementById("archThumb_" + i), ph = document.getElementById("archThumbPh_" + i);
    if (img) { img.src = r.data_url; img.style.display = ""; }
    if (ph) ph.style.display = "none";
  }
}

function tarjetaSimple(it, s) {
  const foco = Number(it.foco_score) || 0;
  const mejor = it.es_mejor_rafaga === true;
  return crearNodo("div", { clase: "card arch-tarjeta" + (it.ruta === fotoActual.ruta ? " actual" : ""), onclick: abrirDesdeArchivo(it.ruta) },
    crearNodo("div", { clase: "arch-tarjeta-cab" },
      crearNodo("span", { clase: "card-name", texto: it.nombre }),
      crearNodo("span", { clase: "arch-insignia", texto: insigniaRegistro(it) })),
    crearNodo("div", { clase: "card-line", texto: lineaRegistro(it, undefined) }),
    foco !== 0 ? crearNodo("div", { clase: "arch-foco" + (mejor ? " mejor" : ""), title: "Puntuación FIQA de nitidez/foco",
      texto: (mejor ? "★ " : "") + "Foco " + foco }) : null);
}

// ---- the panel branch

function seccion(body, texto) { body.append(crearNodo("div", { clase: "section-label", texto })); }
function fila(...hijos) { return crearNodo("div", { clase: "btn-row" }, ...hijos); }
function boton(texto, accion, o = {}) {
  return crearNodo("button", { clase: ["btn", o.primario ? "primary" : "", o.activo ? "active" : "", o.clase || ""].filter(Boolean).join(" "),
    texto, title: o.titulo, id: o.id, disabled: !!o.desactivado, onclick: accion });
}
function casilla(texto, marcada, alCambiar, o = {}) {
  return crearNodo("label", { clase: "chk", title: o.titulo },
    crearNodo("input", { type: "checkbox", checked: !!marcada, onchange: (e) => alCambiar(e.target.checked) }), " " + texto);
}
// opciones: [[value, label], ...]
function selector(opciones, actual, alCambiar, o = {}) {
  const sel = crearNodo("select", { id: o.id, title: o.titulo, onchange: (e) => alCambiar(e.target.value) },
    ...opciones.map(([v, t]) => crearNodo("option", { value: v, texto: t })));
  sel.value = actual;
  return sel;
}
function filtroYRehacer(clave) { return (v) => { archivistaState[clave] = v; renderPanelDerecho(); }; }

function construirPanelArchivista(body) {
  const s = archivistaState;
  construirBloqueOxvel(body);

  seccion(body, "Guardar solo Estilo de Revelado");
  body.append(crearNodo("div", { clase: "nota", texto: "Guardá únicamente tus ajustes actuales (luz, color, monocromía) como estilo reutilizable, sin archivar la foto." }),
    crearNodo("input", { type: "text", id: "archSoloEstiloNombre", placeholder: "Nombre del estilo (ej. Quill Urbano)", clase: "arch-entrada" }),
    fila(boton("Guardar estilo", () => guardarSoloEstiloDesdeArchivo(), { titulo: "Guarda solo la receta de revelado como estilo .qmvstyle" })));

  seccion(body, "Carpeta de Archivo & Buscador RAW");
  body.append(crearNodo("div", { clase: "nota", texto: "Elegí una carpeta para buscar RAWs, aplicar revelado individual o masivo y guardar fichas." }),
    fila(boton(s.resumen ? "Cambiar carpeta..." : "📁 Elegir carpeta...", () => archivistaIndexar(false), { primario: !s.resumen }),
      boton("↻ Actualizar", () => archivistaIndexar(true), { desactivado: !s.resumen })));
  if (!s.resumen) return;

  const rs = s.resumen;
  const ops = opcionesArchivo(rs.registros);
  const total = (t, v) => crearNodo("span", { clase: "arch-total" }, t + " ", crearNodo("b", { texto: String(v === undefined ? 0 : v) }));
  body.append(crearNodo("div", { clase: "arch-totales" }, total("Total:", rs.total_archivos), total("RAW:", rs.total_raw),
    total(".qmv:", rs.total_con_qmv), total("Entreg.:", rs.total_entregados), total("Grupos:", rs.grupos_genealogicos),
    total("Dup.:", rs.posibles_duplicados)));

  seccion(body, "Buscador RAW & Semántico Oxvel");
  construirBuscadorOxvel(body);
  body.append(crearNodo("input", { type: "text", id: "archBusq", clase: "arch-entrada", placeholder: "Filtro rápido: nombre, .NEF, cliente, lente...",
    value: s.texto, oninput: (e) => { s.texto = e.target.value; redibujarLista(true); } }),
  fila(casilla("🎞 Solo RAW", s.soloRaw, filtroYRehacer("soloRaw")),
    selector([["", "Formato RAW (Todos)"], ...ops.formatos.map((f) => [f, f])], s.extRaw, filtroYRehacer("extRaw"))));

  const grupos = archivistaGrupos();
  const n = grupos.lideres.length;
  seccion(body, "Revelado Masivo o Individual (.qmv)");
  body.append(fila(boton(TEXTOS_ARCHIVO.todos(n), archivistaSelTodosRaw, { id: "btnSelTodosRaw" }), boton("Limpiar sel.", archivistaLimpiarSel)),
    selector([["", "Usar Receta Actual del Cuarto Oscuro"], ...estilosGuardados.filter((e) => e && typeof e.nombre === "string").map((e) => [e.nombre, "Estilo: " + e.nombre])],
      s.estiloLote, (v) => { s.estiloLote = v; }, { id: "archEstiloLote" }),
    fila(boton(TEXTOS_ARCHIVO.revelar(s.seleccionRaw.size), () => archivistaAplicarRevelado(), { primario: true, id: "btnAplicarSelRaw" }),
      boton("↺ Deshacer Lote", () => enviarDruvo("deshacer_lote"))));

  body.append(fila(selector([["", "Todas las fechas"], ...ops.fechas.map((f) => [f, f])], s.fecha, filtroYRehacer("fecha")),
    selector([["", "Todos los estados"], ...ESTADOS_ARCHIVO.map((e) => [e, e])], s.estado, filtroYRehacer("estado")),
    selector([["", "Color OKLCH (Todos)"], ...ops.colores.map((c) => [c, c])], s.color, filtroYRehacer("color"))),
  casilla("Solo Retrato/Piel", s.soloPiel, filtroYRehacer("soloPiel")),
  casilla("Apilar RAW + Editados", s.apilar, filtroYRehacer("apilar")),
  casilla("★ Mejor foco (Ráfagas)", s.soloMejorFoco, filtroYRehacer("soloMejorFoco"), { titulo: "Destaca las tomas con mejor foco FIQA dentro de cada ráfaga" }));

  if (fotoActual.ruta) construirFichaActual(body, s);
  construirAgenda(body, s);

  seccion(body, "Muestra & La Tamborela");
  body.append(fila(boton("🏛 Muestra en Pantalla", (e) => abrirMuestraCorvaneGallery(e.currentTarget), { id: "btnAbrirMuestra" }),
    boton("⚡ Enviar a La Tamborela", transmitirALaTamborela)),
  crearNodo("div", { id: "tamborelaStatusTxt", clase: "nota", texto: s.tamborelaInfo || TEXTOS_ARCHIVO.tamborelaVerificando }));

  construirOrden(body, s);

  body.append(crearNodo("div", { id: "archCountLabel", clase: "arch-cuenta", texto: TEXTOS_ARCHIVO.resultados(n, rs.tiempo_ms) }),
    crearNodo("div", { id: "archListaResultados", clase: "arch-lista" }, ...itemsDeGrupos(grupos, 0, ARCHIVO_MAX_FILAS).map((it) => tarjetaSimple(it, s))));
}

function construirFichaActual(body, s) {
  const reg = registroFotoActual();
  const campo = (id, ph, k) => crearNodo("input", { type: "text", id, placeholder: ph, clase: "arch-entrada", value: reg && typeof reg[k] === "string" ? reg[k] : "" });
  seccion(body, "Archivar Foto Actual");
  body.append(campo("archCli", "Cliente", "cliente"), campo("archPed", "Pedido #", "pedido"), campo("archTema", "Tema / Sesión", "tema"),
    selector(ESTADOS_ARCHIVO.map((e) => [e, e]), reg && ESTADOS_ARCHIVO.includes(reg.estado) ? reg.estado : "Editado", () => {}, { id: "archEst" }),
    fila(boton("💾 Archivar foto + revelado", archivarFotoYRevelado, { primario: true }),
      boton("✦ Auto-Etiquetar (IA)", () => etiquetarFotoConVision()),
      boton("👁 Detectar Ojos / Personas", () => detectarRostrosYOjos()),
      boton("Ocultar marcas", () => limpiarOverlayVision())));
  const rostros = Array.isArray(s.rostrosActuales) ? s.rostrosActuales : [];
  if (!rostros.length) return;
  body.append(crearNodo("div", { clase: "sub-label", texto: "Rostros / Personas detectadas (" + rostros.length + ")" }));
  rostros.forEach((r, i) => {
    const persona = r && typeof r.persona_nombre === "string" && r.persona_nombre ? r.persona_nombre : null;
    const foco = r && Number.isFinite(Number(r.foco_ocular)) ? " · 👁 Foco " + Math.round(Number(r.foco_ocular)) : "";
    body.append(fila(crearNodo("span", { clase: persona ? "arch-persona" : "", texto: persona || "Persona #" + (i + 1) }), foco,
      boton("🔍 Ojo", () => zoomAlOjo(i), { clase: "small" }),
      boton(persona ? "Vincular" : "Agendar +", () => agendarPersonaDesdeRostro(i), { clase: "small" })));
  });
}

function construirAgenda(body, s) {
  const personas = s.agenda && Array.isArray(s.agenda.personas) ? s.agenda.personas.filter((p) => p && typeof p === "object") : [];
  seccion(body, "Agenda de Personas (" + personas.length + ")");
  if (!personas.length) {
    body.append(crearNodo("div", { clase: "nota", texto: "Todavía no agendaste personas. Detectá rostros en una foto y tocá \"Agendar +\"." }));
    return;
  }
  body.append(fila(...personas.map((p) => {
    const id = p.id;
    const n = Array.isArray(p.fotos) ? p.fotos.length : 0;
    return boton(String(p.nombre === undefined ? "" : p.nombre) + " (" + n + ")", () => {
      s.filtroPersonaId = s.filtroPersonaId === id ? "" : id;
      renderPanelDerecho();
    }, { activo: s.filtroPersonaId !== "" && s.filtroPersonaId === id, titulo: [p.apodo, p.contacto].filter((t) => typeof t === "string" && t).join(" · ") });
  })));
}

function construirOrden(body, s) {
  seccion(body, "Ordenar Carpeta Automáticamente");
  body.append(fila(selector(ESTRATEGIAS_ORDEN, s.estrategia, (v) => { s.estrategia = v; }, { id: "archEstrategia" }),
    boton("Simular (Dry-Run)", archivistaSimularOrden)));
  const p = s.plan;
  if (!p) return;
  const vista = Array.isArray(p.vista_previa) ? p.vista_previa : [];
  body.append(crearNodo("div", { clase: "arch-plan" },
    crearNodo("div", { texto: "Mover: " + p.movimientos_necesarios + " · Duplicados: " + p.duplicados_detectados + " · Huérfanos: " + p.editados_huerfanos }),
    crearNodo("div", { clase: "arch-plan-lista" }, ...vista.map((m) => crearNodo("div", { texto: destinoSinRaiz(m && m.destino, raizArchivo()) }))),
    fila(boton("Confirmar y Ordenar", archivistaEjecutarOrden, { primario: true }), boton("↺ Deshacer Orden", archivistaDeshacerOrden))));
}
