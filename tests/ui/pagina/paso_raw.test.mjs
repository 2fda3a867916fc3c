// Undo across the RAW switch, and the photo a failed preview gives back: a step never leaves or
// enters RAW mode nor pairs a picture with another's size; what the returned photo still
// awaited (its stored history, its RAW frame) completes; an early edit is never replaced.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { registrarComandos, retenerComando, texto } from "../kit/navegador.mjs";
import { fotoCargada } from "../kit/foto.mjs";
import { dataUrlPng } from "../kit/imagenes.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}

// Stands in for the engine's uploads and the frame: records each upload, and turns RAW mode on
// as a decoded frame of 1500 x 1000 would.
async function espiarSubidas(page) {
  await page.evaluate(() => {
    window.__subidas = [];
    window.activarRaw14Bit = () => {};
    const original = window.subirImagenAGPU;
    window.subirImagenAGPU = (img, w, h) => { window.__subidas.push([img.naturalWidth, w, h]); return original(img, w, h); };
    window.__frameActivo = () => { raw14Cargando = false; raw14Activo = true; fotoActual.ancho = 1500; fotoActual.alto = 1000; };
  });
}
const pantalla = (page) => page.evaluate(() => ({ raw: raw14Activo, w: fotoActual.ancho, h: fotoActual.alto, ev: S.ev,
  subidas: window.__subidas.length, meta: document.getElementById("fotoMetaQuick").textContent }));

test("deshacer y rehacer a través del cambio RAW no sale ni entra del modo RAW", { skip }, async () => {
  const { page } = await e.pagina();
  await cargar(page, fotoCargada({ ruta: "/tmp/q/r.nef", es_raw: true, formato: "NEF", ancho: 256, alto: 171 }));
  await espiarSubidas(page);
  await page.evaluate(() => { S.ev = 0.5; registrarHistorial("vista previa"); });
  await page.evaluate(() => { window.__frameActivo(); S.ev = 1; registrarHistorial("con RAW"); });
  assert.deepEqual(await page.evaluate(() => historialUndo.slice(1).map((p) => [p.imgW, p.imgH])), [[256, 171], [256, 171]]);
  await page.evaluate(() => deshacerPaso());
  let s = await pantalla(page);
  assert.deepEqual([s.raw, s.w, s.h, s.ev, s.subidas], [true, 1500, 1000, 0.5, 0]);
  // RAW off (the preview back, at its own size), then redo the step made with RAW on.
  await page.evaluate(() => volverAVistaPrevia());
  await page.evaluate(() => rehacerPaso());
  s = await pantalla(page);
  assert.deepEqual([s.raw, s.w, s.h, s.ev, s.subidas], [false, 256, 171, 1, 1]);
  assert.doesNotMatch(s.meta, /1500×1000/);
  await page.close();
});

test("un paso registrado mientras el cuadro RAW se decodificaba no estira la vista previa", { skip }, async () => {
  const { page } = await e.pagina();
  // The reply gives the sensor's size; the preview picture is much smaller.
  await cargar(page, fotoCargada({ ruta: "/tmp/q/d.nef", es_raw: true, formato: "NEF", ancho: 6000, alto: 4000,
    data_url: dataUrlPng(256, 171) }));
  await espiarSubidas(page);
  await page.evaluate(() => { raw14Cargando = true; S.ev = 0.3; registrarHistorial("durante"); });
  await page.evaluate(() => { window.__frameActivo(); S.ev = 0.9; registrarHistorial("después"); });
  await page.evaluate(() => irAPasoHistorial(1));
  const s = await pantalla(page);
  assert.deepEqual([s.raw, s.w, s.h, s.ev, s.subidas], [true, 1500, 1000, 0.3, 0]);
  assert.deepEqual(await page.evaluate(() => [historialUndo[1].imgW, historialUndo[1].imgH]), [256, 171]);
  await page.close();
});

test("una vista previa fallida deja completar la restauración del historial de la foto que vuelve", { skip }, async () => {
  const { page } = await e.pagina();
  const historial = await retenerComando(page, "historial_cargar");
  let soltarRota;
  const rota = new Promise((r) => { soltarRota = r; });
  await page.route("**/rota.jpg", async (ruta) => { await rota; await ruta.fulfill({ status: 404, body: "" }); });
  await page.evaluate(() => {
    window.__respuestas = 0;
    const api = window.apiArchivista;
    window.apiArchivista = (c) => { const p = api(c); if (c.cmd === "historial_cargar") p.finally(() => window.__respuestas++); return p; };
  });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/vuelve.jpg" }));
  await historial.llegada(1);
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/q/rota.jpg", data_url: "/rota.jpg" }));
  // The stored history arrives while the other preview is still loading: dropped for now.
  await historial.soltar({ ok: true, encontrado: true, estado: { ev: 3 }, versiones: [] });
  await page.waitForFunction(() => window.__respuestas === 1);
  assert.equal(await page.evaluate(() => S.ev), 0);
  soltarRota();
  await page.waitForFunction(() => S.ev === 3);
  assert.equal(await page.evaluate(() => fotoActual.ruta), "/tmp/q/vuelve.jpg");
  assert.deepEqual(historial.cuerpos().map((c) => c.ruta), ["/tmp/q/vuelve.jpg", "/tmp/q/vuelve.jpg"]);
  await page.close();
});

test("tras una vista previa fallida el RAW pendiente se vuelve a pedir y el botón no queda trabado", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
  const raw = await retenerComando(page, "decodificar_raw14");
  let soltarRota;
  const rota = new Promise((r) => { soltarRota = r; });
  await page.route("**/rota.jpg", async (ruta) => { await rota; await ruta.fulfill({ status: 404, body: "" }); });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/a.nef", es_raw: true, formato: "NEF" }));
  await raw.llegada(1);
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/q/rota.jpg", data_url: "/rota.jpg" }));
  await raw.soltar({ ok: false, msg: "sin sensor" });
  await cmds.alDia();
  soltarRota();
  await raw.llegada(2);
  await page.waitForFunction(() => !raw14Cargando);
  assert.deepEqual(raw.cuerpos().map((c) => c.ruta), ["/tmp/q/a.nef", "/tmp/q/a.nef"]);
  assert.equal(await texto(page, "btnRaw14"), "RAW 14-bit");
  await page.close();
});

test("un cambio hecho antes de que llegue el historial guardado no se pierde", { skip }, async () => {
  const { page } = await e.pagina();
  const historial = await retenerComando(page, "historial_cargar");
  await cargar(page, fotoCargada({ ruta: "/tmp/q/pronto.jpg" }));
  await historial.llegada(1);
  await page.evaluate(() => { S.ev = 0.7; registrarHistorial("EV"); });
  await historial.soltar({ ok: true, encontrado: true, estado: { ev: 3 }, versiones: [] });
  await page.waitForFunction(() => document.getElementById("toast").textContent.includes("historial guardado no aplicado"));
  assert.deepEqual(await page.evaluate(() => [S.ev, historialUndo.length, historialIdx]), [0.7, 2, 1]);
  await page.evaluate(() => deshacerPaso());
  assert.equal(await page.evaluate(() => S.ev), 0);
  await page.close();
});
