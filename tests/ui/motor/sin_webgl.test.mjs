// Without a WebGL2 context, or with a develop program that fails to link, the engine stays
// inactive: one toast, and every engine operation returns without error and draws nothing.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes, documentoArnes } from "./comun.mjs";

async function operarTodo(page) {
  return page.evaluate(async () => {
    const c = document.createElement("canvas");
    c.width = 40; c.height = 30;
    fotoActual = { ruta: "/f/a.nef", nombre: "a.nef", formato: "NEF", ancho: 40, alto: 30, esRaw: true, exif: null };
    imagenOriginalBase = imagenOriginalFuente = c;
    const antes = [glCanvas.width, glCanvas.height];
    subirImagenAGPU(c, 40, 30);
    S.rot90 = 1;
    aplicarDimensionesRotacion();
    maskCtx.fillRect(0, 0, 10, 10);
    maskTieneTrazos = true;
    subirMascaraAGPU();
    limpiarMascara();
    actualizarLutCurvas();
    recalcularPercentilesNorm(c);
    renderGPU();
    flags.antesDespues = true; flags.espiral = true;
    dibujarOverlayGuias();
    sincronizarOverlay();
    await activarRaw14Bit();
    return { antes, despues: [glCanvas.width, glCanvas.height], toasts: toastsArnes.slice(), activo: raw14Activo, cargando: raw14Cargando, trazos: maskTieneTrazos };
  });
}

const API = async (req) => (req.ruta === "/api"
  ? { cuerpo: { ok: true, raw14: { ancho: 2, alto: 1, bits_sensor: 14, cfa_patron: "RGGB", tiempo_ms: 1, serie: 1 } } }
  : { cuerpo: Buffer.from(new Float32Array(8).buffer), cabeceras: { "X-Frame-Serie": "1" } });

test("sin contexto WebGL2 el motor queda inactivo y nada falla", async () => {
  const nav = await abrirNavegador();
  try {
    const { page, errores } = await abrirArnes(nav, {
      api: API,
      antesDeCargar: (p) => p.addInitScript(() => {
        const orig = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (tipo, ...r) { return tipo === "webgl2" ? null : orig.call(this, tipo, ...r); };
      }),
    });
    const arranque = await page.evaluate(() => ({ gl, prog, err: window.errorArranqueArnes, toasts: toastsArnes.slice() }));
    assert.equal(arranque.gl, null);
    assert.equal(arranque.err, null);
    assert.deepEqual(arranque.toasts, ["WebGL2 no disponible — activando modo seguro"]);
    const r = await operarTodo(page);
    assert.deepEqual(r.despues, r.antes, "nada cambia de tamaño");
    assert.equal(r.activo, false);
    assert.equal(r.cargando, false);
    assert.equal(r.trazos, false);
    assert.ok(r.toasts.includes("Máscara de pincel limpiada"));
    assert.match(r.toasts.at(-1), /^Error RAW 14-bit: /);
    assert.deepEqual(errores, []);
  } finally {
    await nav.cerrar();
  }
});

test("un programa que no enlaza avisa con su registro y deja el motor inactivo", async () => {
  const nav = await abrirNavegador();
  try {
    const roto = documentoArnes().replace("rgb = mapeoGamut(rgb);", "rgb = mapeoGamutQueNoExiste(rgb);");
    const { page, errores } = await abrirArnes(nav, { api: API, html: roto });
    const arranque = await page.evaluate(() => ({ hayGl: !!gl, prog, err: window.errorArranqueArnes, toasts: toastsArnes.slice() }));
    assert.ok(arranque.hayGl);
    assert.equal(arranque.prog, null);
    assert.equal(arranque.err, null);
    assert.equal(arranque.toasts.length, 1);
    assert.match(arranque.toasts[0], /^Error shader GPU: /);
    const r = await operarTodo(page);
    assert.deepEqual(r.despues, r.antes);
    assert.equal(r.activo, false);
    assert.deepEqual(errores, []);
  } finally {
    await nav.cerrar();
  }
});
