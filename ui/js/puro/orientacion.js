/* EXIF orientation to quarter turns and mirror, and the texts of an opened photo.
 * Pure: no DOM; loads in Node too. */

// EXIF orientation 1..8 → quarter turns (clockwise) and left-right mirror; any other value is 1.
const ORIENTACION_EXIF = {
  1: { rot90: 0, flipH: false }, 2: { rot90: 0, flipH: true },
  3: { rot90: 2, flipH: false }, 4: { rot90: 2, flipH: true },
  5: { rot90: 1, flipH: true }, 6: { rot90: 1, flipH: false },
  7: { rot90: 3, flipH: true }, 8: { rot90: 3, flipH: false },
};

function orientacionDesdeExif(o) {
  const fila = ORIENTACION_EXIF[o] || ORIENTACION_EXIF[1];
  return { rot90: fila.rot90, flipH: fila.flipH };
}

// The quick metadata line under the stage: name · W×H · orientation word (format[ · ISO n]) · N ms.
function lineaMetaFoto(nombre, ancho, alto, formato, iso, tiempoMs) {
  const palabra = alto > ancho ? "Vertical" : ancho > alto ? "Apaisada" : "Cuadrada";
  const conIso = iso !== null && iso !== undefined && iso !== "" ? formato + " · ISO " + iso : formato;
  const ms = Math.round(Number(tiempoMs) || 0);
  return [String(nombre), ancho + "×" + alto, palabra + " (" + conIso + ")", ms + " ms"].join(" · ");
}

// A number typed by the user: blanks trimmed, the first decimal comma read as a point; the
// value when it is finite and above 0, else the fallback.
function parseNumero(val, fallback) {
  const t = String(val === null || val === undefined ? "" : val).trim().replace(",", ".");
  if (t === "") return fallback;
  const n = Number(t);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { ORIENTACION_EXIF, orientacionDesdeExif, lineaMetaFoto, parseNumero };
}
