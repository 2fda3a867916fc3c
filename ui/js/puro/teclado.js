/* The page's keyboard table: one key press and what the page shows at that moment give one
 * action. The first row that matches acts; letters are compared in lower case and "Ctrl" is
 * Ctrl or the Command key. Pure: no DOM; loads in Node too. */

// Digit keys to the modules they open.
const TECLAS_MODULO = Object.freeze({
  1: "exposicion", 2: "saturacion", 3: "curvas", 4: "nitidez", 5: "aura",
  6: "encuadre", 7: "mascara", 8: "estilos", 9: "telemetria",
});

// Letter keys that act whatever else is pressed (the single-key shortcuts ignore modifiers).
const TECLAS_LETRA = Object.freeze({ z: "lupa", y: "cortina", j: "avisos", g: "guia" });

// Whether the focused element takes typed keys: every input element and text areas (selects and
// buttons do not). `etiqueta` is the element's tag name.
function focoTomaTeclas(etiqueta) {
  const t = String(etiqueta || "").toUpperCase();
  return t === "INPUT" || t === "TEXTAREA";
}

/* t: {key, ctrlKey, metaKey, shiftKey, altKey}; c: {enEntrada, galeria, carpeta, barra,
 * recorte, pantallaCompleta} (booleans: the focus takes typed keys, the gallery show is open, a
 * folder is open, the command bar is open, the crop frame is on, the full-screen canvas is on).
 * Returns null (nothing to do) or {accion, prevenir} with `modulo` for "modulo". */
function accionDeTecla(t, c) {
  if (!t || !c || c.enEntrada || c.galeria) return null;
  const key = String(t.key || "");
  const k = key.length === 1 ? key.toLowerCase() : key;
  const ctrl = !!(t.ctrlKey || t.metaKey);
  const hacer = (accion, prevenir = false) => ({ accion, prevenir });
  if (k === "Tab") return hacer("panelDerecho", true);
  if (k === " ") return hacer("mano", true);
  if (ctrl && k === "z" && !t.shiftKey) return hacer("deshacer", true);
  if (ctrl && (k === "z" || k === "y")) return hacer("rehacer", true);
  if (ctrl && k === "k") return hacer("abrirBarra", true);
  if (ctrl && k === "i") return hacer("invertirMascara", true);
  if (k === "ArrowRight" && c.carpeta) return hacer("siguiente", true);
  if (k === "ArrowLeft" && c.carpeta) return hacer("anterior", true);
  if (Object.prototype.hasOwnProperty.call(TECLAS_MODULO, k)) return Object.assign(hacer("modulo"), { modulo: TECLAS_MODULO[k] });
  if (k === "p" && c.carpeta) return hacer("favorita");
  if (k === "x" && c.carpeta) return hacer("descartar");
  if (Object.prototype.hasOwnProperty.call(TECLAS_LETRA, k)) return hacer(TECLAS_LETRA[k]);
  if (k === "0") return hacer("zoomInicial");
  // R resets everything: never together with Ctrl, Alt or Meta (Ctrl+R must not wipe an edit).
  if (k === "r") return ctrl || t.altKey ? null : hacer("restablecer");
  if (k === "F11") return hacer("pantallaCompleta", true);
  if (k === "Enter" && c.recorte) return hacer("aplicarRecorte", true);
  if (k === "[") return hacer("panelIzquierdo", true);
  if (k === "Escape") {
    if (c.barra) return hacer("cerrarBarra");
    if (c.recorte) return hacer("cancelarRecorte", true);
    if (c.pantallaCompleta) return hacer("pantallaCompleta");
  }
  return null;
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { TECLAS_MODULO, focoTomaTeclas, accionDeTecla };
}
