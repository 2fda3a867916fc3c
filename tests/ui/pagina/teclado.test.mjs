// The page's keyboard, the right panel's resizer and the two resets (undo of R, what Reset RAW
// deletes on disk).
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { texto } from "../kit/navegador.mjs";
import { fotoCargada, RECETA } from "../kit/foto.mjs";
import { jpegDesdeNavegador } from "../kit/imagenes.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}
const clase = (page, id, c) => page.evaluate(([i, k]) => document.getElementById(i).classList.contains(k), [id, c]);

test("teclado en la página: Tab, F11, foco en campos, listas y botones, Escape por orden", { skip }, async () => {
  const { page, errores } = await e.pagina();
  await page.keyboard.press("Tab");
  assert.deepEqual([await clase(page, "appRoot", "right-collapsed"), await page.evaluate(() => btnTogglePanel.style.display)], [true, ""]);
  assert.equal(await texto(page, "btnTogglePanel"), "⟨ Desplegar panel");
  await page.keyboard.press("Tab");
  assert.deepEqual([await clase(page, "appRoot", "right-collapsed"), await page.evaluate(() => btnTogglePanel.style.display)], [false, "none"]);
  for (const esperado of [true, false]) {
    await page.keyboard.press("F11");
    assert.equal(await clase(page, "appRoot", "fullscreen-canvas"), esperado);
  }

  // Typed into a field the keys are the field's; on a select or a button they act.
  await page.evaluate(() => { S.ev = 0.5; abrirModal("modalExportar"); });
  await page.focus("#expAncho");
  await page.keyboard.press("r");
  await page.keyboard.press("3");
  assert.deepEqual(await page.evaluate(() => [S.ev, disciplinaActual, expAncho.value.includes("r3")]), [0.5, "exposicion", true]);
  await page.evaluate(() => cerrarModal("modalExportar"));
  await page.focus("#selPerfil");
  await page.keyboard.press("3");
  assert.equal(await page.evaluate(() => disciplinaActual), "curvas", "una lista con el foco no tapa los atajos");
  await page.focus("#btnCompare2Up");
  for (const combo of ["Control+r", "Alt+r"]) {
    await page.keyboard.press(combo);
    assert.equal(await page.evaluate(() => S.ev), 0.5, combo + " no restablece");
  }
  await page.keyboard.press("r");
  assert.deepEqual([await page.evaluate(() => S.ev), await texto(page, "toast")], [0, "Ajustes restablecidos"]);

  // Escape closes the command bar first, then the crop frame, then full screen.
  await page.evaluate(() => {
    let barra = document.getElementById("cmdPaletteModal");
    if (!barra) { barra = document.createElement("div"); barra.id = "cmdPaletteModal"; document.body.appendChild(barra); }
    barra.classList.add("open");
    toggleRecorte();
    togglePantallaCompleta();
  });
  const estado = () => page.evaluate(() => [cmdPaletteModal.classList.contains("open"), cropRect.activo, appRoot.classList.contains("fullscreen-canvas")]);
  const pasos = [];
  for (let i = 0; i < 3; i++) { await page.keyboard.press("Escape"); pasos.push(await estado()); }
  assert.deepEqual(pasos, [[false, true, true], [false, false, true], [false, false, false]]);
  assert.deepEqual(errores, []);
  await page.close();
});

test("redimensionador: 560 px a la izquierda, 260 px a la derecha, soltar fuera de la ventana termina", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const ancho = () => page.evaluate(() => getComputedStyle(rightPanel).width);
  const h = await page.evaluate(() => { const r = panelResizer.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  assert.equal(await ancho(), "296px");
  await page.mouse.move(h.x, h.y);
  await page.mouse.down();
  assert.equal(await clase(page, "panelResizer", "dragging"), true);
  await page.mouse.move(5, h.y, { steps: 4 });
  assert.equal(await ancho(), "560px");
  await page.mouse.move(1470, h.y, { steps: 4 });
  assert.equal(await ancho(), "260px");
  await page.mouse.move(1000, h.y);
  assert.equal(await ancho(), "432px");
  await page.mouse.move(1700, 950);
  await page.mouse.up();
  assert.equal(await clase(page, "panelResizer", "dragging"), false, "soltar fuera de la ventana termina el arrastre");
  const soltado = await ancho();
  await page.mouse.move(700, h.y);
  assert.equal(await ancho(), soltado, "soltado, el panel no sigue al puntero");
  assert.equal(await page.evaluate(() => document.body.style.cursor), "");
  assert.deepEqual(errores, []);
  await page.close();
});

test("R y Ctrl+Z: vuelven la edición y el recorte, las versiones quedan; el reset tras un recorte muestra la foto entera", { skip }, async () => {
  const { page, errores } = await e.pagina();
  await cargar(page, fotoCargada({ ruta: "/tmp/q/reset.png", ancho: 80, alto: 40 }));
  await page.evaluate(() => {
    S.ev = 0.5; registrarHistorial("ev");
    toggleRecorte();
    Object.assign(cropRect, { x: 0, y: 0, w: 0.5, h: 1 });
    aplicarRecorteActual();
    guardarNuevaVersion();
  });
  const vista = () => page.evaluate(() => ({ ev: S.ev, w: fotoActual.ancho, h: fotoActual.alto, lienzo: [glCanvas.width, glCanvas.height],
    versiones: versionesFoto.length, label: historialUndo[historialIdx].label, base: imagenOriginalFuente === imagenOriginalBase }));
  const recortada = await vista();
  assert.deepEqual([recortada.w, recortada.base], [40, false]);
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press("r");
  assert.deepEqual(await vista(), { ev: 0, w: 80, h: 40, lienzo: [80, 40], versiones: 1, label: "Ajustes restablecidos", base: true });
  await page.keyboard.press("Control+z");
  const deshecha = await vista();
  assert.deepEqual([deshecha.ev, deshecha.w, deshecha.lienzo, deshecha.versiones, deshecha.base], [0.5, 40, recortada.lienzo, 1, false]);
  await page.keyboard.press("Control+Shift+z");
  assert.equal((await vista()).ev, 0, "Ctrl+Shift+Z rehace");
  assert.deepEqual(errores, []);
  await page.close();
});

test("Reset RAW borra la receta .qmv y el historial guardado; el Reset del panel no borra nada", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const dir = fs.mkdtempSync(path.join(e.servidor.dir, "reset-"));
  const ruta = path.join(dir, "con receta.jpg");
  fs.writeFileSync(ruta, await jpegDesdeNavegador(page, 64, 40));
  assert.equal((await page.evaluate((b) => apiArchivista(b), { cmd: "guardar_sidecar", ruta, receta: RECETA })).ok, true);
  const sidecar = fs.readdirSync(dir).filter((n) => n !== "con receta.jpg");
  assert.equal(sidecar.length, 1, "la receta está junto a la foto");
  await page.evaluate((r) => enviarDruvo("cargar_ruta", { ruta: r }), ruta);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, ruta);
  const encontrado = () => page.evaluate((r) => apiArchivista({ cmd: "historial_cargar", ruta: r }).then((x) => x.encontrado), ruta);
  await page.evaluate(() => { S.ev = 0.4; registrarHistorial("ev"); guardarNuevaVersion(); vaciarGuardadoHistorialPendiente(); });
  await page.waitForFunction(async (r) => (await apiArchivista({ cmd: "historial_cargar", ruta: r })).encontrado === true, ruta);

  await page.click(".panel-header button:text-is('Reset')");
  assert.equal(await page.evaluate(() => S.ev), 0);
  await page.evaluate(() => vaciarGuardadoHistorialPendiente());
  assert.equal(fs.readdirSync(dir).length, 2, "el Reset del panel no borra la receta");
  assert.equal(await encontrado(), true);

  await page.evaluate(() => { S.ev = 0.7; registrarHistorial("otra vez"); });
  await page.click("button:text-is('Reset RAW')");
  assert.deepEqual(await page.evaluate(() => [S.ev, versionesFoto.length, historialUndo.length, historialUndo[0].label, selVersion.options.length]),
    [0, 0, 1, "RAW Virgen", 1]);
  assert.equal(await texto(page, "toast"), "Reset RAW completo: negativo virgen e historial limpio");
  await page.waitForFunction(async (r) => (await apiArchivista({ cmd: "historial_cargar", ruta: r })).encontrado === false, ruta);
  assert.deepEqual(fs.readdirSync(dir), ["con receta.jpg"]);
  // The step recorded just before is not saved back afterwards.
  assert.equal(await page.evaluate(() => guardadoPendiente), null);
  assert.deepEqual(errores, []);
  await page.close();
});
