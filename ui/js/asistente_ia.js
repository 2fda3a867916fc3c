/* The language-model assistant: its provider settings (the key lives in the user's keyring
 * on the native side, never in local storage), the one wrapper every provider request goes
 * through, and the running and applying of an order. */

const AI_CFG_KEY = "quillmere_ai_cfg_v1";
const LIMITE_PROVEEDOR_MS = 90000;
const LIMITE_PRUEBA_MS = 10000;
const TIPOS_CAPA_IA = ["color", "exposicion", "monocromo", "invertir"];

let aiConfig = cargarConfigIA();
// What the native side says: whether provider requests may leave this machine and whether
// the key is kept in the keyring. Read once, before the first provider request.
let ajustesIA = { soloLocal: false, protegida: false };
let ajustesIALeidos = null;

// The stored record over the defaults. An older record that still holds the key gives it to
// the keyring and is written again without it.
function cargarConfigIA() {
  let guardado = null;
  try { guardado = JSON.parse(localStorage.getItem(AI_CFG_KEY) || "null"); } catch (e) { guardado = null; }
  const cfg = fusionarConfigIA(guardado);
  if (guardado && typeof guardado === "object" && Object.prototype.hasOwnProperty.call(guardado, "key")) {
    try { localStorage.setItem(AI_CFG_KEY, JSON.stringify(registroConfigGuardable(cfg))); } catch (e) { /* storage off */ }
    if (cfg.key) guardarClaveNativa(cfg.key);
  }
  return cfg;
}

function guardarClaveNativa(clave) {
  return apiArchivista({ cmd: "ia_guardar_clave", clave }).then((r) => {
    ajustesIA.protegida = !!(r && r.protegida);
    if (r && r.ok && !r.protegida && clave) ponerTexto("aiModelsHint", TXA.hintSinLlavero);
  }, () => {});
}

// Reads the key and the loopback-only switch from the native side once; a migrated key that
// is still on its way wins over what the store answers.
function asegurarAjustesIA() {
  if (!ajustesIALeidos) {
    ajustesIALeidos = apiArchivista({ cmd: "ia_leer_ajustes" }).then((r) => {
      if (!r || r.ok !== true) return;
      ajustesIA = { soloLocal: r.solo_local === true, protegida: r.protegida === true };
      if (!aiConfig.key && typeof r.clave === "string") aiConfig.key = r.clave;
    }, () => {});
  }
  return ajustesIALeidos;
}

function cargarCamposConfigIA() {
  const poner = (id, v) => { const el = document.getElementById(id); if (el) el.value = v; };
  poner("aiProvSel", aiConfig.prov);
  poner("aiUrlInp", aiConfig.url);
  poner("aiModelInp", aiConfig.model);
  poner("aiKeyInp", aiConfig.key);
  asegurarAjustesIA().then(() => {
    poner("aiKeyInp", aiConfig.key);
    if (aiConfig.key && !ajustesIA.protegida) ponerTexto("aiModelsHint", TXA.hintSinLlavero);
  });
}

function guardarConfigIA() {
  aiConfig.prov = valorCampo("aiProvSel") || aiConfig.prov;
  aiConfig.url = (valorCampo("aiUrlInp").trim() || aiConfig.url).replace(/\/+$/, "");
  aiConfig.model = valorCampo("aiModelInp").trim() || aiConfig.model;
  const clave = valorCampo("aiKeyInp").trim();
  try { localStorage.setItem(AI_CFG_KEY, JSON.stringify(registroConfigGuardable(aiConfig))); } catch (e) { /* storage off */ }
  if (clave !== aiConfig.key) {
    aiConfig.key = clave;
    guardarClaveNativa(clave);
  }
  actualizarBadgeIA();
}

function actualizarBadgeIA(estado) {
  let t = estado;
  if (!t) {
    if (aiConfig.prov === "offline") t = TXA.badgeOffline;
    else if (aiConfig.prov === "ollama") t = "Ollama · " + aiConfig.model;
    else t = String(aiConfig.prov).toUpperCase() + " · " + aiConfig.model;
  }
  ponerTexto("cmdAiStatusBadge", t);
}

function onCambiarProveedorIA(p) {
  const fila = Object.prototype.hasOwnProperty.call(PROVEEDORES_IA, p) ? PROVEEDORES_IA[p] : PROVEEDORES_IA.ollama;
  aiConfig.prov = Object.prototype.hasOwnProperty.call(PROVEEDORES_IA, p) ? p : "ollama";
  const poner = (id, v) => { const el = document.getElementById(id); if (el) el.value = v; };
  poner("aiProvSel", aiConfig.prov);
  poner("aiUrlInp", fila.url);
  poner("aiModelInp", fila.model);
  guardarConfigIA();
}

function toggleCmdConfig() {
  const box = document.getElementById("cmdAiConfigBox");
  if (box) box.classList.toggle("open");
}

// Every provider request: loopback only when the native side says so, a time limit, and an
// HTTP error counts as a failure. Resolves to the reply's JSON.
async function fetchProveedor(p, limiteMs) {
  await asegurarAjustesIA();
  if (ajustesIA.soloLocal && !esHostLocal(p.url)) {
    let host = p.url;
    try { host = new URL(p.url).host; } catch (e) { /* shown as given */ }
    throw new Error(TXA.soloLocal(host));
  }
  if (p.claveRetenida) ponerTexto("aiModelsHint", TXA.hintClaveRetenida);
  const control = new AbortController();
  const reloj = setTimeout(() => control.abort(), limiteMs);
  try {
    const r = await fetch(p.url, {
      method: p.metodo, headers: p.cabeceras, body: p.cuerpo ? JSON.stringify(p.cuerpo) : undefined,
      signal: control.signal, credentials: "omit", referrerPolicy: "no-referrer",
    });
    if (!r.ok) throw new Error(TXA.http(r.status));
    return JSON.parse(await r.text());
  } catch (e) {
    if (control.signal.aborted) throw new Error(TXA.sinRespuesta(Math.round(limiteMs / 1000)));
    throw e;
  } finally {
    clearTimeout(reloj);
  }
}

// The provider's answer object for an order; throws on any failure ("Offline" for the offline
// engine).
async function llamarLLM(prompt, limiteMs = LIMITE_PROVEEDOR_MS) {
  const p = construirPeticion("orden", aiConfig, { sistema: sistemaAsistente(S), prompt });
  if (!p) throw new Error("Offline");
  const r = await fetchProveedor(p, limiteMs);
  return JSON.parse(quitarCercas(leerTextoRespuesta(aiConfig.prov, r)));
}

async function detectarModelosOllama() {
  guardarConfigIA();
  const base = aiConfig.url || PROVEEDORES_IA.ollama.url;
  try {
    const r = await fetchProveedor(construirPeticion("modelos", { prov: "ollama", url: base }), LIMITE_PRUEBA_MS);
    const nombres = nombresModelos(r);
    if (nombres.length) {
      document.getElementById("aiModelInp").value = nombres[0];
      guardarConfigIA();
      ponerTexto("aiModelsHint", TXA.hintModelos(nombres.slice(0, 5).join(", ")));
      actualizarBadgeIA(TXA.badgeOllamaOk);
    } else {
      ponerTexto("aiModelsHint", TXA.hintSinModelos);
    }
  } catch (e) {
    ponerTexto("aiModelsHint", TXA.hintSinOllama(base));
    actualizarBadgeIA(TXA.badgeSinConexion);
  }
}

async function probarConexionIA() {
  guardarConfigIA();
  if (aiConfig.prov === "offline") {
    actualizarBadgeIA(TXA.badgeOfflineOk);
    ponerTexto("aiModelsHint", TXA.hintOffline);
    return;
  }
  if (aiConfig.prov === "ollama") { await detectarModelosOllama(); return; }
  try {
    const r = await llamarLLM(TXA.pruebaConexion + JSON.stringify({ resumen: TXA.conexionOk, acciones: [] }), LIMITE_PRUEBA_MS);
    actualizarBadgeIA(TXA.badgeApiOk);
    ponerTexto("aiModelsHint", TXA.hintVerificada(r && typeof r.resumen === "string" && r.resumen ? r.resumen : "OK"));
  } catch (e) {
    actualizarBadgeIA(TXA.badgeError);
    ponerTexto("aiModelsHint", TXA.hintError(e && e.message ? e.message : String(e)));
  }
}

// "svg:", "svg " or "vector " go; "icono " and "sello " route but stay in the text.
function textoParaSvg(low, txt) {
  if (!(cmdSvgMode || /^(svg:|svg |vector |icono |sello )/.test(low))) return null;
  const t = txt.replace(/^svg:/i, "").replace(/^(svg|vector)\s+/i, "").trim();
  return t || "sello quillmere";
}

async function ejecutarOrdenIA(orden) {
  const txt = String(orden || "").trim();
  if (!txt) return;
  const low = txt.toLowerCase();
  const svg = textoParaSvg(low, txt);
  if (svg !== null) { generarSvgCodeFirst(svg); return; }
  if (["etiquet", "tags", "describ"].some((p) => low.includes(p))) { etiquetarFotoConVision(); return; }
  const offline = aiConfig.prov === "offline";
  mostrarEstadoBarra(offline ? TXA.ejecutando : TXA.consultando(aiConfig.model));
  let resp;
  if (offline) {
    resp = interpretarOrdenOffline(txt, S);
  } else {
    try {
      resp = await llamarLLM(txt);
      actualizarBadgeIA(aiConfig.prov === "ollama" ? TXA.badgeOllamaOk : TXA.badgeApiOk);
    } catch (e) {
      toast(TXA.falloProveedor(e && e.message ? e.message : String(e)));
      resp = interpretarOrdenOffline(txt, S);
    }
  }
  aplicarAccionesIA(resp, txt);
}

// A "cmd" action; false when its name is unknown or the user declined.
function ejecutarCmdIA(nombre) {
  if (nombre === "exportar") abrirModal("modalExportar");
  else if (nombre === "reset") {
    if (!confirm(TXA.confirmarReset)) return false;
    resetearRawCompleto(true);
  } else if (nombre === "capas") togglePanelIzquierdo(true);
  else if (nombre === "quillmere") activarDisciplina("quillmere");
  else if (nombre === "undo") deshacerPaso();
  else return false;
  return true;
}

// The undo steps the stack operations recorded while one answer was applied become one.
function fundirPasosDesde(idx, paso) {
  if (historialUndo[idx] === paso && historialIdx > idx) historialIdx = idx;
}

function aplicarAccionesIA(resp, orden) {
  const acciones = accionesDe(resp);
  const defecto = estadoDefecto();
  const idxAntes = historialIdx, pasoAntes = historialUndo[historialIdx];
  let capasCambiaron = false, omitidas = 0, pilaMovida = false;
  for (const a of acciones) {
    if (a.tipo === "set") {
      const v = validarSetIA(a.campo, a.valor, defecto, RANGOS_SLIDERS);
      if (v.ok) S[a.campo] = v.valor;
      else omitidas++;
    } else if (a.tipo === "addLayer") {
      const capa = capaAgregar(TIPOS_CAPA_IA.includes(a.efecto) ? a.efecto : "color");
      if (!capa) { omitidas++; continue; }
      if (!ajustarCapaIA(S, capa, a)) toast("Máximo 16 máscaras combinadas en total");
      togglePanelIzquierdo(true);
      capasCambiaron = true;
    } else if (a.tipo === "invertMask") {
      invertirMascaraActiva();
    } else if (a.tipo === "cmd") {
      if (a.nombre === "undo" || a.nombre === "reset") pilaMovida = true;
      if (!ejecutarCmdIA(a.nombre)) omitidas++;
    } else {
      omitidas++;
    }
  }
  renderGPU();
  renderPanelDerecho();
  if (capasCambiaron) renderPanelIzquierdo();
  if (acciones.length) {
    if (!pilaMovida) fundirPasosDesde(idxAntes, pasoAntes);
    registrarHistorial("IA: " + orden.slice(0, 28));
  }
  const resumen = resp && typeof resp.resumen === "string" && resp.resumen ? resp.resumen : TXA.ordenAplicada;
  mostrarEstadoBarra("✓ " + resumen + (omitidas ? " · " + TXA.omitidas(omitidas) : ""));
}
