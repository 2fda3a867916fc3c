/* The archive view's arithmetic: search texts, the filter with its score order and stacking,
 * option lists, the map of photos a reorganisation moved, the show's index wrap, the
 * transmission's naming, the AI-service badge and the row and show lines. Pure: no DOM;
 * loads in Node too. Records come from the catalog summary as received; nothing here
 * changes its inputs. */

const ARCHIVO_MAX_FILAS = 80;
const ARCHIVO_MAX_TRANSMISION = 60;
const ARCHIVO_MAX_CANDIDATOS = 80;
const ARCHIVO_FOCO_NITIDO = 60;

// The archive view's and the gallery show's fixed texts.
const TEXTOS_ARCHIVO = Object.freeze({
  indexando: "Ra Zorezovuze está indexando cabeceras EXIF + OKLCH...",
  listo: (n, ms) => "Archivista listo: " + n + " fotos en " + Math.round(Number(ms) || 0) + " ms",
  errorIndexar: "Error en Archivista",
  fichaGuardada: "Ficha guardada en .qmvdb",
  simulacion: (n) => "Simulación: " + n + " archivos por ordenar",
  ordenHecho: (n) => "Orden completado: " + n + " archivos organizados",
  ordenRevertido: (n) => "Reorganización revertida: " + n + " archivos restaurados",
  nadaQueDeshacer: "Nada para deshacer",
  fotoPerdida: (nombre) => "La foto abierta ya no está en su carpeta: " + nombre + ". Volvé a abrirla desde el Archivo.",
  sinSeleccion: "Marcá al menos un RAW o foto con la casilla para revelar",
  revelado: (n) => "Revelado aplicado a " + n + " archivo(s)",
  reveladoFallo: "No se pudo aplicar el revelado",
  listosMasivo: (n) => n + " archivo(s) listos para revelado masivo",
  revelar: (n) => "⚡ Revelar (" + n + ")",
  todos: (n) => "☑ Todos (" + n + ")",
  resultados: (n, ms) => "Resultados (" + n + ") · " + Math.round(Number(ms) || 0) + " ms",
  muestraVacia: "Primero indexá una carpeta en Ra Zorezovuze para abrir la muestra",
  transmisionVacia: "Indexá y filtrá fotos en Ra Zorezovuze antes de transmitir a La Tamborela",
  transmitiendo: (n) => "Transmitiendo " + n + " obras hacia Corvane Gallery de La Tamborela...",
  transmitido: (n, carpeta) => "⚡ " + n + " obras listas en La Tamborela (" + carpeta + ")",
  transmisionFallo: "No se pudo transmitir a La Tamborela",
  tamborelaSi: (ruta) => "🟢 La Tamborela detectada en " + ruta,
  tamborelaNo: "⚪ La Tamborela no detectada (Muestra local disponible)",
  tamborelaVerificando: "Verificando La Tamborela en este PC...",
  oxvelActivo: (vram) => "Oxvel Studio activo (VRAM libre: " + vram + " GB)",
  oxvelApagado: "Oxvel Studio apagado",
  oxvelIniciando: "Iniciando Oxvel_Studio_Tray.exe...",
  oxvelRtx: "Estado RTX actualizado",
  oxvelIndexando: "Indexando carpeta completa en Oxvel...",
  buscarSinCatalogo: "Primero indexá una carpeta en Archivo para buscar",
  consultando: "Consultando Oxvel-Zeltra-2C en RTX...",
  ordenados: (n, nuevos) => "Oxvel ordenó " + n + " coincidencias" + (nuevos ? " (+" + nuevos + " indexadas)" : ""),
  buscadorLocal: "Usando buscador local de esta PC",
});

function textoCampo(v) { return typeof v === "string" ? v : ""; }

// The quick filter's fields of a record, joined by single blanks (before lower-casing).
function camposBusqueda(r) {
  if (!r || typeof r !== "object") return "";
  return textoCampo(r.nombre) + " " + textoCampo(r.cliente) + " " + textoCampo(r.pedido) + " " + textoCampo(r.tema) + " " +
    textoCampo(r.camara) + " " + textoCampo(r.lente) + " " + textoCampo(r.formato);
}

// The lower-case text the quick filter looks into: name, client, order, theme, camera, lens
// and format joined by single blanks.
function textoBusquedaRegistro(r) { return camposBusqueda(r).toLowerCase(); }

// Splits the records' texts apart again after one lower-casing of them all; a NUL is neither a
// letter nor ignorable by case mapping, so no text's lower case depends on its neighbours.
const SEPARADOR_TEXTOS = "\u0000";

// One search text per record, in catalog order (built once per summary): one join, one
// lower-casing and one split for the whole catalog; per record only when a field holds the
// separator itself.
function textosBusqueda(registros) {
  if (!Array.isArray(registros)) return [];
  const crudos = registros.map(camposBusqueda);
  const textos = crudos.join(SEPARADOR_TEXTOS).toLowerCase().split(SEPARADOR_TEXTOS);
  return textos.length === crudos.length ? textos : crudos.map((t) => t.toLowerCase());
}

// A score is a finite number; anything else counts as none.
function puntuacionDe(scores, ruta) {
  if (!scores || typeof scores.get !== "function") return undefined;
  const s = scores.get(ruta);
  return typeof s === "number" && Number.isFinite(s) ? s : undefined;
}

// The person whose `fotos` decide the person filter, or null (no agenda, no such id).
function personaDelFiltro(agenda, id) {
  if (!id || !agenda || !Array.isArray(agenda.personas)) return null;
  return agenda.personas.find((p) => p && p.id === id) || null;
}

// Every condition must hold; the text comes first, as while typing it drops the most.
function pasaFiltros(r, f, q, texto, persona) {
  if (q && !texto.includes(q)) return false;
  if (f.soloRaw && r.es_raw !== true) return false;
  if (f.extRaw && textoCampo(r.formato).toUpperCase() !== f.extRaw) return false;
  if (f.fecha && r.anio_mes !== f.fecha) return false;
  if (f.estado && r.estado !== f.estado) return false;
  if (f.color && r.color_familia !== f.color) return false;
  if (f.soloPiel && r.tiene_piel !== true) return false;
  if (f.soloMejorFoco && !(r.es_mejor_rafaga === true || Number(r.foco_score) >= ARCHIVO_FOCO_NITIDO)) return false;
  if (persona && !(Array.isArray(persona.fotos) && persona.fotos.includes(r.ruta))) return false;
  return true;
}

// Each RAW stands with its derivatives: one group per `stem_normalizado` (the name when that is
// empty), at the place its key first appeared, led by the first RAW of the group. Gives the
// leading records and their counts, side by side, without copying a record.
function apilarRegistros(registros) {
  const indice = new Map(), lideres = [], cuentas = [];
  for (const r of registros) {
    const clave = textoCampo(r.stem_normalizado) || textoCampo(r.nombre);
    const g = indice.get(clave);
    if (g === undefined) { indice.set(clave, lideres.length); lideres.push(r); cuentas.push(1); continue; }
    cuentas[g] += 1;
    if (r.es_raw === true && lideres[g].es_raw !== true) lideres[g] = r;
  }
  return { lideres, cuentas };
}

// The filtered, ordered and stacked groups: {lideres, cuentas}, the records as received.
// filtros: {texto, fecha, estado, color, soloRaw, extRaw, soloPiel, soloMejorFoco, apilar,
// filtroPersonaId}; scores: Map path -> score; textos: the summary's search texts (made here
// when not given).
function gruposArchivo(resumen, filtros, scores, agenda, textos) {
  const registros = resumen && Array.isArray(resumen.registros) ? resumen.registros : [];
  if (!registros.length) return { lideres: [], cuentas: [] };
  const f = filtros || {};
  const t = Array.isArray(textos) && textos.length === registros.length ? textos : textosBusqueda(registros);
  const q = textoCampo(f.texto).trim().toLowerCase();
  const persona = personaDelFiltro(agenda, f.filtroPersonaId);
  let kept = [];
  for (let i = 0; i < registros.length; i++) {
    const r = registros[i];
    if (r && typeof r === "object" && pasaFiltros(r, f, q, t[i], persona)) kept.push(r);
  }
  if (scores && scores.size > 0) {
    const clave = (r) => { const s = puntuacionDe(scores, r.ruta); return s === undefined || s === 0 ? -1 : s; };
    kept = kept.map((r, i) => ({ r, i, k: clave(r) }))
      .sort((a, b) => b.k - a.k || a.i - b.i).map((x) => x.r);
  }
  if (f.apilar !== false && !f.soloRaw) return apilarRegistros(kept);
  return { lideres: kept, cuentas: null };
}

// The listed items of groups [desde, hasta): copies of their records with `_stackCount`.
function itemsDeGrupos(g, desde = 0, hasta = g.lideres.length) {
  const items = [];
  for (let i = desde; i < Math.min(hasta, g.lideres.length); i++) items.push({ ...g.lideres[i], _stackCount: g.cuentas ? g.cuentas[i] : 1 });
  return items;
}

// The filtered, ordered and stacked items (the arguments as gruposArchivo's).
function filtrarArchivo(resumen, filtros, scores, agenda, textos) {
  return itemsDeGrupos(gruposArchivo(resumen, filtros, scores, agenda, textos));
}

const ordenUnidades = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// The options of the date, colour and RAW-format selects: distinct non-empty values, dates
// descending, colours and formats ascending (by code units).
function opcionesArchivo(registros) {
  const fechas = new Set(), colores = new Set(), formatos = new Set();
  for (const r of Array.isArray(registros) ? registros : []) {
    if (!r || typeof r !== "object") continue;
    if (textoCampo(r.anio_mes)) fechas.add(r.anio_mes);
    if (textoCampo(r.color_familia)) colores.add(r.color_familia);
    if (r.es_raw === true && textoCampo(r.formato)) formatos.add(r.formato.toUpperCase());
  }
  return {
    fechas: Array.from(fechas).sort(ordenUnidades).reverse(),
    colores: Array.from(colores).sort(ordenUnidades),
    formatos: Array.from(formatos).sort(ordenUnidades),
  };
}

// After a reorganisation: each path that left the old summary, mapped to the one new path
// with the same `uid` and `tamano_bytes` the old summary lacked, only when that pairing is
// unique both ways (copies of one photo share a uid). Map old path -> new path.
function mapaMovidos(anterior, nuevo) {
  const regs = (x) => (x && Array.isArray(x.registros) ? x.registros.filter((r) => r && typeof r.ruta === "string") : []);
  const viejos = regs(anterior), nuevos = regs(nuevo);
  const rutasViejas = new Set(viejos.map((r) => r.ruta)), rutasNuevas = new Set(nuevos.map((r) => r.ruta));
  const clave = (r) => textoCampo(r.uid) + "\u0000" + String(r.tamano_bytes);
  const agrupar = (lista) => {
    const m = new Map();
    for (const r of lista) m.set(clave(r), (m.get(clave(r)) || []).concat([r.ruta]));
    return m;
  };
  const idos = agrupar(viejos.filter((r) => !rutasNuevas.has(r.ruta)));
  const llegados = agrupar(nuevos.filter((r) => !rutasViejas.has(r.ruta)));
  const mapa = new Map();
  for (const [k, de] of idos) {
    const a = llegados.get(k);
    if (de.length === 1 && a && a.length === 1) mapa.set(de[0], a[0]);
  }
  return mapa;
}

// The show's index for i among n items: -1 is the last, n the first; -1 when there is none.
function indiceCircular(i, n) {
  if (!(n > 0)) return -1;
  return ((Math.trunc(i) % n) + n) % n;
}

// The request of a transmission: the first 60 paths, the show's name (the first theme, else
// the first client, else the default), the author (the first client) and the climate.
function datosTransmision(items, clima) {
  const lista = Array.isArray(items) ? items : [];
  const primero = (k) => { const it = lista.find((x) => textoCampo(x[k]) !== ""); return it ? it[k] : ""; };
  return {
    rutas: lista.slice(0, ARCHIVO_MAX_TRANSMISION).map((x) => x.ruta),
    muestra: primero("tema") || primero("cliente") || "Muestra_Quillmere",
    autor: primero("cliente") || "Autor Quillmere",
    clima: textoCampo(clima) || "quillmere",
  };
}

const OXVEL_INICIAL = Object.freeze({ activo: false, procesando: false, ocupada_manual: false, vram_gb: "?", tray_existe: false, msg: "Sin verificar" });

// The service record from an `oxvel_estado` reply, or null when the reply changes nothing.
function estadoOxvelDesdeRespuesta(r) {
  if (!r || typeof r !== "object" || r.ok !== true) return null;
  const h = r.health && typeof r.health === "object" ? r.health : {};
  const vram = h.vram_libre_gb;
  const texto = (v) => (typeof v === "string" && v !== "" ? v : "");
  return {
    activo: r.activo === true,
    procesando: h.procesando === true,
    ocupada_manual: h.ocupada_manual === true || r.ocupada_manual === true,
    vram_gb: vram === undefined || vram === null ? "?" : String(vram),
    tray_existe: r.tray_existe === true,
    msg: texto(h.motivo) || texto(r.msg),
  };
}

function insigniaOxvel(o) {
  if (!o || !o.activo) return "🔴 Servidor Apagado";
  if (o.ocupada_manual) return "🔴 RTX Pausada (Modo Ocupado)";
  if (o.procesando) return "🟢 Procesando en RTX...";
  return "🟡 En reposo · VRAM " + o.vram_gb + " GB";
}

// The candidates of a description search: the first 80 records in catalog order.
function candidatosBusqueda(registros) {
  return (Array.isArray(registros) ? registros : []).slice(0, ARCHIVO_MAX_CANDIDATOS).map((r) => ({
    ruta: r.ruta,
    texto: ["nombre", "tema", "cliente", "color_familia", "camara", "lente"].map((k) => textoCampo(r[k])).join(" "),
  }));
}

// Path -> score from the search's results (entries without a text path are skipped).
function puntuacionesDesdeResultados(resultados) {
  const m = new Map();
  for (const x of Array.isArray(resultados) ? resultados : []) {
    if (x && typeof x.ruta === "string") m.set(x.ruta, x.score);
  }
  return m;
}

// Stores `valor` under `clave` in an insertion-ordered Map of at most `max` entries, the
// oldest out first.
function recordarEnCache(mapa, clave, valor, max) {
  if (mapa.has(clave)) mapa.delete(clave);
  while (mapa.size >= max) mapa.delete(mapa.keys().next().value);
  mapa.set(clave, valor);
}

// The row's line: format, month, colour and state, then the client and the score.
function lineaRegistro(r, score) {
  let l = ["formato", "anio_mes", "color_familia", "estado"].map((k) => textoCampo(r[k])).join(" · ");
  if (textoCampo(r.cliente)) l += " · " + r.cliente;
  if (typeof score === "number" && Number.isFinite(score)) l += " · ★ " + Math.round(score * 100) + "%";
  return l;
}

function insigniaRegistro(it) {
  const n = Number(it._stackCount) || 1;
  return n > 1 ? n + "×" : it.es_raw === true ? "RAW" : "IMG";
}

// A plan destination as shown: the first occurrence of the root's text taken out, literally.
function destinoSinRaiz(destino, raiz) {
  const d = textoCampo(destino), r = textoCampo(raiz);
  const i = r ? d.indexOf(r) : -1;
  return "→ " + (i < 0 ? d : d.slice(0, i) + d.slice(i + r.length));
}

function tituloObra(it) { return textoCampo(it.tema) || textoCampo(it.nombre); }

function lineaObra(it) {
  let l = textoCampo(it.formato) + " · " + textoCampo(it.camara) + " " + textoCampo(it.lente) + " · " + textoCampo(it.anio_mes);
  if (textoCampo(it.cliente)) l += " · Cliente: " + it.cliente;
  return l;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    TEXTOS_ARCHIVO, ARCHIVO_MAX_FILAS, textoBusquedaRegistro, textosBusqueda, puntuacionDe, gruposArchivo, itemsDeGrupos, filtrarArchivo, opcionesArchivo,
    mapaMovidos, indiceCircular, datosTransmision, OXVEL_INICIAL, estadoOxvelDesdeRespuesta, insigniaOxvel,
    candidatosBusqueda, puntuacionesDesdeResultados, recordarEnCache, lineaRegistro, insigniaRegistro,
    destinoSinRaiz, tituloObra, lineaObra,
  };
}
