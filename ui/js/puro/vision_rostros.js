/* The arithmetic of the vision panel: the proxy's size, where each face's marks go over the
 * preview, the view's zoom onto a face's eyes and the photo's automatic tags (from a vision
 * model's answer or from local rules). Pure: no DOM; loads in Node too. */

const LADO_MIN_PROXY = 64;
const ZOOM_OJO = 2.4;
const LIENZO_VISION_DEFECTO = { w: 800, h: 600 };

// The proxy's size for a canvas of w0 × h0 and a long-edge limit: never enlarged, each side
// at least 64 pixels.
function tamanoProxyVision(w0, h0, limite) {
  const escala = Math.min(1, limite / Math.max(w0, h0));
  return { w: Math.max(LADO_MIN_PROXY, Math.round(w0 * escala)), h: Math.max(LADO_MIN_PROXY, Math.round(h0 * escala)) };
}

function etiquetaRostro(r, i) {
  const nombre = r && typeof r.persona_nombre === "string" && r.persona_nombre ? r.persona_nombre : "Persona #" + (i + 1);
  return nombre + " · 👁 " + (r ? r.foco_ocular : "");
}

const par = (v) => (Array.isArray(v) && v.length >= 2 && v.every(Number.isFinite) ? v : null);

// The marks of face i over a picture drawn at (ox, oy) with size cw × ch in the overlay's own
// units: the box, the eye points (only those given) and the label's rectangle and baseline.
function marcasRostro(r, i, { ox, oy, cw, ch }) {
  const c = Array.isArray(r.caja) && r.caja.length >= 4 ? r.caja.map(Number) : [0, 0, 0, 0];
  const x = ox + c[0] * cw, y = oy + c[1] * ch;
  const ojos = [r.ojo_izq, r.ojo_der].map(par).filter(Boolean).map((p) => ({ x: ox + p[0] * cw, y: oy + p[1] * ch }));
  const texto = etiquetaRostro(r, i);
  return {
    caja: { x, y, w: c[2] * cw, h: c[3] * ch },
    ojos,
    etiqueta: { x, y: Math.max(4, y - 20), w: Math.max(118, 6.5 * texto.length), h: 18, tx: x + 6, ty: Math.max(16, y - 7), texto },
  };
}

// Zoom and pan that keep the eyes' midpoint where it was while the picture grows about it;
// null when the face has no two eyes.
function vistaAlOjo(r, cw, ch) {
  const a = par(r && r.ojo_izq), b = par(r && r.ojo_der);
  if (!a || !b) return null;
  const w = cw || LIENZO_VISION_DEFECTO.w, h = ch || LIENZO_VISION_DEFECTO.h;
  const cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
  return { zoom: ZOOM_OJO, panX: (0.5 - cx) * w * (ZOOM_OJO - 1), panY: (0.5 - cy) * h * (ZOOM_OJO - 1) };
}

// The tags of a vision model's answer text ("" when it holds none; throws when it is not JSON).
function tagsDesdeRespuestaVision(texto) {
  const j = JSON.parse(quitarCercas(texto));
  if (!j || typeof j !== "object") return "";
  const partes = [];
  if (typeof j.escena === "string" && j.escena.trim()) partes.push(j.escena.trim());
  if (Array.isArray(j.tags)) {
    const t = j.tags.filter((x) => typeof x === "string" && x.trim()).join(", ");
    if (t) partes.push(t);
  }
  if (typeof j.iluminacion === "string" && j.iluminacion.trim()) partes.push("luz " + j.iluminacion.trim());
  return partes.join(" · ");
}

// Local tags from the develop state's monochrome switch, the photo's catalog record (or null)
// and its EXIF ISO.
function tagsLocalesVision(bnActivo, registro, iso) {
  const t = [];
  const r = registro || {};
  if (bnActivo) t.push("Blanco y Negro");
  if (r.tiene_piel === true) t.push("Retrato / Piel");
  if (typeof r.color_familia === "string" && r.color_familia) t.push(r.color_familia);
  if (Number.isFinite(r.luma_media)) {
    if (r.luma_media < 0.32) t.push("Clave Baja");
    else if (r.luma_media > 0.68) t.push("Clave Alta");
  }
  if (Number.isFinite(r.foco_score) && r.foco_score !== 0) t.push("Foco " + r.foco_score);
  if (iso) t.push("ISO " + iso);
  return t.length ? t.join(" · ") : "Fotografía revelada";
}

// "image/png" of "data:image/png;base64,…"; the bare base64 after the first comma.
function partesDataUrl(dataUrl) {
  const s = String(dataUrl || "");
  const coma = s.indexOf(",");
  if (coma < 0) return null;
  const m = s.slice(0, coma).match(/^data:([^;,]+)/);
  return { mime: m ? m[1] : "image/jpeg", b64: s.slice(coma + 1) };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { tamanoProxyVision, marcasRostro, vistaAlOjo, tagsDesdeRespuestaVision, tagsLocalesVision, partesDataUrl, etiquetaRostro };
}
