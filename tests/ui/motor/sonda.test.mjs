// The WebGL2 probe: context, renderer, the two float extensions, MAX_TEXTURE_SIZE, and linear
// filtering of a float texture proven by a 2 x 1 frame stretched over a 3 x 1 canvas.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

test("sonda WebGL2 y filtrado lineal de texturas float", async () => {
  const nav = await abrirNavegador();
  try {
    const { page, errores } = await abrirArnes(nav);
    const info = await page.evaluate(() => {
      const dbg = gl.getExtension("WEBGL_debug_renderer_info");
      return {
        arranque: window.errorArranqueArnes,
        renderer: gl.getParameter(dbg ? dbg.UNMASKED_RENDERER_WEBGL : gl.RENDERER),
        colorFloat: !!extColorFloat, floatLineal: !!extFloatLinear,
        maxTextura: gl.getParameter(gl.MAX_TEXTURE_SIZE), programa: !!prog,
        faltan: uniformesSinUbicacion(), toasts: toastsArnes.slice(),
      };
    });
    console.log(`renderer: ${info.renderer}; EXT_color_buffer_float ${info.colorFloat}; ` +
      `OES_texture_float_linear ${info.floatLineal}; MAX_TEXTURE_SIZE ${info.maxTextura}`);
    assert.equal(info.arranque, null);
    assert.ok(info.programa, "el programa de revelado enlazó: " + info.toasts.join(" | "));
    assert.deepEqual(info.faltan, [], "todo uniforme del mapeo existe en el programa");
    assert.match(info.renderer, /SwiftShader/i);
    assert.ok(info.maxTextura >= 4096);
    // Before any photo: the 1024 x 682 near-black card, unchanged by a default render.
    const carta = await page.evaluate(() => {
      const r = arnes.render();
      return { w: r.w, h: r.h, valores: [...new Set(r.px.filter((_, i) => i % 4 !== 3))] };
    });
    assert.deepEqual(carta, { w: 1024, h: 682, valores: [7] });
    // Frame 2 x 1: black then white (linear 1.0); canvas 3 x 1 with every module neutral.
    const medio = await page.evaluate(() => {
      S.modActivos.curvas = false;
      arnes.subirFloat(2, 1, [0, 0, 0, 1, 1, 1, 1, 1]);
      fijarTamanoLienzos(3, 1);
      return arnes.render().px;
    });
    // Middle pixel samples halfway between the two texels: linear 0.5 encodes to 188.
    assert.ok(Math.abs(medio[4] - 188) <= 1, `píxel central ${medio[4]} (filtrado lineal)`);
    assert.equal(medio[0], 0);
    assert.equal(medio[8], 255);
    assert.deepEqual(errores, []);
  } finally {
    await nav.cerrar();
  }
});
