/* The language-model providers the assistant, the SVG mode and the photo tagging talk to:
 * their defaults, the exact request of each route for each provider, the reading of their
 * replies and the rules for where a key may go. Pure: no DOM, no fetch; loads in Node too. */

const PROVEEDORES_IA = {
  ollama: { etiqueta: "Ollama / Llama Local (127.0.0.1:11434)", url: "http://127.0.0.1:11434", model: "llama3.1" },
  openai_local: { etiqueta: "LM Studio / Local OpenAI (127.0.0.1:1234)", url: "http://127.0.0.1:1234", model: "local-model" },
  openai: { etiqueta: "OpenAI / Groq / OpenRouter API", url: "https://api.openai.com", model: "gpt-4o-mini" },
  gemini: { etiqueta: "Google Gemini API", url: "https://generativelanguage.googleapis.com", model: "gemini-2.5-flash" },
  offline: { etiqueta: "Solo Motor Instantáneo Offline (0 ms)", url: "", model: "local-rules" },
};
const AI_CFG_DEFECTO = { prov: "ollama", url: "http://127.0.0.1:11434", model: "llama3.1", key: "" };

// Default model of each route when the settings have none.
const MODELOS_DEFECTO_RUTA = {
  orden: { ollama: "llama3.1", openai: "gpt-4o-mini", gemini: "gemini-2.5-flash" },
  svg: { ollama: "qwen2.5", openai: "gpt-4o-mini", gemini: "gemini-2.5-flash" },
  vision: { ollama: "llama3.2-vision", openai: "gpt-4o-mini", gemini: "gemini-2.5-flash" },
};

const SISTEMA_SVG = 'Eres un motor Qwen-SVG Code-First. Responde ÚNICAMENTE con un documento ' +
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">...</svg> válido, sin markdown ni texto extra. ' +
  'Usa grupos lógicos <g id="...">, <path>, <linearGradient> y geometría limpia. Prohibido usar <script> o eventos on*.';
const PREGUNTA_VISION = 'Analiza esta fotografía y responde SOLO con JSON válido sin markdown: ' +
  '{"escena":"frase corta en español","tags":["tag1","tag2","tag3","tag4","tag5"],"iluminacion":"suave|dura|contraluz"}';
const EJEMPLO_RESPUESTA_IA = JSON.stringify({
  resumen: "texto corto",
  acciones: [
    { tipo: "set", campo: "ev|luces|sombras|blancos|negros|contraste|temp|matiz|satOklch|vibrance|claridad|textura|dehaze|grano|vineteo|bnActivo|bnVirado|bnViradoInt|qmLabMix", valor: 0.5 },
    { tipo: "addLayer", efecto: "color|exposicion|monocromo|invertir", color: "#1034a6", blend: 3, opacidad: 0.7, ev: 0.4, contraste: 0.1,
      mascara: "radial|gradiente|luces|sombras|pincel|global", feather: 0.5, rot: 0 },
    { tipo: "invertMask" },
    { tipo: "cmd", nombre: "exportar|reset|capas|quillmere|undo" },
  ],
});

// The assistant's system prompt for the develop state `S`.
function sistemaAsistente(S) {
  const capas = Array.isArray(S.capas) ? S.capas.length : 0;
  return [
    "Eres el copiloto técnico de Quillmere Studio (editor RAW/fotográfico GPU).",
    `Estado actual: ev=${S.ev}, luces=${S.luces}, sombras=${S.sombras}, contraste=${S.contraste}, temp=${S.temp}, ` +
      `matiz=${S.matiz}, satOklch=${S.satOklch}, bnActivo=${S.bnActivo}, capas=${capas}.`,
    "Responde ÚNICAMENTE con JSON válido sin markdown:",
    EJEMPLO_RESPUESTA_IA,
  ].join("\n");
}

// 127.0.0.0/8, localhost and [::1], read the way the browser reads the address.
function esHostLocal(url) {
  let u;
  try { u = new URL(url); } catch (e) { return false; }
  const h = u.hostname.toLowerCase();
  if (h === "localhost" || h === "[::1]") return true;
  const m = h.match(/^127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/);
  return !!m && m.slice(1).every((x) => Number(x) <= 255);
}

// A key goes only over https or to this machine.
function claveAdmitida(url) {
  try { return new URL(url).protocol === "https:" || esHostLocal(url); } catch (e) { return false; }
}

const familiaProveedor = (prov) => (prov === "openai_local" ? "openai" : prov);
const sinBarraFinal = (url) => String(url || "").replace(/\/+$/, "");

// The request of one route ("orden", "svg", "vision", "modelos") to the provider of `cfg`
// ({prov, url, model, key}). datos: {sistema, prompt} for orden and svg, {pregunta, imagen,
// mime} for vision. Returns {url, metodo, cabeceras, cuerpo, claveRetenida}, or null for a
// provider that makes no requests. claveRetenida: a key was set but the address may not get it.
function construirPeticion(ruta, cfg, datos = {}) {
  const fam = familiaProveedor(cfg.prov);
  if (!["ollama", "openai", "gemini"].includes(fam)) return null;
  const base = sinBarraFinal(cfg.url);
  const key = String(cfg.key || "");
  if (ruta === "modelos") return { url: base + "/api/tags", metodo: "GET", cabeceras: {}, cuerpo: null, claveRetenida: false };
  const model = String(cfg.model || "") || MODELOS_DEFECTO_RUTA[ruta][fam];
  const cabeceras = { "Content-Type": "application/json" };
  let url, cuerpo;
  if (fam === "ollama") {
    url = base + "/api/chat";
    cuerpo = ruta === "vision"
      ? { model, stream: false, format: "json", messages: [{ role: "user", content: datos.pregunta, images: [datos.imagen] }] }
      : Object.assign({ model, stream: false }, ruta === "orden" ? { format: "json" } : {},
        { messages: [{ role: "system", content: datos.sistema }, { role: "user", content: datos.prompt }] });
  } else if (fam === "openai") {
    url = base + "/v1/chat/completions";
    if (ruta === "vision") {
      cuerpo = { model, messages: [{ role: "user", content: [{ type: "text", text: datos.pregunta },
        { type: "image_url", image_url: { url: `data:${datos.mime || "image/jpeg"};base64,` + datos.imagen } }] }] };
    } else {
      cuerpo = Object.assign({ model }, ruta === "orden" ? { temperature: 0.2 } : {},
        { messages: [{ role: "system", content: datos.sistema }, { role: "user", content: datos.prompt }] });
    }
  } else {
    url = base + "/v1beta/models/" + encodeURIComponent(model) + ":generateContent";
    const partes = ruta === "vision"
      ? [{ text: datos.pregunta }, { inline_data: { mime_type: datos.mime || "image/jpeg", data: datos.imagen } }]
      : [{ text: datos.sistema + (ruta === "orden" ? "\nOrden del fotógrafo: " : "\nSolicitud: ") + datos.prompt }];
    cuerpo = { contents: [{ role: "user", parts: partes }] };
  }
  // Ollama takes no key.
  const conClave = !!key && fam !== "ollama";
  const admitida = claveAdmitida(url);
  if (conClave && admitida) {
    if (fam === "gemini") cabeceras["x-goog-api-key"] = key;
    else cabeceras.Authorization = "Bearer " + key;
  }
  return { url, metodo: "POST", cabeceras, cuerpo, claveRetenida: conClave && !admitida };
}

// The answer text inside a provider's reply JSON; throws when the member is not there.
function leerTextoRespuesta(prov, r) {
  const fam = familiaProveedor(prov);
  const texto = (v) => (typeof v === "string" ? v : undefined);
  let t;
  if (fam === "ollama") t = texto(r && r.message && r.message.content) ?? texto(r && r.response);
  else if (fam === "openai") t = texto(r && Array.isArray(r.choices) && r.choices[0] && r.choices[0].message && r.choices[0].message.content);
  else if (fam === "gemini") {
    const c = r && Array.isArray(r.candidates) && r.candidates[0];
    const partes = c && c.content && Array.isArray(c.content.parts) ? c.content.parts : null;
    t = texto(partes && partes[0] && partes[0].text);
  }
  if (t === undefined) throw new Error("Respuesta sin texto del proveedor");
  return t;
}

// The text without Markdown code fences (```json first, then every other ```), trimmed.
function quitarCercas(texto) {
  return String(texto).replace(/```json/gi, "").replace(/```/g, "").trim();
}

// The model names of an Ollama /api/tags reply.
function nombresModelos(r) {
  return r && Array.isArray(r.models) ? r.models.map((m) => m && m.name).filter((n) => typeof n === "string" && n) : [];
}

// The settings record kept in local storage: everything but the key.
function registroConfigGuardable(cfg) {
  return { prov: cfg.prov, url: cfg.url, model: cfg.model };
}

// The stored record merged over the defaults; members of the wrong type are skipped.
function fusionarConfigIA(guardado) {
  const cfg = Object.assign({}, AI_CFG_DEFECTO);
  if (guardado && typeof guardado === "object" && !Array.isArray(guardado)) {
    for (const k of Object.keys(AI_CFG_DEFECTO)) if (typeof guardado[k] === "string") cfg[k] = guardado[k];
  }
  return cfg;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { PROVEEDORES_IA, AI_CFG_DEFECTO, SISTEMA_SVG, PREGUNTA_VISION, sistemaAsistente, esHostLocal, claveAdmitida,
    construirPeticion, leerTextoRespuesta, quitarCercas, nombresModelos, registroConfigGuardable, fusionarConfigIA };
}
