/* The command bar's quick actions and the list it shows for what the user typed. Each action
 * names a page function and its arguments; the page runs it. Pure: no DOM; loads in Node too. */

const CMD_RAPIDOS = [
  { id: "c_luz", titulo: "Ir a Exposición & Luz", kbd: "1", fn: "activarDisciplina", args: ["exposicion"] },
  { id: "c_color", titulo: "Ir a Color OKLCH & HSL", kbd: "2", fn: "activarDisciplina", args: ["saturacion"] },
  { id: "c_quill", titulo: "Ir a Atelier Quillmere (Monocromo LAB)", kbd: "3", fn: "activarDisciplina", args: ["quillmere"] },
  { id: "c_svg_cf", titulo: "Code-First (Qwen-SVG): Generar Sello Editorial Quillmere", kbd: "◇", fn: "generarSvgCodeFirst",
    args: ["sello editorial quillmere con diafragma dorado"] },
  { id: "c_capas", titulo: "Abrir / Plegar Capas & Máscaras", kbd: "[", fn: "togglePanelIzquierdo", args: [] },
  { id: "c_inv", titulo: "Invertir Máscara Activa", kbd: "Ctrl+I", fn: "invertirMascaraActiva", args: [] },
  { id: "c_tag_ia", titulo: "✦ Auto-Etiquetar Foto Actual (Ollama Vision / Local)", kbd: "Vision", fn: "etiquetarFotoConVision", args: [] },
  { id: "c_capa_azul", titulo: "IA Rápida: Capa Azul Profundo en Sombras (Máscara Circular)", kbd: "✦", fn: "ejecutarOrdenIA",
    args: ["crea capa azul profundo con mascara circular"] },
  { id: "c_bn_sel", titulo: "IA Rápida: Revelar en Quillmere B&N Selenio", kbd: "✦", fn: "ejecutarOrdenIA",
    args: ["blanco y negro selenio con contraste"] },
  { id: "c_exp", titulo: "Abrir Exportador (Dovir)", kbd: "Export", fn: "abrirModal", args: ["modalExportar"] },
  { id: "c_reset", titulo: "Reset RAW completo", kbd: "R", fn: "resetearRawCompleto", args: [true] },
];
const TITULOS_RAPIDOS_MIN = CMD_RAPIDOS.map((a) => a.titulo.toLowerCase());
const LARGO_MIN_ORDEN_IA = 3;

// The list for the input's text: the assistant entry first when the trimmed text has more
// than two characters (always highlighted), then each quick action whose title holds it, in
// table order. An action is highlighted only with an empty text and its index at `idxSel`.
function entradasBarra(texto, idxSel) {
  const q = String(texto || "").trim().toLowerCase();
  const out = [];
  if (q.length >= LARGO_MIN_ORDEN_IA) out.push({ tipo: "ia", q, sel: true });
  for (let i = 0; i < CMD_RAPIDOS.length; i++) {
    if (q && !TITULOS_RAPIDOS_MIN[i].includes(q)) continue;
    out.push({ tipo: "accion", i, titulo: CMD_RAPIDOS[i].titulo, kbd: CMD_RAPIDOS[i].kbd, sel: !q && i === idxSel });
  }
  return out;
}

// The highlighted action's index after an arrow key, within the table's bounds.
function moverSeleccionBarra(idx, delta) {
  return Math.max(0, Math.min(CMD_RAPIDOS.length - 1, idx + delta));
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { CMD_RAPIDOS, entradasBarra, moverSeleccionBarra };
}
