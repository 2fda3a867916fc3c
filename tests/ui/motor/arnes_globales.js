/* Interface globals the engine reads, as the shell declares them, plus a recording toast. */
let S = estadoDefecto();
let disciplinaActual = "exposicion";
let flags = { antesDespues: false, blinkies: false, clipBlancos: false, clipNegros: false, espiral: false };
let splitState = { pos: 0.5, target: 0.5, orient: "v", invert: false, etiquetas: true, hover: false, dragging: false, animId: 0 };
let cropRect = { activo: false, x: 0.08, y: 0.08, w: 0.84, h: 0.84, angle: 0.0, ratioLock: 0, presetLabel: "Libre" };
let fotoActual = { ruta: "", nombre: "Sin fotografía", formato: "—", ancho: 1024, alto: 682, esRaw: false, exif: null };
let imagenOriginalFuente = null;
let imagenOriginalBase = null;
let raw14Activo = false, raw14Cargando = false;
let cursorPincel = { visible: false, x: 0, y: 0 };
let serieCargaFoto = 0;
const maskCanvas = document.createElement("canvas");
maskCanvas.width = 512;
maskCanvas.height = 341;
const maskCtx = maskCanvas.getContext("2d");
let maskTieneTrazos = false;
const toastsArnes = [];
function toast(msg) { toastsArnes.push(String(msg)); }
