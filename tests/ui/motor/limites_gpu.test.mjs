// Where the GPU says less: without OES_texture_float_linear the RAW frame goes up as half floats
// (filterable in core WebGL2) instead of rendering black, and a picture larger than
// MAX_TEXTURE_SIZE is scaled down before upload, with a toast, and becomes the working size.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

function limitar({ sinFloatLineal, maxTextura }) {
  return (p) => p.addInitScript(({ sinFloatLineal, maxTextura }) => {
    const ext = WebGL2RenderingContext.prototype.getExtension;
    const param = WebGL2RenderingContext.prototype.getParameter;
    WebGL2RenderingContext.prototype.getExtension = function (n) { return sinFloatLineal && n === "OES_texture_float_linear" ? null : ext.call(this, n); };
    WebGL2RenderingContext.prototype.getParameter = function (n) { return maxTextura && n === this.MAX_TEXTURE_SIZE ? maxTextura : param.call(this, n); };
  }, { sinFloatLineal, maxTextura });
}

test("sin OES_texture_float_linear el frame RAW sube como medio float y se filtra", async () => {
  const nav = await abrirNavegador();
  try {
    const { page, errores } = await abrirArnes(nav, { antesDeCargar: limitar({ sinFloatLineal: true }) });
    const r = await page.evaluate(() => {
      S.modActivos.curvas = false;
      S.ev = -2;
      const subido = arnes.subirFloat(2, 1, [0, 0, 0, 1, 4, 4, 4, 1]);
      fijarTamanoLienzos(3, 1);
      return { ext: extFloatLinear, subido, px: arnes.render().px };
    });
    assert.equal(r.ext, null);
    assert.deepEqual(r.subido, { w: 2, h: 1 });
    // Halfway between 0 and 4.0 at −2 EV is linear 0.5 (188); the right texel is 1.0 (255).
    assert.ok(Math.abs(r.px[4] - 188) <= 1, `centro ${r.px[4]}`);
    assert.equal(r.px[8], 255);
    assert.deepEqual(errores, []);
  } finally {
    await nav.cerrar();
  }
});

test("una foto mayor que MAX_TEXTURE_SIZE se reduce antes de subir", async () => {
  const nav = await abrirNavegador();
  try {
    const { page } = await abrirArnes(nav, { antesDeCargar: limitar({ maxTextura: 64 }) });
    const r = await page.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 200; c.height = 100;
      const ctx = c.getContext("2d");
      ctx.fillStyle = "#ff0000"; ctx.fillRect(0, 0, 100, 100);
      ctx.fillStyle = "#0000ff"; ctx.fillRect(100, 0, 100, 100);
      fotoActual.ancho = 200; fotoActual.alto = 100;
      toastsArnes.length = 0;
      S.modActivos = { exposicion: false, saturacion: false, curvas: false, nitidez: false, aura: false, mascara: false };
      subirImagenAGPU(c, 200, 100);
      const px = arnes.leer().px;
      const fila = 10 * 64 * 4;
      S.rot90 = 1;
      aplicarDimensionesRotacion();
      return {
        lienzo: [glCanvas.width, glCanvas.height], foto: [fotoActual.ancho, fotoActual.alto],
        exp: [document.getElementById("expAncho").value, document.getElementById("expAlto").value],
        toasts: toastsArnes.slice(), izq: px.slice(fila + 8, fila + 11), der: px.slice(fila + 220, fila + 223),
        girado: [glCanvas.width, glCanvas.height],
      };
    });
    assert.deepEqual(r.foto, [64, 32]);
    assert.deepEqual(r.exp, ["32", "64"], "los campos de exportación siguen el tamaño subido (y luego el giro)");
    assert.match(r.toasts[0], /64×32/);
    assert.deepEqual(r.izq, [255, 0, 0]);
    assert.deepEqual(r.der, [0, 0, 255]);
    assert.deepEqual(r.girado, [32, 64], "girar no estira la foto al tamaño original");
  } finally {
    await nav.cerrar();
  }
});
