// Named versions through the real history store, the module switch with undo, the EXIF strip
// and the RGB probe's pace and reading.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { fotoCargada, exifVacio } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}
const selector = (page) => page.evaluate(() => ({ valor: selVersion.value, textos: Array.from(selVersion.options).map((o) => o.text) }));
const pila = (page) => page.evaluate(() => ({ n: historialUndo.length, label: historialUndo[historialIdx].label, ev: S.ev }));
const guardado = (page, ruta) => page.evaluate((r) => apiArchivista({ cmd: "historial_cargar", ruta: r }), ruta);

test("versiones: cargar es un paso con el título del módulo, Actual no cambia nada, la última guardada llega al historial de su foto", { skip }, async () => {
  const { page, errores } = await e.pagina({ reloj: true });
  await vigilarAtendidos(page);
  const A = "/tmp/q/versiones/A.jpg", B = "/tmp/q/versiones/B.jpg";
  await cargar(page, fotoCargada({ ruta: A }));
  await esperarAtendidos(page, "api historial_cargar", 1);
  await page.evaluate(() => { S.ev = 0.5; registrarHistorial("ev"); guardarNuevaVersion(); S.ev = 1; registrarHistorial("ev 2"); });
  assert.equal(await texto(page, "toast"), "Versión guardada: V1");
  const antes = await pila(page);
  await page.selectOption("#selVersion", "0");
  let p = await pila(page);
  assert.deepEqual([p.n, p.label, p.ev], [antes.n + 1, "EXPOSICIÓN & LUZ", 0.5]);
  assert.equal(await texto(page, "toast"), "Versión cargada: V1");
  assert.deepEqual(await selector(page), { valor: "0", textos: ["Actual", "V1"] });
  await page.selectOption("#selVersion", "actual");
  assert.deepEqual(await pila(page), p, "Actual no cambia nada");
  await page.evaluate(() => deshacerPaso());
  assert.equal((await pila(page)).ev, 1, "deshacer vuelve al estado de antes de cargar");

  // Saved as the very last action, then the next photo at once: it is stored for A only.
  await page.evaluate(() => { S.bnActivo = true; guardarNuevaVersion(); });
  assert.deepEqual((await selector(page)).textos, ["Actual", "V1", "V2 (Quill B&N)"]);
  await cargar(page, fotoCargada({ ruta: B }));
  assert.deepEqual(await selector(page), { valor: "actual", textos: ["Actual"] }, "B no muestra las versiones de A");
  await page.waitForFunction(async (r) => {
    const x = await apiArchivista({ cmd: "historial_cargar", ruta: r });
    return x.encontrado === true && Array.isArray(x.versiones) && x.versiones.length === 2;
  }, A);
  assert.deepEqual((await guardado(page, A)).versiones.map((v) => v.nombre), ["V1", "V2 (Quill B&N)"]);
  await page.evaluate(() => { S.ev = 0.2; registrarHistorial("B"); });
  await page.clock.runFor(650);
  await page.waitForFunction(async (r) => (await apiArchivista({ cmd: "historial_cargar", ruta: r })).encontrado === true, B);
  assert.deepEqual((await guardado(page, B)).versiones, [], "ninguna versión de A guardada bajo B");
  await cargar(page, fotoCargada({ ruta: A }));
  await page.waitForFunction(() => selVersion.options.length === 3);
  assert.deepEqual((await selector(page)).textos, ["Actual", "V1", "V2 (Quill B&N)"], "A vuelve con sus versiones");

  // A snapshot that does not parse: a toast, S untouched, no step.
  await page.evaluate(() => { versionesFoto.push({ nombre: "Rota", snap: "{no es json" }, { nombre: "Número", snap: 7 }); actualizarSelectorVersiones(); });
  for (const [val, nombre] of [["2", "Rota"], ["3", "Número"]]) {
    const s0 = await page.evaluate(() => [JSON.stringify(S), historialUndo.length]);
    await page.selectOption("#selVersion", val);
    assert.equal(await texto(page, "toast"), `No se pudo cargar la versión ${nombre}: sus datos están dañados`);
    assert.deepEqual(await page.evaluate(() => [JSON.stringify(S), historialUndo.length]), s0);
  }
  // An older snapshot lacking keys loads over the defaults.
  await page.evaluate(() => { versionesFoto.push({ nombre: "Vieja", snap: JSON.stringify({ ev: 0.3 }) }); actualizarSelectorVersiones(); });
  await page.selectOption("#selVersion", "4");
  assert.deepEqual(await page.evaluate(() => [S.ev, Array.isArray(S.capas), typeof S.curvas.rgb]), [0.3, true, "object"]);
  assert.deepEqual(errores, []);
  await page.close();
});

test("interruptor de módulo: curvas apagadas y un deslizador se deshacen juntos; la tira EXIF", { skip }, async () => {
  const { page, errores } = await e.pagina();
  assert.deepEqual(await page.evaluate(() => Array.from(exifStrip.children).map((c) => c.textContent)), ["ISO —", "— mm", "f/—", "— s"]);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/modulo.jpg", exif: exifVacio({ iso: 200, focal_mm: 23.46, apertura: 2.8, velocidad_texto: "<b>1/60</b>" }) }));
  assert.deepEqual(await page.evaluate(() => Array.from(exifStrip.children).map((c) => c.textContent)), ["ISO 200", "23.5 mm", "f/2.8", "<b>1/60</b>"]);
  await page.evaluate(() => activarDisciplina("curvas"));
  const n0 = await page.evaluate(() => historialUndo.length);
  await page.click("#modSwitchChk");
  assert.equal(await texto(page, "toast"), "CURVAS DE TONOS C¹: Desactivado temporalmente");
  assert.deepEqual(await page.evaluate(() => [S.modActivos.curvas, historialUndo.length]), [false, n0], "sin paso propio");
  await page.evaluate(() => { onSlider("curvaSat", 1.4); registrarHistorial(); });
  await page.evaluate(() => deshacerPaso());
  assert.deepEqual(await page.evaluate(() => [S.modActivos.curvas, S.curvaSat, modSwitchChk.checked]), [true, 1, true]);
  assert.deepEqual(errores, []);
  await page.close();
});

test("sonda RGB: a lo sumo una muestra cada 45 ms y el gris 128 leído como tal", { skip }, async () => {
  const { page, errores } = await e.pagina({ reloj: true });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/gris.png", ancho: 64, alto: 48, color: [128, 128, 128] }));
  const caja = await page.evaluate(() => { const r = glCanvas.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });
  await page.evaluate(() => {
    window.__cambios = 0;
    new MutationObserver(() => { window.__cambios++; }).observe(rgbCursor, { childList: true, characterData: true, subtree: true });
  });
  for (let i = 0; i < 100; i++) {
    await page.mouse.move(caja.x + caja.w * (0.1 + 0.8 * (i / 100)), caja.y + caja.h / 2);
    await page.clock.runFor(10);
  }
  const cambios = await page.evaluate(() => window.__cambios);
  assert.ok(cambios >= 15 && cambios <= 23, `cambios de la sonda en 1 s: ${cambios}`);
  const m = (await texto(page, "rgbCursor")).match(/^R: (\d+) · G: (\d+) · B: (\d+)$/);
  assert.ok(m, await texto(page, "rgbCursor"));
  for (const v of m.slice(1)) assert.ok(Math.abs(Number(v) - 128) <= 1, `canal ${v}`);
  // A canvas displayed 0 px wide reads nothing.
  await page.evaluate(() => { glCanvas.style.width = "0px"; rgbCursor.textContent = "sin leer"; });
  await page.clock.runFor(100);
  await page.mouse.move(caja.x + 2, caja.y + 2);
  assert.equal(await texto(page, "rgbCursor"), "sin leer");
  assert.deepEqual(errores, []);
  await page.close();
});
