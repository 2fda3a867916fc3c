/* The SVG mode's two built-in drawings and the rule that picks one for a prompt, and the
 * allow-list the cleaner keeps of any drawing. Pure: no DOM; loads in Node too. */

const NS_SVG = "http://www.w3.org/2000/svg";

const SVG_DIAFRAGMA = `<svg xmlns="${NS_SVG}" viewBox="0 0 256 256">` +
  `<defs><linearGradient id="gOro" x1="0" y1="0" x2="1" y2="1"><stop offset="0%" stop-color="#f3d57a"/><stop offset="100%" stop-color="#b88b28"/></linearGradient></defs>` +
  `<g id="marco"><circle cx="128" cy="128" r="108" fill="#121218" stroke="url(#gOro)" stroke-width="5"/></g>` +
  `<g id="aspas" stroke="url(#gOro)" stroke-width="3.5" fill="none">` +
  `<path d="M128 36 L176 106 L96 106 Z"/><path d="M220 128 L150 176 L150 96 Z"/>` +
  `<path d="M128 220 L80 150 L160 150 Z"/><path d="M36 128 L106 80 L106 160 Z"/></g>` +
  `<g id="nucleo"><circle cx="128" cy="128" r="24" fill="none" stroke="#f5f5f7" stroke-width="3"/></g></svg>`;

const SVG_SELLO = `<svg xmlns="${NS_SVG}" viewBox="0 0 256 256">` +
  `<defs><linearGradient id="gLux" x1="0" y1="0" x2="1" y2="1"><stop offset="0%" stop-color="#f5d57a"/><stop offset="100%" stop-color="#a67c24"/></linearGradient></defs>` +
  `<g id="fondo"><rect x="18" y="18" width="220" height="220" rx="28" fill="#111116" stroke="url(#gLux)" stroke-width="4"/></g>` +
  `<g id="geometria"><circle cx="128" cy="116" r="56" fill="none" stroke="url(#gLux)" stroke-width="3"/>` +
  `<path d="M72 116 L128 60 L184 116 L128 172 Z" fill="none" stroke="#e4e4ec" stroke-width="2.5"/></g>` +
  `<g id="tipografia"><text x="128" y="206" text-anchor="middle" fill="#f3d57a" font-family="Georgia,serif" font-size="18" letter-spacing="4">QUILLMERE</text></g></svg>`;

function generarSvgAnaliticoOffline(prompt) {
  const t = String(prompt || "").toLowerCase();
  return ["diafragma", "camara", "lente"].some((p) => t.includes(p)) ? SVG_DIAFRAGMA : SVG_SELLO;
}

// The first "<svg" … nearest "</svg>" piece of a text, letter case ignored, or null.
function extraerSvg(texto) {
  const m = String(texto || "").match(/<svg[\s\S]*?<\/svg>/i);
  return m ? m[0] : null;
}

// What a cleaned drawing may hold: shapes, groups, gradients, clips, masks and text; geometry
// and paint attributes; no style, no scripts, no outside references.
const SVG_ETIQUETAS_PERMITIDAS = ["svg", "g", "defs", "title", "desc", "path", "circle", "ellipse", "rect", "line", "polyline",
  "polygon", "text", "tspan", "linearGradient", "radialGradient", "stop", "clipPath", "mask"];
const SVG_ATRIBUTOS_PERMITIDOS = ["id", "viewBox", "width", "height", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry",
  "fx", "fy", "d", "points", "transform", "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity",
  "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "stroke-dashoffset", "stroke-miterlimit", "opacity", "offset",
  "stop-color", "stop-opacity", "gradientUnits", "gradientTransform", "spreadMethod", "clip-path", "clip-rule", "clipPathUnits",
  "mask", "maskUnits", "maskContentUnits", "text-anchor", "dominant-baseline", "font-family", "font-size", "font-weight",
  "font-style", "letter-spacing", "dx", "dy", "preserveAspectRatio", "href", "xlink:href", "xmlns", "xmlns:xlink"];
const SVG_TEXTO_EN = new Set(["text", "tspan"]);
const SVG_PRIMITIVAS = new Set(["path", "circle", "rect", "polygon", "line", "polyline"]);

// An attribute value the cleaner keeps: references only inside the drawing (#id, url(#id)).
function valorSvgAdmitido(nombre, valor) {
  const v = String(valor).trim();
  const n = nombre.toLowerCase();
  if (n === "href" || n === "xlink:href") return /^#[\w.-]+$/.test(v);
  if (/url\s*\(/i.test(v)) return /^url\(\s*#[\w.-]+\s*\)$/i.test(v);
  return true;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { SVG_DIAFRAGMA, SVG_SELLO, generarSvgAnaliticoOffline, extraerSvg, valorSvgAdmitido, SVG_ETIQUETAS_PERMITIDAS };
}
