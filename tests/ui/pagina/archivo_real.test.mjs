// The archive view against the real archive commands of the test server: a folder with a DNG
// and its edited JPEG, two burst JPEGs and a hostile-named photo; index, tag the open photo,
// reorganise it with an edit's save pending (the edit follows the file), undo, step the show
// over real previews, develop a selection with the current recipe, change roots.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, texto, toastsVistos, vigilarAtendidos } from "../kit/navegador.mjs";
import { comandoDisponible } from "../kit/servidor.mjs";
import { jpegDesdeNavegador } from "../kit/imagenes.mjs";
import { dngLineal } from "../motor/dng_lineal.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
const HOSTIL = "\"'<b>$&";

// Each JPEG of its own size, so no two files are copies of one photo.
async function carpetaDePrueba(page) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-archivo-real-"));
  fs.writeFileSync(path.join(dir, "retrato.dng"), dngLineal(32, 24, (x, y) => [4000 + x * 100, 3000 + y * 100, 2000]));
  const nombres = ["retrato_edit.jpg", "rafaga_01.jpg", "rafaga_02.jpg", HOSTIL + ".jpg"];
  for (let i = 0; i < nombres.length; i++) fs.writeFileSync(path.join(dir, nombres[i]), await jpegDesdeNavegador(page, 40 + 2 * i, 30));
  return dir;
}

test("ida y vuelta con el archivo real: indexar, etiquetar, ordenar con un guardado pendiente, deshacer, otra raíz, muestra", { skip }, async (t) => {
  const { page } = await e.pagina({ reloj: true });
  for (const cmd of ["archivista_indexar", "archivista_ejecutar_orden", "historial_cargar"]) {
    if (!(await comandoDisponible(page, cmd))) { await page.close(); t.skip(cmd + " aún no está en el servidor"); return; }
  }
  await vigilarAtendidos(page);
  const jpeg = await jpegDesdeNavegador(page, 48, 32);
  const dir = await carpetaDePrueba(page);
  const otra = fs.mkdtempSync(path.join(os.tmpdir(), "quill-archivo-otra-"));
  fs.writeFileSync(path.join(otra, "sola.jpg"), jpeg);
  try {
    await page.click('#rail [data-disc="archivista"]');
    e.servidor.responderDialogo(dir);
    await page.locator("#panelBody button", { hasText: "Elegir carpeta" }).click();
    await esperarAtendidos(page, "api archivista_indexar");
    const items = await page.evaluate(() => archivistaFiltrar().map((x) => [x.nombre, x._stackCount]));
    assert.deepEqual(items.filter(([, n]) => n > 1), [["retrato.dng", 2]]);
    assert.equal(items.length, 4);
    assert.ok(items.some(([n]) => n === HOSTIL + ".jpg"));
    assert.equal(await texto(page, "toast"), "Archivista listo: 5 fotos en " + await page.evaluate(() => Math.round(archivistaState.resumen.tiempo_ms)) + " ms");

    // Open the burst photo from the list and tag it.
    const abierta = path.join(dir, "rafaga_01.jpg");
    await page.evaluate((r) => archivistaAbrirRuta(r), abierta);
    await page.waitForFunction((r) => fotoMostrada.ruta === r, abierta);
    await esperarAtendidos(page, "api historial_cargar");
    await page.evaluate(() => renderPanelDerecho());
    await page.fill("#archCli", "Núñez " + HOSTIL);
    await page.fill("#archTema", "Boda");
    // The tag and the recipe are saved side by side: each reply puts up its own toast.
    const antes = (await toastsVistos(page)).length;
    await page.locator("#panelBody button", { hasText: "💾 Archivar foto + revelado" }).click();
    await esperarAtendidos(page, "api archivista_actualizar");
    await esperarAtendidos(page, "api guardar_sidecar");
    assert.deepEqual((await toastsVistos(page)).slice(antes).sort(), ["Ficha guardada en .qmvdb", "Receta guardada: rafaga_01.jpg.qmv"]);
    assert.deepEqual(await page.evaluate((r) => { const x = archivistaState.resumen.registros.find((y) => y.ruta === r); return [x.cliente, x.tema]; }, abierta),
      ["Núñez " + HOSTIL, "Boda"]);
    await page.evaluate((r) => archivistaState.seleccionRaw.add(r), path.join(dir, "rafaga_02.jpg"));

    // An edit whose save is still pending when the photo moves.
    await page.evaluate(() => { S.ev = 0.625; registrarHistorial("EV"); });
    await page.selectOption("#archEstrategia", "cronologica");
    await page.locator("#panelBody button", { hasText: "Simular (Dry-Run)" }).click();
    await esperarAtendidos(page, "api archivista_simular_orden");
    await page.locator("#panelBody button", { hasText: "Confirmar y Ordenar" }).click();
    await esperarAtendidos(page, "api archivista_ejecutar_orden");
    const nueva = await page.evaluate(() => fotoActual.ruta);
    assert.notEqual(nueva, abierta);
    assert.ok(nueva.startsWith(dir + "/") && nueva.endsWith("/rafaga_01.jpg"), nueva);
    assert.ok(fs.existsSync(nueva));
    const movidos = (await texto(page, "toast")).match(/^Orden completado: (\d+) archivos organizados$/);
    assert.ok(movidos && Number(movidos[1]) >= 2, await texto(page, "toast"));
    const sel = await page.evaluate(() => Array.from(archivistaState.seleccionRaw));
    assert.equal(sel.length, 1);
    assert.ok(sel[0].endsWith("/rafaga_02.jpg") && sel[0] !== path.join(dir, "rafaga_02.jpg") && fs.existsSync(sel[0]), sel[0]);
    await page.clock.runFor(650);
    await page.waitForFunction(async (r) => (await apiArchivista({ cmd: "historial_cargar", ruta: r })).encontrado === true, nueva);
    const h = await page.evaluate(async ([a, b]) => [await apiArchivista({ cmd: "historial_cargar", ruta: a }), await apiArchivista({ cmd: "historial_cargar", ruta: b })], [nueva, abierta]);
    assert.equal(h[0].estado.ev, 0.625);
    assert.equal(h[1].encontrado, false);
    assert.equal(fs.existsSync(abierta + ".qmv"), false);
    assert.deepEqual(fs.readdirSync(dir).filter((n) => n.endsWith(".qmv")), []);

    // Undo brings the open photo back to its first path.
    await page.evaluate(() => archivistaDeshacerOrden());
    assert.equal(await texto(page, "toast"), "Reorganización revertida: " + movidos[1] + " archivos restaurados");
    assert.equal(await page.evaluate(() => fotoActual.ruta), abierta);
    assert.ok(fs.existsSync(abierta));
    await page.evaluate(() => archivistaDeshacerOrden());
    assert.equal(await texto(page, "toast"), "No hay reorganización reciente para deshacer");

    // The show over real previews.
    await page.evaluate(() => renderPanelDerecho());
    await page.locator("#panelBody button", { hasText: "🏛 Muestra en Pantalla" }).click();
    await page.waitForFunction(() => document.getElementById("corvaneImg").src.startsWith("data:image/"));
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => corvaneState.cacheUrls.size >= 2);
    assert.equal(await texto(page, "corvaneCount"), "3 / 4");
    await page.keyboard.press("Escape");

    // A batch with the current develop: each selected photo gets a sidecar holding it, the
    // records show it after the re-index; an empty selection and a refusal are toasted.
    const hostil = path.join(dir, HOSTIL + ".jpg"), rafaga = path.join(dir, "rafaga_02.jpg");
    await page.evaluate(() => { S.ev = 0.75; S.sombras = -0.25; archivistaLimpiarSel(); renderPanelDerecho(); });
    await page.locator("#panelBody button", { hasText: "⚡ Revelar (0)" }).click();
    assert.equal(await texto(page, "toast"), "Marcá al menos un RAW o foto con la casilla para revelar");
    await page.evaluate((rs) => { for (const r of rs) archivistaState.seleccionRaw.add(r); renderPanelDerecho(); }, [hostil, rafaga]);
    assert.equal(await page.locator("#archEstiloLote").inputValue(), "");
    await page.locator("#panelBody button", { hasText: "⚡ Revelar (2)" }).click();
    await esperarAtendidos(page, "api aplicar_revelado_rutas");
    await esperarAtendidos(page, "api archivista_indexar", 2);
    for (const foto of [hostil, rafaga]) {
      const receta = JSON.parse(fs.readFileSync(foto + ".qmv", "utf8"));
      assert.deepEqual([receta.exposicion_ev, receta.sombras], [0.75, -0.25], foto);
    }
    assert.deepEqual(await page.evaluate((rs) => rs.map((r) => archivistaState.resumen.registros.find((x) => x.ruta === r).tiene_qmv), [hostil, rafaga]),
      [true, true]);
    fs.rmSync(rafaga);
    fs.rmSync(hostil);
    await page.locator("#panelBody button", { hasText: "⚡ Revelar (2)" }).click();
    await esperarAtendidos(page, "api aplicar_revelado_rutas", 2);
    assert.equal(await texto(page, "toast"), "Seleccioná al menos un archivo RAW o foto válida");
    assert.equal(await page.evaluate(() => archivistaState.seleccionRaw.size), 2);

    // Another root: the selection goes.
    e.servidor.responderDialogo(otra);
    await page.locator("#panelBody button", { hasText: "Cambiar carpeta..." }).click();
    await esperarAtendidos(page, "api archivista_indexar", 3);
    assert.deepEqual(await page.evaluate(() => [archivistaState.resumen.raiz, archivistaState.seleccionRaw.size]), [otra, 0]);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(otra, { recursive: true, force: true });
  }
});
