/* The vision and people panel's behaviour: a small proxy of the rendered preview, faces and
 * eyes found by the native side drawn over the picture, the zoom onto a face's eyes, saving a
 * face under a name in the people agenda, and automatic tags of the open photo. */

const REDIBUJO_VISION_MS = 30;
const LADO_MIN_LIENZO_VISION = 20;
const CALIDAD_PROXY_VISION = 0.82;

// {b64, mime} of a JPEG proxy of the preview canvas (the browser may give another type), or null.
function capturarProxyVision(limite = 512) {
  const c = document.getElementById("glCanvas");
  if (!c || !c.width || !c.height) return null;
  const t = tamanoProxyVision(c.width, c.height, limite);
  const p = document.createElement("canvas");
  p.width = t.w;
  p.height = t.h;
  p.getContext("2d").drawImage(c, 0, 0, t.w, t.h);
  const partes = partesDataUrl(p.toDataURL("image/jpeg", CALIDAD_PROXY_VISION));
  return partes && partes.b64 ? partes : null;
}

async function detectarRostrosYOjos() {
  if (!fotoActual.ruta) { toast(TXA.sinFoto); return; }
  const proxy = capturarProxyVision(640);
  if (!proxy) { toast(TXA.sinFotograma); return; }
  let r;
  try {
    r = await apiArchivista({ cmd: "vision_analizar_foto", data_url: proxy.b64, ruta: fotoActual.ruta, raiz: raizArchivo() });
  } catch (e) {
    r = null;
  }
  if (!r || r.ok !== true) { toast(msgDe(r, TXA.errorDeteccion)); return; }
  archivistaState.rostrosActuales = Array.isArray(r.rostros) ? r.rostros : [];
  if (r.agenda) archivistaState.agenda = r.agenda;
  renderOverlayVision();
  archivistaRerender();
  const n = archivistaState.rostrosActuales.length;
  toast(n ? TXA.rostrosDetectados(n) : TXA.sinRostros);
}

function elementoSvg(tipo, attrs) {
  const el = document.createElementNS(NS_SVG, tipo);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

function marcasSvgRostro(m, i) {
  const piezas = [elementoSvg("rect", { x: m.caja.x, y: m.caja.y, width: m.caja.w, height: m.caja.h, rx: 4, fill: "none",
    stroke: "#c9ab52", "stroke-width": 1.5, "stroke-dasharray": "4 3" })];
  for (const o of m.ojos) {
    piezas.push(elementoSvg("circle", { cx: o.x, cy: o.y, r: 5, fill: "none", stroke: "#52c47c", "stroke-width": 1.6 }));
    piezas.push(elementoSvg("line", { x1: o.x - 7, y1: o.y, x2: o.x + 7, y2: o.y, stroke: "#52c47c", "stroke-width": 1.1 }));
    piezas.push(elementoSvg("line", { x1: o.x, y1: o.y - 7, x2: o.x, y2: o.y + 7, stroke: "#52c47c", "stroke-width": 1.1 }));
  }
  const g = elementoSvg("g", { class: "vision-etiqueta" });
  g.style.pointerEvents = "auto";
  g.style.cursor = "pointer";
  g.addEventListener("click", () => agendarPersonaDesdeRostro(i));
  const e = m.etiqueta;
  g.append(elementoSvg("rect", { x: e.x, y: e.y, width: e.w, height: e.h, rx: 4, fill: "rgba(16,16,20,0.88)", stroke: "#c9ab52", "stroke-width": 1 }));
  const t = elementoSvg("text", { x: e.tx, y: e.ty, fill: "#f0ece2", "font-size": 10, "font-family": "Segoe UI, sans-serif" });
  t.textContent = e.texto;
  g.append(t);
  piezas.push(g);
  return piezas;
}

// The overlay lies inside the artboard box, which carries the view's zoom: marks are placed
// in the box's own layout units (offsets), not in on-screen pixels.
function renderOverlayVision() {
  const svg = document.getElementById("visionOverlaySvg");
  const c = document.getElementById("glCanvas");
  if (!svg || !c) return;
  const rostros = archivistaState.rostrosActuales || [];
  const cw = c.offsetWidth, ch = c.offsetHeight;
  if (!rostros.length || cw < LADO_MIN_LIENZO_VISION || ch < LADO_MIN_LIENZO_VISION) { svg.replaceChildren(); return; }
  const caja = { ox: c.offsetLeft, oy: c.offsetTop, cw, ch };
  svg.replaceChildren(...rostros.flatMap((r, i) => marcasSvgRostro(marcasRostro(r, i, caja), i)));
}

function limpiarOverlayVision() {
  archivistaState.rostrosActuales = [];
  const svg = document.getElementById("visionOverlaySvg");
  if (svg) svg.replaceChildren();
  archivistaRerender();
}

function zoomAlOjo(i) {
  const r = (archivistaState.rostrosActuales || [])[i];
  if (!r) return;
  const c = document.getElementById("glCanvas");
  const v = vistaAlOjo(r, c ? c.offsetWidth : 0, c ? c.offsetHeight : 0);
  if (!v) return;
  zoomNivel = v.zoom;
  panX = v.panX;
  panY = v.panY;
  aplicarTransformacionVista();
  setTimeout(renderOverlayVision, REDIBUJO_VISION_MS);
  toast(TXA.zoomOjo(r.foco_ocular));
}

// The id the agenda gave the person saved under `nombre` (the newest such entry).
function idPersonaEnAgenda(agenda, nombre) {
  const personas = agenda && Array.isArray(agenda.personas) ? agenda.personas : [];
  const p = personas.filter((x) => x && x.nombre === nombre).pop();
  return p ? p.id : undefined;
}

async function agendarPersonaDesdeRostro(i) {
  const r = (archivistaState.rostrosActuales || [])[i];
  if (!r) return;
  const respuesta = prompt(TXA.preguntaNombre, r.persona_nombre || "");
  const nombre = respuesta === null ? "" : respuesta.trim();
  if (!nombre) return;
  let res;
  try {
    res = await apiArchivista({ cmd: "agenda_guardar_persona", raiz: raizArchivo(), nombre, apodo: "", contacto: "",
      ruta: fotoActual.ruta, embedding: Array.isArray(r.embedding) ? r.embedding : [] });
  } catch (e) {
    res = null;
  }
  if (!res || res.ok !== true || !res.agenda) {
    if (res && res.ok === false && res.msg) toast(res.msg);
    return;
  }
  archivistaState.agenda = res.agenda;
  r.persona_nombre = nombre;
  const id = idPersonaEnAgenda(res.agenda, nombre);
  if (id !== undefined) r.persona_id = id;
  renderOverlayVision();
  archivistaRerender();
  toast(TXA.personaAgendada(nombre));
}

const ORIGEN_VISION = { ollama: "Ollama Vision", gemini: "Gemini Vision", openai: "Vision API", openai_local: "Vision API" };

// {tags, origen, causa} from the configured vision model; tags "" when it gave none.
async function tagsDelProveedor(proxy) {
  const p = construirPeticion("vision", aiConfig, { pregunta: PREGUNTA_VISION, imagen: proxy.b64, mime: proxy.mime });
  if (!p) return { tags: "", origen: "EXIF+OKLCH", causa: "" };
  let r;
  try { r = await fetchProveedor(p, LIMITE_PROVEEDOR_MS); } catch (e) { return { tags: "", origen: "EXIF+OKLCH", causa: e.message || String(e) }; }
  const origen = ORIGEN_VISION[aiConfig.prov];
  try { return { tags: tagsDesdeRespuestaVision(leerTextoRespuesta(aiConfig.prov, r)), origen, causa: "" }; }
  catch (e) { return { tags: "", origen, causa: e.message || String(e) }; }
}

function registroFotoActual() {
  const r = archivistaState && archivistaState.resumen;
  return r && Array.isArray(r.registros) ? r.registros.find((x) => x && x.ruta === fotoActual.ruta) || null : null;
}

async function etiquetarFotoConVision() {
  if (!fotoActual.ruta) { toast(TXA.sinFotoEtiquetar); return; }
  mostrarEstadoBarra(TXA.analizando);
  const proxy = capturarProxyVision(512);
  let res = { tags: "", origen: "EXIF+OKLCH", causa: "" };
  if (proxy && aiConfig.prov !== "offline") res = await tagsDelProveedor(proxy);
  const registro = registroFotoActual();
  const ex = fotoActual.exif;
  const tags = res.tags || tagsLocalesVision(S.bnActivo === true, registro, ex && ex.iso ? ex.iso : null);
  const tema = document.getElementById("archTema");
  if (tema) tema.value = tags;
  const raiz = raizArchivo();
  const gen = archGeneracionRaiz;
  if (raiz) {
    const campo = (k, id, d) => (registro && typeof registro[k] === "string" && registro[k] ? registro[k] : valorCampo(id) || d);
    try {
      const r = await apiArchivista({ cmd: "archivista_actualizar", raiz, rutas: [fotoActual.ruta], cliente: campo("cliente", "archCli", ""),
        pedido: campo("pedido", "archPed", ""), estado: campo("estado", "archEst", "Editado"), tema: tags });
      // Through the archive's own acceptance: the search texts follow the new tags, and a
      // reply for a root no longer shown is dropped.
      if (r && r.ok === true && r.resumen) { if (archivistaAceptarResumen(r.resumen, gen)) archivistaRerender(); }
      else if (r && r.ok === false && r.msg) toast(r.msg);
    } catch (e) { /* the summary stays as it was */ }
  }
  mostrarEstadoBarra(TXA.etiquetasStrip(res.origen, tags));
  toast(TXA.etiquetado(res.origen, tags) + (res.causa && !res.tags ? " (" + res.causa + ")" : ""));
}
