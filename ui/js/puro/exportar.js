/* Arithmetic of the export dialog: units and print resolution, the output size and its caps,
 * the proportion lock and the quick sizes, the preview box and the weight estimate, the name
 * offered to the Save dialog, the composed canvas on the artboard and the vector seal.
 * Pure: no DOM; loads in Node too. */

// The caps the native side enforces too: a side, the pixel count, and WebP's own side limit.
const EXPORT_LADO_MAXIMO = 32768;
const EXPORT_PIXELES_MAXIMOS = 200000000;
const EXPORT_LADO_MAXIMO_WEBP = 16383;
// The loopback server's request body limit.
const EXPORT_CUERPO_MAXIMO = 128 * 1024 * 1024;

function factorUnidadExport(unidad, dpi) {
  if (unidad === "cm") return dpi / 2.54;
  if (unidad === "mm") return dpi / 25.4;
  return 1;
}

// The resolution list's value as an integer, 300 when it is not a number.
function dpiExport(valor) {
  const d = parseInt(valor, 10);
  return Number.isFinite(d) && d > 0 ? d : 300;
}

// A field's text as a positive decimal (a comma counts as the point), else the fallback.
function campoPositivo(texto, respaldo) {
  const v = parseFloat(String(texto === null || texto === undefined ? "" : texto).replace(",", ".").trim());
  return Number.isFinite(v) && v > 0 ? v : respaldo;
}

// Output pixels of the two fields (w, h already read in the unit).
function tamanoSalidaPx(w, h, unidad, dpi) {
  const f = factorUnidadExport(unidad, dpi);
  return { pw: Math.max(1, Math.round(w * f)), ph: Math.max(1, Math.round(h * f)) };
}

// Pixels as the field text of the unit: whole pixels, cm and mm with two decimals.
function pxACampoExport(px, unidad, dpi) {
  if (unidad === "cm" || unidad === "mm") return (px / factorUnidadExport(unidad, dpi)).toFixed(2);
  return String(Math.round(px));
}

// A field value typed in one unit, written in another (through pixels, unrounded).
function convertirCampoExport(texto, de, a, dpi) {
  const v = campoPositivo(texto, NaN);
  if (!Number.isFinite(v)) return String(texto);
  return pxACampoExport(v * factorUnidadExport(de, dpi), a, dpi);
}

function excedeLimitesExport(pw, ph, formato) {
  const lado = formato === "webp" ? EXPORT_LADO_MAXIMO_WEBP : EXPORT_LADO_MAXIMO;
  return !(pw <= lado && ph <= lado && pw * ph <= EXPORT_PIXELES_MAXIMOS);
}

function textoTamanoExcesivo(pw, ph, formato) {
  return "Tamaño de exportación excesivo: " + pw + " × " + ph + " px (máximo " +
    (formato === "webp" ? EXPORT_LADO_MAXIMO_WEBP + " px por lado en WebP y 200 MP)" : EXPORT_LADO_MAXIMO + " px por lado y 200 MP)");
}

// The other field under the proportion lock: 0 decimals in px, 2 in cm and mm.
function campoBloqueado(valor, lado, razon, unidad) {
  const r = Math.max(1e-9, razon);
  const otro = lado === "w" ? valor / r : valor * r;
  return unidad === "px" ? otro.toFixed(0) : otro.toFixed(2);
}

// Width over height of a reference size (1200 / 800 when unknown, the height at least 1).
function razonReferencia(w, h) {
  if (!(w > 0) || !(h > 0)) return 1200 / 800;
  return w / Math.max(1, h);
}

// A quick size for the reference w x h: {unidad, dpi, ancho, alto} as field texts.
function presetExport(clave, w, h) {
  const r = razonReferencia(w, h);
  const largo = (lado, enteros) => {
    const ancho = r >= 1 ? lado : lado * r, alto = r >= 1 ? lado / r : lado;
    return enteros ? [String(Math.round(ancho)), String(Math.round(alto))] : [ancho.toFixed(2), alto.toFixed(2)];
  };
  switch (clave) {
    case "original": return { unidad: "px", dpi: 300, ancho: String(Math.round(w)), alto: String(Math.round(h)) };
    case "web2048": { const [a, b] = largo(2048, true); return { unidad: "px", dpi: 72, ancho: a, alto: b }; }
    case "ig45": return { unidad: "px", dpi: 72, ancho: "1080", alto: "1350" };
    case "story": return { unidad: "px", dpi: 72, ancho: "1080", alto: "1920" };
    case "print30": { const [a, b] = largo(45, false); return { unidad: "cm", dpi: 300, ancho: a, alto: b }; }
    default: return null;
  }
}

// The preview canvas for a pw x ph output: 320 wide, or 240 high when that is taller; at least
// 40 on each side.
function cajaPreviewExport(pw, ph) {
  let w = 320, h = Math.round(320 / (pw / Math.max(1, ph)));
  if (h > 240) { h = 240; w = Math.round(240 * pw / ph); }
  return { w: Math.max(40, w), h: Math.max(40, h) };
}

function bytesPorPixelExport(formato, de16, calidad) {
  if (formato === "tiff") return de16 ? 6 : 3;
  if (formato === "png") return de16 ? 3.5 : 1.6;
  return 0.18 + (calidad / 100) * 0.45;
}

// The read-outs under the preview: badge and the three lines.
function lecturasPreviewExport({ pw, ph, dpi, formato, espacio, de16, calidad, nitidez }) {
  const cm = (px) => (px / dpi * 2.54).toFixed(1);
  const mp = (pw * ph / 1e6).toFixed(1);
  const mb = (pw * ph * bytesPorPixelExport(formato, de16, calidad) / 1048576).toFixed(1);
  const insignia = espacio + " · " + String(formato).toUpperCase() + (de16 && (formato === "tiff" || formato === "png") ? " 16-bit" : "");
  return {
    insignia,
    lineas: [
      "Resolución: " + pw + " × " + ph + " px (" + mp + " MP)",
      "Impresión @" + dpi + " DPI: " + cm(pw) + " × " + cm(ph) + " cm",
      "Peso estimado: ~" + mb + " MB · Nitidez: " + nitidez,
    ],
  };
}

// The photo's name without its last extension ("quillmere" when that leaves nothing).
function baseNombreExport(nombre) {
  const n = String(nombre || "");
  const p = n.lastIndexOf(".");
  const base = p > 0 ? n.slice(0, p) : n;
  return base || "quillmere";
}

// The composed canvas: per side the larger of the artboard (when in use) and the picture, the
// picture centred (offsets rounded); without an artboard the picture's own size at 0, 0.
function lienzoCompuestoExport(picW, picH, mesa) {
  const enUso = !!(mesa && mesa.personalizada && (mesa.ancho > picW || mesa.alto > picH));
  if (!enUso) return { w: picW, h: picH, dx: 0, dy: 0, mesa: false };
  const w = Math.max(picW, Math.round(mesa.ancho)), h = Math.max(picH, Math.round(mesa.alto));
  return { w, h, dx: Math.round((w - picW) / 2), dy: Math.round((h - picH) / 2), mesa: true };
}

// The seal's second line: for exif the camera (else the format, else "RAW"), the lens and the
// ISO; otherwise the atelier line. <, > and & are removed.
function lineaSelloExport(eleccion, exif, formato) {
  let t = "ATELIER QUILLMERE · EDICIÓN VECTORIAL";
  if (eleccion === "exif") {
    const ex = exif && typeof exif === "object" ? exif : {};
    const camara = String(ex.camara || "").trim() || String(formato || "").trim() || "RAW";
    const iso = ex.iso !== null && ex.iso !== undefined && ex.iso !== "" ? String(ex.iso) : "—";
    t = (camara + " · " + String(ex.lente || "").trim() + " · ISO " + iso).replace(/\s+·\s+·/g, " ·");
  }
  return t.replace(/[<>&]/g, "");
}

// The 420 x 72 seal with its two lines.
function svgSelloExport(linea) {
  return '<svg xmlns="http://www.w3.org/2000/svg" width="420" height="72" viewBox="0 0 420 72">' +
    '<g id="sello"><rect x="2" y="2" width="416" height="68" rx="10" fill="rgba(10,10,14,0.72)" stroke="#d4af37" stroke-width="2"/></g>' +
    '<g id="texto"><text x="20" y="31" fill="#f3d57a" font-family="Georgia, serif" font-size="18" letter-spacing="3">QUILLMERE</text>' +
    '<text x="20" y="52" fill="#e4e4ec" font-family="sans-serif" font-size="11" letter-spacing="1">' + linea + "</text></g></svg>";
}

// Where the seal goes on a W x H canvas, for an image of iw x ih.
function cajaSelloExport(eleccion, W, H, iw, ih) {
  const ancho = eleccion === "ultimo_ctrlk" ? Math.round(Math.min(W, H) * 0.14) : Math.round(W * 0.28);
  const alto = Math.round(ancho * (iw > 0 && ih > 0 ? ih / iw : 0.2));
  const margen = Math.max(16, Math.round(Math.min(W, H) * 0.025));
  return { x: W - margen - ancho, y: H - margen - alto, w: ancho, h: alto };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    EXPORT_LADO_MAXIMO, EXPORT_PIXELES_MAXIMOS, EXPORT_CUERPO_MAXIMO, factorUnidadExport, dpiExport, campoPositivo,
    tamanoSalidaPx, pxACampoExport, convertirCampoExport, excedeLimitesExport, textoTamanoExcesivo, campoBloqueado,
    razonReferencia, presetExport, cajaPreviewExport, bytesPorPixelExport, lecturasPreviewExport, baseNombreExport,
    lienzoCompuestoExport, lineaSelloExport, svgSelloExport, cajaSelloExport,
  };
}
