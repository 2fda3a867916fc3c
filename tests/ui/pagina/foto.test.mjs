// Showing opened photos: orientation, metadata line, recipe versus stored history, the drop
// script path, hostile names and a real orientation-6 JPEG through cargar_ruta.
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
  await cmds.alDia();
  assert.equal(cmds.filter((c) => c.cmd === "historial_cargar").length, 0);

  await cargar(page, fotoCargada({ ruta: "/tmp/q/sin_receta.jpg", tiempo_ms: 3.6, receta_sidecar: null }));
  await page.waitForFunction(() => toast && document.getElementById("toast").textContent.includes("lista en GPU"));
  assert.deepEqual(cmds.filter((c) => c.cmd === "historial_cargar").map((c) => c.cuerpo.ruta), ["/tmp/q/sin_receta.jpg"]);
  assert.equal(await texto(page, "toast"), "sin_receta.jpg lista en GPU (4 ms)");
  assert.deepEqual(await page.evaluate(() => historialUndo.map((p) => p.label)), ["RAW inicial"]);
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
  assert.equal(await page.evaluate(() => document.querySelectorAll("#fotoMetaQuick *, #exifStrip :not(.exif-celda), #toast *").length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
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
