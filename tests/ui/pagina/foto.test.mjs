// Showing opened photos: orientation, metadata line, recipe versus stored history, loads that
// race, previews that fail, the drop script path, hostile names, the delayed RAW request and a
// real orientation-6 JPEG through cargar_ruta.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { registrarComandos, texto } from "../kit/navegador.mjs";
import { comandoDisponible } from "../kit/servidor.mjs";
import { fotoCargada, guionSoltar, exifVacio, RECETA } from "../kit/foto.mjs";
import { jpegDesdeNavegador, conOrientacionExif } from "../kit/imagenes.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

// Hands a photo to the page as a reply would and waits until its picture is shown.
async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}
const estado = (page) => page.evaluate(() => ({ rot90: S.rot90, flipH: S.flipH, flipV: S.flipV, corteRaw: S.corteRaw,
  oriR90: fotoActual.oriR90, oriFlipH: fotoActual.oriFlipH, ruta: fotoActual.ruta, ev: S.ev }));

test("orientación EXIF 1, 5, 6 y 8: cuartos de vuelta, espejo y línea de metadatos", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const casos = [
    [1, 0, false, "uno.jpg · 60×40 · Apaisada (JPG · ISO 400) · 13 ms"],
    [5, 1, true, "cinco.jpg · 40×60 · Vertical (JPG · ISO 400) · 13 ms"],
    [6, 1, false, "seis.jpg · 40×60 · Vertical (JPG · ISO 400) · 13 ms"],
    [8, 3, false, "ocho.jpg · 40×60 · Vertical (JPG · ISO 400) · 13 ms"],
    [0, 0, false, "cero.jpg · 60×40 · Apaisada (JPG · ISO 400) · 13 ms"],
  ];
  const nombres = { 1: "uno", 5: "cinco", 6: "seis", 8: "ocho", 0: "cero" };
  await page.evaluate(() => { S.flipV = true; S.corteRaw = { w: 0.5 }; });
  for (const [ori, rot90, flipH, linea] of casos) {
    await cargar(page, fotoCargada({ ruta: `/tmp/q/${nombres[ori]}.jpg`, exif: exifVacio({ orientacion: ori, iso: 400 }) }));
    const s = await estado(page);
    assert.deepEqual([s.rot90, s.flipH, s.flipV, s.corteRaw, s.oriR90, s.oriFlipH], [rot90, flipH, false, null, rot90, flipH], `orientación ${ori}`);
    assert.equal(await texto(page, "fotoMetaQuick"), linea);
    const lienzo = await page.evaluate(() => [glCanvas.width, glCanvas.height]);
    assert.deepEqual(lienzo, rot90 & 1 ? [40, 60] : [60, 40], `lienzo con orientación ${ori}`);
    assert.deepEqual(await page.evaluate(() => [expAncho.value, expAlto.value]), rot90 & 1 ? ["40", "60"] : ["60", "40"]);
  }
  assert.equal(await page.evaluate(() => dropHint.style.display), "none");
  assert.deepEqual(errores, []);
  await page.close();
});

test("obturador y botón RAW según la foto", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/a.nef", formato: "NEF", es_raw: true, exif: exifVacio({ disparos_obturador: 50000 }) }));
  assert.equal(await texto(page, "shutterPill"), "OBTURADOR 50.000 (50.0% usado)");
  assert.deepEqual(await page.evaluate(() => [shutterPill.style.display, btnRaw14.style.display, btnRaw14.textContent]),
    ["inline-block", "inline-flex", "RAW 14-bit"]);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/b.jpg" }));
  assert.deepEqual(await page.evaluate(() => [shutterPill.style.display, btnRaw14.style.display]), ["none", "none"]);
  await page.close();
});

test("con receta .qmv se aplica y no se pide historial; sin ella se pide historial_cargar", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/con_receta.jpg", tiempo_ms: 7.4, receta_sidecar: RECETA }));
  assert.equal(await texto(page, "toast"), "Foto cargada + receta .qmv aplicada (7 ms)");
  assert.deepEqual(await page.evaluate(() => [S.ev, S.sombras, S.satOklch, historialUndo.length]), [0.75, 0.5, 1.25, 1]);
  await page.waitForTimeout(100);
  assert.equal(cmds.filter((c) => c.cmd === "historial_cargar").length, 0);

  await cargar(page, fotoCargada({ ruta: "/tmp/q/sin_receta.jpg", tiempo_ms: 3.6, receta_sidecar: null }));
  await page.waitForFunction(() => toast && document.getElementById("toast").textContent.includes("lista en GPU"));
  assert.deepEqual(cmds.filter((c) => c.cmd === "historial_cargar").map((c) => c.cuerpo.ruta), ["/tmp/q/sin_receta.jpg"]);
  assert.equal(await texto(page, "toast"), "sin_receta.jpg lista en GPU (4 ms)");
  assert.deepEqual(await page.evaluate(() => historialUndo.map((p) => p.label)), ["RAW inicial"]);
  await page.close();
});

test("dos cargas que se cruzan: queda la última pedida, sin restos de la otra", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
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
  await page.waitForTimeout(300);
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
  await page.waitForTimeout(300);
  assert.equal((await estado(page)).ev, 0);
  assert.equal(await texto(page, "toast"), "nueva.jpg lista en GPU (13 ms)");
  await page.close();
});

test("una vista previa que no carga devuelve la foto anterior y no guarda nada a su nombre", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const cmds = registrarComandos(page);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/buena.jpg", exif: exifVacio({ disparos_obturador: 1000 }) }));
  await page.evaluate(() => { S.ev = 1.5; registrarHistorial("EV"); });
  await page.evaluate((f) => window.__onFotoCargada(f),
    fotoCargada({ ruta: "/tmp/q/rota.nef", nombre: "rota.nef", es_raw: true, data_url: "data:image/jpeg;base64,AAAA" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("No se pudo"));
  assert.equal(await texto(page, "toast"), "No se pudo mostrar la vista previa de rota.nef");
  assert.deepEqual(await page.evaluate(() => [fotoActual.ruta, fotoActual.esRaw, S.ev, btnRaw14.style.display,
    shutterPill.style.display]), ["/tmp/q/buena.jpg", false, 1.5, "none", "inline-block"]);
  await page.clock.runFor(2000);
  const guardados = cmds.filter((c) => c.cmd === "historial_guardar");
  assert.deepEqual(guardados.map((c) => c.cuerpo.ruta), ["/tmp/q/buena.jpg"]);
  assert.equal(guardados[0].cuerpo.estado.ev, 1.5);
  await page.close();
});

test("foto soltada: el guion de la ingesta con la forma de registro", { skip }, async () => {
  const { page } = await e.pagina();
  const foto = fotoCargada({ ruta: "/tmp/q/soltada.jpg", tiempo_ms: 21.2, exif: exifVacio({ orientacion: 8, iso: 100 }) });
  const guion = guionSoltar(foto);
  assert.match(guion, /^if\(window\.__onFotoCargada\)window\.__onFotoCargada\(\{"ruta":/);
  await page.evaluate(guion);
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/q/soltada.jpg");
  assert.equal(await texto(page, "fotoMetaQuick"), "soltada.jpg · 40×60 · Vertical (JPG · ISO 100) · 21 ms");
  assert.equal((await estado(page)).rot90, 3);
  await page.evaluate('if(window.__onNotificacion)window.__onNotificacion("Formato no soportado");');
  assert.equal(await texto(page, "statusLeft"), "DRUVO · Formato no soportado");
  await page.close();
});

test("un nombre de archivo hostil se muestra como texto", { skip }, async () => {
  const { page } = await e.pagina();
  const nombre = `<img src=x onerror="window.__pwned=1">"a'.jpg`;
  await cargar(page, fotoCargada({ ruta: "/tmp/q/" + nombre, nombre,
    exif: exifVacio({ camara: "<b>Cam</b>", iso: "<i>1</i>" }) }));
  await page.waitForTimeout(100);
  assert.ok((await texto(page, "fotoMetaQuick")).startsWith(nombre + " · "));
  assert.equal(await page.evaluate(() => document.querySelectorAll("#fotoMetaQuick *, #exifStrip *, #toast *").length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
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

test("JPEG real con orientación 6 por cargar_ruta", { skip }, async (t) => {
  const { page } = await e.pagina();
  const jpeg = conOrientacionExif(await jpegDesdeNavegador(page, 64, 40), 6);
  const ruta = path.join(e.servidor.dir, "girada 6.jpg");
  fs.writeFileSync(ruta, jpeg);
  if (!(await comandoDisponible(page, "cargar_ruta", { ruta: "" }))) {
    await page.close();
    t.skip("cargar_ruta aún no está en el servidor");
    return;
  }
  await page.evaluate((r) => archivistaAbrirRuta(r), ruta);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, ruta, { timeout: 10000 });
  const s = await estado(page);
  assert.deepEqual([s.rot90, s.flipH], [1, false]);
  assert.match(await texto(page, "fotoMetaQuick"), /^girada 6\.jpg · 40×64 · Vertical \(JPG\) · \d+ ms$/);
  assert.deepEqual(await page.evaluate(() => [glCanvas.width, glCanvas.height]), [40, 64]);
  await page.close();
});
