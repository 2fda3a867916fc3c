/* The SVG mode of the command bar: small vector drawings from a description, cleaned with
 * DOMPurify over an allow-list, shown as a picture (never as markup of the page), to download
 * or copy. */

let cmdSvgMode = false;
let ultimoSvgCodeFirst = "";
const RETARDO_LIBERAR_URL_MS = 1000;

function toggleModoSvgUniversal() {
  cmdSvgMode = !cmdSvgMode;
  const b = document.getElementById("btnCmdSvgMode");
  if (b) b.classList.toggle("active", cmdSvgMode);
  const inp = document.getElementById("cmdPaletteInput");
  if (inp) {
    inp.placeholder = cmdSvgMode ? TXA.placeholderSvg : TXA.placeholderBarra;
    inp.focus();
  }
}

// After DOMPurify: only elements of the SVG namespace, text only inside text and tspan (the
// sanitiser keeps processing instructions and CDATA sections), references only to ids.
function podarSvg(nodo) {
  for (const hijo of [...nodo.childNodes]) {
    if (hijo.nodeType === Node.ELEMENT_NODE && hijo.namespaceURI === NS_SVG) {
      for (const a of [...hijo.attributes]) if (!valorSvgAdmitido(a.name, a.value)) hijo.removeAttributeNode(a);
      podarSvg(hijo);
    } else if (!(hijo.nodeType === Node.TEXT_NODE && SVG_TEXTO_EN.has(nodo.localName))) {
      nodo.removeChild(hijo);
    }
  }
}

// {xml, grupos, paths} of the first svg element in a text, or null when there is none or it
// is not well-formed.
function sanitizarSvgCodeFirst(texto) {
  const pieza = extraerSvg(texto);
  if (!pieza || typeof DOMPurify === "undefined") return null;
  const doc = new DOMParser().parseFromString(pieza, "image/svg+xml");
  const raiz = doc.documentElement;
  if (doc.getElementsByTagName("parsererror").length || !raiz || raiz.tagName.toLowerCase() !== "svg" || raiz.namespaceURI !== NS_SVG) return null;
  DOMPurify.sanitize(raiz, {
    IN_PLACE: true, ALLOWED_TAGS: SVG_ETIQUETAS_PERMITIDAS, ALLOWED_ATTR: SVG_ATRIBUTOS_PERMITIDOS,
    ALLOW_DATA_ATTR: false, ALLOW_ARIA_ATTR: false,
  });
  for (const a of [...raiz.attributes]) if (!valorSvgAdmitido(a.name, a.value)) raiz.removeAttributeNode(a);
  podarSvg(raiz);
  if (!raiz.hasAttribute("viewBox")) raiz.setAttribute("viewBox", "0 0 256 256");
  raiz.setAttribute("width", "100%");
  raiz.setAttribute("height", "100%");
  let grupos = 0, paths = 0;
  for (const el of raiz.getElementsByTagName("*")) {
    if (el.localName === "g") grupos++;
    else if (SVG_PRIMITIVAS.has(el.localName)) paths++;
  }
  return { xml: new XMLSerializer().serializeToString(raiz), grupos, paths };
}

// The answer text of the SVG request to the configured provider, or "" on any failure.
async function pedirSvgAlProveedor(prompt) {
  const p = construirPeticion("svg", aiConfig, { sistema: SISTEMA_SVG, prompt });
  if (!p) return "";
  try {
    return leerTextoRespuesta(aiConfig.prov, await fetchProveedor(p, LIMITE_PROVEEDOR_MS));
  } catch (e) {
    toast(TXA.falloProveedor(e && e.message ? e.message : String(e)));
    return "";
  }
}

function origenSvg() {
  if (aiConfig.prov === "gemini") return "IA (Gemini)";
  if (aiConfig.prov === "ollama") return "IA (" + (aiConfig.model || "Ollama") + ")";
  return "IA (" + (aiConfig.model || "OpenAI") + ")";
}

async function generarSvgCodeFirst(prompt) {
  const offline = aiConfig.prov === "offline";
  mostrarEstadoBarra(offline ? TXA.svgGenerandoOffline : TXA.svgGenerando(aiConfig.model));
  let dibujo = offline ? null : sanitizarSvgCodeFirst(await pedirSvgAlProveedor(prompt));
  let origen = origenSvg();
  if (!dibujo) {
    dibujo = sanitizarSvgCodeFirst(generarSvgAnaliticoOffline(prompt));
    origen = TXA.svgRespaldo;
  }
  if (!dibujo) { toast(TXA.svgNoValido); return; }
  mostrarSvgCodeFirst(dibujo, origen);
}

function mostrarSvgCodeFirst(dibujo, origen) {
  ultimoSvgCodeFirst = dibujo.xml;
  const img = document.createElement("img");
  img.alt = "";
  img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(dibujo.xml);
  document.getElementById("cmdSvgCanvas").replaceChildren(img);
  ponerTexto("cmdSvgMeta", TXA.svgMeta(origen, dibujo.grupos, dibujo.paths, dibujo.xml.length));
  document.getElementById("cmdSvgPreviewBox").classList.add("visible");
  mostrarEstadoBarra(TXA.svgListo(dibujo.grupos, dibujo.paths));
}

function descargarSvgCodeFirst() {
  if (!ultimoSvgCodeFirst) return;
  const url = URL.createObjectURL(new Blob([ultimoSvgCodeFirst], { type: "image/svg+xml;charset=utf-8" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = "quillmere_vector_" + Date.now() + ".svg";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), RETARDO_LIBERAR_URL_MS);
  toast(TXA.svgDescargado);
}

async function copiarSvgCodeFirst() {
  if (!ultimoSvgCodeFirst) return;
  toast(await copiarTexto(ultimoSvgCodeFirst) ? TXA.svgCopiado : TXA.svgSinPortapapeles);
}

function cerrarPreviewSvgCodeFirst() {
  const box = document.getElementById("cmdSvgPreviewBox");
  if (box) box.classList.remove("visible");
}
