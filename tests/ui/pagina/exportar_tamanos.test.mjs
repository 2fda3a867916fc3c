// The work size and the quick sizes against the real server, read back from the written files:
// a turned or mirrored picture keeps its shape and its pixels once the work size bakes the turn
// in, within the caps; the web and Instagram sizes follow the picture as drawn.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { fotoCargada } from "../kit/foto.mjs";
import { exportarDesdeDialogo, inyectarFoto, leerPng, tamanoJpeg } from "../kit/exportacion.mjs";
import { registrarComandos, texto } from "../kit/navegador.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
const carpeta = () => fs.mkdtempSync(path.join(os.tmpdir(), "quill-exportar-tamanos-"));

// Four flat quadrants, every one its own colour: any turn or mirror moves them apart.
const CUADRANTES = (x, y) => (x < 30 ? (y < 20 ? [220, 30, 30] : [30, 200, 30]) : (y < 20 ? [30, 30, 220] : [240, 240, 240]));
const foto = (n) => fotoCargada({ ruta: `/tmp/q/${process.pid}_tam_${n}.png`, ancho: 60, alto: 40, color: CUADRANTES });
// The colours at the middle of the four quadrants of an exported PNG, left to right, top to bottom.
const cuartos = (img) => [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]].map(([fx, fy]) => img.rgb(Math.floor(img.w * fx), Math.floor(img.h * fy)));
const cerca = (a, b) => a.every((c, i) => c.every((v, k) => Math.abs(v - b[i][k]) <= 12));

// The framing panel's "Foto y Mesa de Trabajo" box opened as a photographer opens it, the two
// fields typed, the button clicked.
async function fijarTamanoTrabajo(page, w, h) {
  await page.evaluate(() => activarDisciplina("encuadre"));
  const caja = page.locator('details[data-caja="mesa"]');
  if (!(await caja.evaluate((d) => d.open))) await caja.locator("summary").click();
  await page.locator("#inpFotoW").fill(String(w));
  await page.locator("#inpFotoH").fill(String(h));
  await page.locator("button", { hasText: "Aplicar Tamaño a la Foto" }).first().click();
}

test("tamaño de trabajo: giros y espejos horneados, la forma y los píxeles como se veían; sobre el límite nada cambia", { skip }, async () => {
  const dir = carpeta();
  const { page, errores } = await e.pagina();
  try {
    const casos = [
      { nombre: "cuarto", pasos: 1, espejos: [], antes: [40, 60], trabajo: [20, 30] },
      { nombre: "espejo", pasos: 0, espejos: ["flipH"], antes: [60, 40], trabajo: [30, 20] },
      { nombre: "tres cuartos y espejo vertical", pasos: 3, espejos: ["flipV"], antes: [40, 60], trabajo: [20, 30] },
      { nombre: "media vuelta y ambos espejos", pasos: 2, espejos: ["flipH", "flipV"], antes: [60, 40], trabajo: [30, 20] },
    ];
    for (const [i, c] of casos.entries()) {
      await inyectarFoto(page, foto(i));
      await page.evaluate(({ pasos, espejos }) => {
        for (let k = 0; k < pasos; k++) girarCuarto(1);
        for (const m of espejos) alternarEspejo(m);
      }, c);
      const antes = path.join(dir, `antes_${i}.png`), despues = path.join(dir, `despues_${i}.png`);
      await exportarDesdeDialogo(page, e.servidor, antes, { rapido: "Original 1:1", expFormato: "png" });
      const visto = leerPng(fs.readFileSync(antes));
      assert.deepEqual([visto.w, visto.h], c.antes, c.nombre);

      await fijarTamanoTrabajo(page, ...c.trabajo);
      const estado = await page.evaluate(() => [S.rot90, S.flipH, S.flipV, glCanvas.width, glCanvas.height, fotoActual.ancho, fotoActual.alto]);
      assert.deepEqual(estado, [0, false, false, ...c.trabajo, ...c.trabajo], c.nombre);
      const r = await exportarDesdeDialogo(page, e.servidor, despues, { rapido: "Original 1:1", expFormato: "png" });
      assert.deepEqual([r.cuerpo.ancho, r.cuerpo.alto], c.trabajo, c.nombre);
      const hecho = leerPng(fs.readFileSync(despues));
      assert.deepEqual([hecho.w, hecho.h], c.trabajo, c.nombre);
      assert.ok(cerca(cuartos(hecho), cuartos(visto)), `${c.nombre}: ${JSON.stringify(cuartos(hecho))} frente a ${JSON.stringify(cuartos(visto))}`);
    }

    // Over the caps: the toast, and the picture, its turn and its size as they were.
    await inyectarFoto(page, foto("limite"));
    await page.evaluate(() => girarCuarto(1));
    const previo = await page.evaluate(() => [S.rot90, glCanvas.width, glCanvas.height, fotoActual.ancho, fotoActual.alto]);
    for (const [w, h] of [[40000, 30], [20000, 15000]]) {
      await fijarTamanoTrabajo(page, w, h);
      assert.equal(await texto(page, "toast"), `Tamaño de exportación excesivo: ${w} × ${h} px (máximo 32768 px por lado y 200 MP)`);
      assert.deepEqual(await page.evaluate(() => [S.rot90, glCanvas.width, glCanvas.height, fotoActual.ancho, fotoActual.alto]), previo);
    }
    assert.deepEqual(errores, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("tamaños rápidos Web 2048px e IG 4:5: campos, cuerpo y archivo, también sobre una foto girada y desde cm", { skip }, async () => {
  const dir = carpeta();
  const { page, errores } = await e.pagina();
  try {
    const casos = [
      { nombre: "web apaisada", pasos: 0, rapido: "Web 2048px", campos: ["2048", "1365", "px", "72"], px: [2048, 1365] },
      { nombre: "web girada", pasos: 1, rapido: "Web 2048px", campos: ["1365", "2048", "px", "72"], px: [1365, 2048] },
      { nombre: "ig apaisada", pasos: 0, rapido: "IG 4:5", campos: ["1080", "1350", "px", "72"], px: [1080, 1350] },
      { nombre: "ig girada", pasos: 1, rapido: "IG 4:5", campos: ["1080", "1350", "px", "72"], px: [1080, 1350] },
    ];
    for (const [i, c] of casos.entries()) {
      await inyectarFoto(page, foto(`rapido_${i}`));
      await page.evaluate((pasos) => { for (let k = 0; k < pasos; k++) girarCuarto(1); }, c.pasos);
      // The dialog left in cm: the quick size sets its own unit.
      await page.evaluate(() => abrirModal("modalExportar"));
      await page.locator("#expUnidad").selectOption("cm");
      await page.locator("button", { hasText: c.rapido }).first().click();
      assert.deepEqual(await page.evaluate(() => [expAncho.value, expAlto.value, expUnidad.value, expDpi.value]), c.campos, c.nombre);
      assert.equal(await texto(page, "expResumenPx"), `${c.px[0]} × ${c.px[1]} px`);
      const archivo = path.join(dir, `r_${i}.jpg`);
      const r = await exportarDesdeDialogo(page, e.servidor, archivo, { expFormato: "jpg" });
      assert.equal(r.respuesta.ok, true, JSON.stringify(r.respuesta));
      assert.deepEqual([r.cuerpo.ancho, r.cuerpo.alto], c.px, c.nombre);
      assert.deepEqual(tamanoJpeg(fs.readFileSync(archivo)), c.px, c.nombre);
    }
    assert.deepEqual(errores, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
