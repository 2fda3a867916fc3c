// Photo loads that overlap or fail: every continuation of a load that is no longer the latest
// drops out (picture, history restore, the delayed RAW request).
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, registrarComandos, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { fotoCargada, exifVacio } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

// Hands a photo to the page as a reply would and waits until its picture is shown.
async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}
const estado = (page) => page.evaluate(() => ({ rot90: S.rot90, flipH: S.flipH, flipV: S.flipV, corteRaw: S.corteRaw,
  oriR90: fotoActual.oriR90, oriFlipH: fotoActual.oriFlipH, ruta: fotoActual.ruta, ev: S.ev }));

test("dos cargas que se cruzan: queda la última pedida, sin restos de la otra", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
  await vigilarAtendidos(page);
  let soltarLenta;
  const lenta = new Promise((r) => { soltarLenta = r; });
  const pngA = fotoCargada({ ancho: 30, alto: 20 }).data_url;
  await page.route("**/lenta.png", async (ruta) => {
    await lenta;
    await ruta.fulfill({ status: 200, contentType: "image/png", body: Buffer.from(pngA.split(",")[1], "base64") });
  });
  const fotoA = fotoCargada({ ruta: "/tmp/q/A.jpg", data_url: "/lenta.png", exif: exifVacio({ orientacion: 6 }) });
  const fotoB = fotoCargada({ ruta: "/tmp/q/B.jpg", ancho: 50, alto: 50 });
  await page.evaluate((f) => window.__onFotoCargada(f), fotoA);
  await cargar(page, fotoB);
  soltarLenta();
  await esperarAtendidos(page, "img /lenta.png");
  await cmds.alDia();
  const s = await estado(page);
  assert.equal(s.ruta, "/tmp/q/B.jpg");
  assert.equal(s.rot90, 0);
  assert.equal(await page.evaluate(() => imagenOriginalFuente.naturalWidth), 50);
  assert.match(await texto(page, "fotoMetaQuick"), /^B\.jpg · 50×50/);
  assert.deepEqual(cmds.filter((c) => c.cmd === "historial_cargar").map((c) => c.cuerpo.ruta), ["/tmp/q/B.jpg"]);
  await page.close();
});

test("historial que llega tarde para una foto que ya no está se descarta", { skip }, async () => {
  const { page } = await e.pagina();
  await vigilarAtendidos(page);
  let soltar;
  const retenida = new Promise((r) => { soltar = r; });
  await page.route("**/api", async (ruta) => {
    const cuerpo = JSON.parse(ruta.request().postData());
    if (cuerpo.cmd === "historial_cargar" && cuerpo.ruta === "/tmp/q/vieja.jpg") {
      await retenida;
      return ruta.fulfill({ status: 200, contentType: "application/json",
        body: JSON.stringify({ ok: true, encontrado: true, estado: { ev: 3 }, versiones: [] }) });
    }
    return ruta.fallback();
  });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/vieja.jpg" }));
  await cargar(page, fotoCargada({ ruta: "/tmp/q/nueva.jpg" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent === "nueva.jpg lista en GPU (13 ms)");
  soltar();
  await esperarAtendidos(page, "api historial_cargar", 2);
  assert.equal((await estado(page)).ev, 0);
  assert.equal(await texto(page, "toast"), "nueva.jpg lista en GPU (13 ms)");
  await page.close();
});

test("una vista previa que no carga devuelve la foto anterior y no guarda nada a su nombre", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const cmds = registrarComandos(page);
  await vigilarAtendidos(page);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/buena.jpg", exif: exifVacio({ disparos_obturador: 1000 }) }));
  // The photo settles first: its stored history answered, no toast of its own still to come.
  await esperarAtendidos(page, "api historial_cargar");
  await page.evaluate(() => { S.ev = 1.5; registrarHistorial("EV"); });
  await page.evaluate((f) => window.__onFotoCargada(f),
    fotoCargada({ ruta: "/tmp/q/rota.nef", nombre: "rota.nef", es_raw: true, data_url: "data:image/jpeg;base64,AAAA" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("No se pudo"));
  assert.equal(await texto(page, "toast"), "No se pudo mostrar la vista previa de rota.nef");
  assert.deepEqual(await page.evaluate(() => [fotoActual.ruta, fotoActual.esRaw, S.ev, btnRaw14.style.display,
    shutterPill.style.display]), ["/tmp/q/buena.jpg", false, 1.5, "none", "inline-block"]);
  await page.clock.runFor(2000);
  await cmds.alDia();
  const guardados = cmds.filter((c) => c.cmd === "historial_guardar");
  assert.deepEqual(guardados.map((c) => c.cuerpo.ruta), ["/tmp/q/buena.jpg"]);
  assert.equal(guardados[0].cuerpo.estado.ev, 1.5);
  await page.close();
});

test("RAW: el cuadro decodificado se pide a los 60 ms sólo si la foto sigue en pantalla", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  await page.evaluate(() => { window.__pedidas = []; window.activarRaw14Bit = () => window.__pedidas.push(fotoActual.ruta); });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/r1.nef", formato: "NEF", es_raw: true }));
  await page.clock.runFor(59);
  assert.deepEqual(await page.evaluate(() => window.__pedidas), []);
  await page.clock.runFor(1);
  assert.deepEqual(await page.evaluate(() => window.__pedidas), ["/tmp/q/r1.nef"]);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/r2.nef", formato: "NEF", es_raw: true }));
  await page.clock.runFor(30);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/j.jpg" }));
  await page.clock.runFor(100);
  assert.deepEqual(await page.evaluate(() => window.__pedidas), ["/tmp/q/r1.nef"]);
  await page.close();
});

