// The engine inside the real interface document, served by the program's server (test entry
// point): start-up links the develop program, a photo opened through the shell's callback shows
// on the stage, and a RAW photo swaps in the decoded float frame fetched by its sequence number.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { fotoCargada } from "../kit/foto.mjs";
import { dngLineal } from "./dng_lineal.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
const mitades = (x) => (x < 30 ? [220, 40, 30] : [20, 60, 200]);

const leer = (page) => page.evaluate(() => {
  const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight, px = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
  const en = (x, y) => Array.from(px.slice(((h - 1 - y) * w + x) * 4, ((h - 1 - y) * w + x) * 4 + 3));
  return { w, h, izq: en(5, 5), der: en(w - 5, 5) };
});

test("en el documento: programa enlazado, carta de calibración y foto abierta en el escenario", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const inicio = await page.evaluate(() => ({ prog: !!prog, faltan: uniformesSinUbicacion(), w: glCanvas.width, h: glCanvas.height }));
  assert.deepEqual(inicio, { prog: true, faltan: [], w: 1024, h: 682 });
  const foto = fotoCargada({ ruta: "/tmp/q/mitades.png", formato: "PNG", ancho: 60, alto: 40, color: mitades });
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/q/mitades.png");
  const r = await leer(page);
  assert.deepEqual([r.w, r.h], [60, 40]);
  for (const [v, ref] of [[r.izq, [220, 40, 30]], [r.der, [20, 60, 200]]]) {
    assert.ok(v.every((c, i) => Math.abs(c - ref[i]) <= 2), `${v} frente a ${ref}`);
  }
  await page.evaluate(() => { S.ev = 1; renderGPU(); });
  const m = await leer(page);
  assert.ok(m.izq[0] > r.izq[0] + 10, "la exposición aclara");
  assert.deepEqual(errores, []);
});

test("en el documento: una foto RAW pasa al frame float decodificado", { skip }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-dng-"));
  try {
    const ruta = path.join(dir, "lineal.dng");
    fs.writeFileSync(ruta, dngLineal(48, 32, (x) => (x < 24 ? [8000, 8000, 8000] : [2000, 4000, 12000])));
    const { page, errores } = await e.pagina();
    const foto = fotoCargada({ ruta, formato: "DNG", es_raw: true, ancho: 48, alto: 32, color: [90, 90, 90] });
    await page.evaluate((f) => window.__onFotoCargada(f), foto);
    // 60 ms after the preview the page asks for the decode; it ends in RAW mode or a toast.
    await page.waitForFunction(() => raw14Activo, null, { timeout: 60000 }).catch(() => {});
    const estado = await page.evaluate(() => ({
      activo: raw14Activo, boton: document.getElementById("btnRaw14").textContent,
      toast: document.getElementById("toast") ? document.getElementById("toast").textContent : "",
      lienzo: [glCanvas.width, glCanvas.height], foto: [fotoActual.ancho, fotoActual.alto],
    }));
    assert.ok(estado.activo, `modo RAW activo (toast: ${estado.toast})`);
    assert.match(estado.boton, /^RAW \d+-bit f32$/);
    assert.deepEqual(estado.lienzo, [48, 32]);
    assert.deepEqual(estado.foto, [48, 32]);
    assert.match(estado.toast, /^Sensor \d+-bit real cargado en VRAM RGBA32F/);
    const r = await leer(page);
    console.log(`frame RAW en el escenario: izquierda ${r.izq}, derecha ${r.der}`);
    assert.ok(r.izq[0] > 40 && Math.abs(r.izq[0] - r.izq[2]) <= 3, "gris neutro a la izquierda");
    assert.ok(r.der[2] > r.der[0] + 20, "azul a la derecha");
    assert.deepEqual(errores, []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
