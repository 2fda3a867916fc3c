// RAW frame activation against a fake native side: the happy path (decode reply with its
// sequence number, frame fetched by it, float upload, button, metadata line as text, canvas
// size, crop geometry restored), refused decodes, frame replies that cannot be used (404, short
// body, another decode's frame), a photo opened during the decode, the busy guard and the way
// back to the preview.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

const ANCHO = 6, ALTO = 4;
function cuerpoFrame(w, h, v = 0.5) {
  const f = new Float32Array(w * h * 4).fill(v);
  for (let i = 3; i < f.length; i += 4) f[i] = 1;
  return Buffer.from(f.buffer);
}
const RESPUESTA_OK = { ok: true, raw14: { ancho: ANCHO, alto: ALTO, bits_sensor: 14, cfa_patron: "RGGB", tiempo_ms: 12.4, serie: 5 } };

let nav, page, escenario, pedidos;
test.before(async () => {
  nav = await abrirNavegador();
  ({ page } = await abrirArnes(nav, {
    api: async (req) => {
      pedidos.push(req.ruta === "/api" ? req.cuerpo.cmd : `frame?serie=${req.query.get("serie")}`);
      return escenario(req);
    },
  }));
});
test.after(async () => { await nav.cerrar(); });

// Puts a RAW photo on screen in preview mode (as the photo-open callback leaves it).
async function fotoRaw(extra = {}) {
  pedidos = [];
  await page.evaluate((extra) => {
    S = estadoDefecto();
    const c = document.createElement("canvas");
    c.width = 30; c.height = 20;
    imagenOriginalBase = imagenOriginalFuente = c;
    serieCargaFoto++;
    fotoActual = { ruta: "/fotos/a.dng", nombre: "<b>a</b>.dng", formato: "DNG", ancho: 30, alto: 20, esRaw: true, exif: null, oriR90: 0, oriFlipH: false };
    raw14Activo = false; raw14Cargando = false;
    subirImagenAGPU(c, 30, 20);
    Object.assign(S, extra);
    toastsArnes.length = 0;
    document.getElementById("fotoMetaQuick").textContent = "vista previa";
  }, extra);
}

const estado = () => page.evaluate(() => ({
  activo: raw14Activo, cargando: raw14Cargando, lienzo: [glCanvas.width, glCanvas.height],
  foto: [fotoActual.ancho, fotoActual.alto], boton: document.getElementById("btnRaw14").textContent,
  botonActivo: document.getElementById("btnRaw14").classList.contains("active"),
  meta: document.getElementById("fotoMetaQuick").textContent, metaHijos: document.getElementById("fotoMetaQuick").children.length,
  toasts: toastsArnes.slice(), geo: [S.rot90, S.rotFino, S.flipH, S.flipV],
}));

const frameOk = (req) => req.ruta === "/api"
  ? { cuerpo: RESPUESTA_OK }
  : req.query.get("serie") === "5" ? { cuerpo: cuerpoFrame(ANCHO, ALTO), cabeceras: { "X-Frame-Serie": "5" } } : { estado: 404, cuerpo: Buffer.alloc(0) };

test("camino feliz: frame por su número de serie, botón, línea de metadatos como texto", async () => {
  await fotoRaw();
  escenario = frameOk;
  await page.evaluate(() => activarRaw14Bit());
  const e = await estado();
  assert.deepEqual(pedidos, ["decodificar_raw14", "frame?serie=5"]);
  assert.equal(e.activo, true);
  assert.equal(e.cargando, false);
  assert.deepEqual(e.lienzo, [ANCHO, ALTO]);
  assert.deepEqual(e.foto, [ANCHO, ALTO]);
  assert.equal(e.boton, "RAW 14-bit f32");
  assert.ok(e.botonActivo);
  assert.equal(e.meta, `<b>a</b>.dng · ${ANCHO}×${ALTO} (14-bit f32 HDR · RGGB) · 12 ms`);
  assert.equal(e.metaHijos, 0, "el nombre entra como texto");
  assert.equal(e.toasts.at(-1), "Sensor 14-bit real cargado en VRAM RGBA32F (12 ms) · +3 EV disponibles");
  // The frame is what the shader sees: linear 0.5 everywhere.
  const px = await page.evaluate(() => { S.modActivos.curvas = false; return arnes.render().px.slice(0, 3); });
  assert.deepEqual(px.map((v) => Math.abs(v - 188) <= 1), [true, true, true]);

  // The button in RAW mode goes back to the preview without a request.
  pedidos = [];
  await page.evaluate(() => activarRaw14Bit());
  const v = await estado();
  assert.deepEqual(pedidos, []);
  assert.equal(v.activo, false);
  assert.deepEqual(v.lienzo, [30, 20]);
  assert.equal(v.boton, "RAW 14-bit");
  assert.ok(!v.botonActivo);
  assert.equal(v.toasts.at(-1), "Vista previa rápida restaurada");
});

test("un recorte RAW restaura su geometría y da el tamaño del lienzo", async () => {
  await fotoRaw({ rot90: 1, flipH: true, corteRaw: { cx: 0.5, cy: 0.5, w: 0.5, h: 0.5, ang: 0, rot90: 0, rotFino: 2.5, flipH: false, flipV: true } });
  escenario = frameOk;
  await page.evaluate(() => activarRaw14Bit());
  const e = await estado();
  assert.deepEqual(e.geo, [0, 2.5, false, true]);
  assert.deepEqual(e.lienzo, [16, 16], "6 × 4 por la mitad da lados de 16 como mínimo");
});

const FALLOS = [
  ["ok false sin msg", (req) => ({ cuerpo: { ok: false } }), "No se pudo decodificar RAW 14-bit", ["decodificar_raw14"]],
  ["ok false con msg", (req) => ({ cuerpo: { ok: false, msg: "LibRaw: archivo dañado" } }), "LibRaw: archivo dañado", ["decodificar_raw14"]],
  ["sin raw14", (req) => ({ cuerpo: { ok: true } }), "No se pudo decodificar RAW 14-bit", ["decodificar_raw14"]],
  ["frame 404", (req) => (req.ruta === "/api" ? { cuerpo: RESPUESTA_OK } : { estado: 404, cuerpo: Buffer.alloc(0) }), /^Error RAW 14-bit: .*404/],
  ["frame corto", (req) => (req.ruta === "/api" ? { cuerpo: RESPUESTA_OK } : { cuerpo: cuerpoFrame(ANCHO, ALTO - 1), cabeceras: { "X-Frame-Serie": "5" } }), /^Error RAW 14-bit: .*bytes/],
  ["frame de otra serie", (req) => (req.ruta === "/api" ? { cuerpo: RESPUESTA_OK } : { cuerpo: cuerpoFrame(ANCHO, ALTO), cabeceras: { "X-Frame-Serie": "4" } }), /^Error RAW 14-bit: .*otra decodificación/],
  ["respuesta que no es JSON", (req) => ({ cuerpo: Buffer.from("<html>"), cabeceras: { "Content-Type": "text/html" } }), /^Error RAW 14-bit: /, ["decodificar_raw14"]],
];

for (const [nombre, esc, aviso, esperados] of FALLOS) {
  test(`fallo: ${nombre} deja la vista previa`, async () => {
    await fotoRaw();
    escenario = esc;
    await page.evaluate(() => activarRaw14Bit());
    const e = await estado();
    assert.deepEqual(pedidos, esperados || ["decodificar_raw14", "frame?serie=5"]);
    assert.equal(e.activo, false);
    assert.equal(e.cargando, false);
    assert.deepEqual(e.lienzo, [30, 20]);
    assert.equal(e.boton, "RAW 14-bit");
    assert.equal(e.meta, "vista previa");
    if (typeof aviso === "string") assert.equal(e.toasts.at(-1), aviso);
    else assert.match(e.toasts.at(-1), aviso);
  });
}

// A decode reply held until the page has opened another photo (or the same path again).
for (const [nombre, abrirOtra, enFrame] of [
  ["otra foto durante la decodificación", `fotoActual = { ...fotoActual, ruta: "/fotos/b.jpg", esRaw: false }`, false],
  ["la misma ruta reabierta durante la decodificación", `serieCargaFoto++`, false],
  ["otra foto mientras llega el frame", `fotoActual = { ...fotoActual, ruta: "/fotos/b.jpg", esRaw: false }`, true],
]) {
  test(`descarte: ${nombre}`, async () => {
    await fotoRaw();
    let soltar, llego;
    const retenido = new Promise((r) => { soltar = r; });
    const pedido = new Promise((r) => { llego = r; });
    escenario = async (req) => {
      if ((req.ruta === "/api") !== enFrame) { llego(); await retenido; }
      return frameOk(req);
    };
    const activacion = page.evaluate(() => activarRaw14Bit());
    await pedido;
    // Busy guard: a second press while decoding sends nothing.
    const antes = pedidos.length;
    await page.evaluate(() => activarRaw14Bit());
    assert.equal(pedidos.length, antes);
    await page.evaluate((js) => { eval(js); raw14Cargando = false; toastsArnes.length = 0; }, abrirOtra);
    soltar();
    await activacion;
    const e = await estado();
    assert.deepEqual(pedidos, enFrame ? ["decodificar_raw14", "frame?serie=5"] : ["decodificar_raw14"]);
    assert.equal(e.activo, false);
    assert.equal(e.cargando, false);
    assert.deepEqual(e.lienzo, [30, 20]);
    assert.equal(e.boton, "Decodificando 14-bit...", "el botón queda para la foto nueva, que lo reinicia");
    assert.deepEqual(e.toasts, []);
  });
}
