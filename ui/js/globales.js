/* The develop state S and the view and working globals beside it (none of these is undone
 * or stored, except S). */

let S = estadoDefecto();

let disciplinaActual = "exposicion";
let flags = { antesDespues: false, blinkies: false, clipBlancos: false, clipNegros: false, espiral: false };
let splitState = { pos: 0.5, target: 0.5, orient: "v", invert: false, etiquetas: true, hover: false, dragging: false, animId: 0 };
let zoomNivel = 1.0;
let panX = 0, panY = 0;
let modoLupa = false;
let espacioPresionado = false;
let panDrag = null;
let historialUndo = [{ snap: JSON.stringify(S), label: "Inicio" }];
let historialIdx = 0;
let modoCuentagotas = false;
let modoSelectorCurva = false;
let curvaHoverX = null;
let curvaInfoPt = { ent: "—", sal: "—" };
let cropRect = { activo: false, x: 0.08, y: 0.08, w: 0.84, h: 0.84, angle: 0.0, ratioLock: 0, presetLabel: "Libre" };
let fotoActual = { ruta: "", nombre: "Sin fotografía", formato: "—", ancho: 1024, alto: 682, esRaw: false, exif: null };
let imagenOriginalFuente = null;
let imagenOriginalBase = null;
let raw14Activo = false, raw14Cargando = false;
let estilosGuardados = [];
let carpetaFotos = [];
let carpetaIdxActual = 0;
let cullingMeta = {};
let comparar2Up = false;
let versionesFoto = [];
let hardwareInfo = { gpu: "RTX", tier: "TIER_RTX_APEX", cpu: 20, red: "ONLINE", atp: 1000000 };
let cursorPincel = { visible: false, x: 0, y: 0 };
const maskCanvas = document.createElement("canvas");
maskCanvas.width = 512;
maskCanvas.height = 341;
const maskCtx = maskCanvas.getContext("2d");
let maskTieneTrazos = false;
