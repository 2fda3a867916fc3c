/* The named versions' names, the EXIF strip's four cells and the panel width the resizer gives.
 * Pure: no DOM; loads in Node too. */

// "V{n+1}", with " (Quill B&N)" when black and white is on.
function nombreVersion(cuantas, bnActivo) {
  return "V" + ((Number(cuantas) || 0) + 1) + (bnActivo === true ? " (Quill B&N)" : "");
}

// A number worth showing: finite and not zero.
function cifraExif(v) { return typeof v === "number" && Number.isFinite(v) && v !== 0 ? v : null; }

// ISO, focal length, aperture and shutter speed texts of an ExifFoto (null: before any photo).
function celdasExif(ex) {
  const e = ex && typeof ex === "object" ? ex : {};
  const iso = cifraExif(e.iso), focal = cifraExif(e.focal_mm), ap = cifraExif(e.apertura);
  const vel = typeof e.velocidad_texto === "string" ? e.velocidad_texto : "";
  return [
    iso === null ? "ISO —" : "ISO " + iso,
    focal === null ? "— mm" : (Math.round(focal * 10) / 10).toFixed(1) + " mm",
    ap === null ? "f/—" : "f/" + (Math.round(ap * 10) / 10).toFixed(1).replace(/\.0$/, ""),
    vel ? vel : "— s",
  ];
}

const ANCHO_PANEL_MIN = 260, ANCHO_PANEL_MAX = 560, ANCHO_RIEL = 48;

// The right panel's width for a pointer at client x in a window `anchoVentana` wide.
function anchoPanelDesdePuntero(anchoVentana, x) {
  const w = Math.round(Number(anchoVentana) - ANCHO_RIEL - Number(x));
  if (!Number.isFinite(w)) return ANCHO_PANEL_MIN;
  return Math.min(ANCHO_PANEL_MAX, Math.max(ANCHO_PANEL_MIN, w));
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { nombreVersion, celdasExif, anchoPanelDesdePuntero };
}
