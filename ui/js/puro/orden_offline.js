/* The assistant's built-in interpreter: keyword rules that turn an order in plain words into
 * the same answer a language model gives ({resumen, acciones}). It runs offline and whenever
 * a provider fails. Pure: no DOM; loads in Node too. */

const SIN_CAMBIOS_OFFLINE = 'Sin cambios reconocidos (probá conectar Ollama o escribir e.g. "subí exposición +0.5 y capa azul circular")';
const EV_LIMITE_ORDEN = 3;
const PASO_EV_ORDEN = 0.45;
// Letters that make a word go on ("preset" is not "reset").
const LETRA_PALABRA = "a-z0-9áéíóúüñ";
const RE_RESET = new RegExp(`(^|[^${LETRA_PALABRA}])reset($|[^${LETRA_PALABRA}])`);
const RE_NUMERO = /[-+]?\d+(?:[.,]\d+)?/;

const tiene = (t, ...palabras) => palabras.some((p) => t.includes(p));
// The first of [[words…], value] rows whose words the text holds, else `otro`.
const primero = (t, filas, otro) => { for (const [p, v] of filas) if (tiene(t, ...p)) return v; return otro; };

const COLORES_CAPA_ORDEN = [[["rojo", "carmesi"], "#b0182a"], [["amarill", "oro"], "#d4a017"],
  [["verde", "esmerald"], "#157a4c"], [["violeta", "magent"], "#7a1ca8"]];
const MASCARAS_CAPA_ORDEN = [[["circular", "centro"], "radial"], [["degrad"], "gradiente"], [["sombr"], "sombras"], [["luc"], "luces"]];
const VIRADOS_ORDEN = ["selenio", "sepia", "platino"];

// The first signed number of the text ("0,8" reads as 0.8), or null.
function numeroDeOrden(t) {
  const m = t.match(RE_NUMERO);
  return m ? Number(m[0].replace(",", ".")) : null;
}

// `estado` gives the current exposure (S.ev) the first rule adds to.
function interpretarOrdenOffline(orden, estado) {
  const t = String(orden || "").toLowerCase();
  const n = numeroDeOrden(t);
  const evActual = estado && typeof estado.ev === "number" && Number.isFinite(estado.ev) ? estado.ev : 0;
  const acciones = [];
  const notas = [];
  const set = (campo, valor) => acciones.push({ tipo: "set", campo, valor });

  if (tiene(t, "exposicion", "exposición", "brillo", "aclarar")) {
    const d = n !== null ? n : tiene(t, "baja", "oscur") ? -PASO_EV_ORDEN : PASO_EV_ORDEN;
    set("ev", Math.max(-EV_LIMITE_ORDEN, Math.min(EV_LIMITE_ORDEN, evActual + d)));
    notas.push("EV " + (d >= 0 ? "+" : "") + d);
  }
  if (tiene(t, "altas luces", "luces")) { set("luces", tiene(t, "baja", "recup") ? 0.75 : 0.25); notas.push("Altas luces"); }
  if (tiene(t, "sombras")) { set("sombras", tiene(t, "baja", "oscur", "profund") ? -0.35 : 0.45); notas.push("Sombras"); }
  if (tiene(t, "contraste")) { set("contraste", tiene(t, "baja") ? -0.2 : 0.30); notas.push("Contraste"); }
  if (tiene(t, "blanco y negro", "b&n", "quill", "monocrom")) {
    set("bnActivo", true);
    const virado = VIRADOS_ORDEN.find((v) => t.includes(v));
    if (virado) { set("bnVirado", virado); set("bnViradoInt", 0.45); }
    notas.push("Quillmere B&N");
  }
  if (tiene(t, "capa")) {
    const mascara = primero(t, MASCARAS_CAPA_ORDEN, "global");
    acciones.push({ tipo: "addLayer", efecto: tiene(t, "luz") ? "exposicion" : "color",
      color: primero(t, COLORES_CAPA_ORDEN, "#1038b8"), mascara, blend: 3, opacidad: 0.72, feather: 0.50, rot: 0 });
    notas.push("+ Capa (" + mascara + ")");
  }
  if (tiene(t, "invert")) { acciones.push({ tipo: "invertMask" }); notas.push("Invertir máscara"); }
  if (tiene(t, "exportar")) { acciones.push({ tipo: "cmd", nombre: "exportar" }); notas.push("Exportar"); }
  if (RE_RESET.test(t)) { acciones.push({ tipo: "cmd", nombre: "reset" }); notas.push("Reset"); }

  return { resumen: notas.length ? notas.join(" · ") : SIN_CAMBIOS_OFFLINE, acciones };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { interpretarOrdenOffline, numeroDeOrden, SIN_CAMBIOS_OFFLINE };
}
