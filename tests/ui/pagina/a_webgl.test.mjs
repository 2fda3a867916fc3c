// First of the page tests: records the WebGL renderer and extensions the kit's chromium
// gives, and fails loudly when WebGL2 is missing (a silent fall-back would hide every
// engine test).
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { abrirNavegador } from "../kit/navegador.mjs";
import { artefactosDir } from "../kit/rutas.mjs";

test("chromium del kit da WebGL2 por software con las extensiones del motor", async () => {
  const nav = await abrirNavegador();
  try {
    const page = await nav.contexto.newPage();
    await page.setContent("<canvas id=c width=8 height=8></canvas>");
    const info = await page.evaluate(() => {
      const gl = document.getElementById("c").getContext("webgl2");
      if (!gl) return null;
      const dbg = gl.getExtension("WEBGL_debug_renderer_info");
      return {
        version: gl.getParameter(gl.VERSION),
        glsl: gl.getParameter(gl.SHADING_LANGUAGE_VERSION),
        vendedor: dbg ? gl.getParameter(dbg.UNMASKED_VENDOR_WEBGL) : gl.getParameter(gl.VENDOR),
        renderizador: dbg ? gl.getParameter(dbg.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER),
        maxTextura: gl.getParameter(gl.MAX_TEXTURE_SIZE),
        extensiones: gl.getSupportedExtensions(),
      };
    });
    fs.mkdirSync(artefactosDir, { recursive: true });
    fs.writeFileSync(path.join(artefactosDir, "webgl.json"), JSON.stringify(info, null, 2) + "\n");
    assert.ok(info, "chromium no dio un contexto WebGL2: revisá las banderas --use-gl=angle --use-angle=swiftshader " +
                    "--enable-unsafe-swiftshader (sin --disable-gpu)");
    console.log(`WebGL2: ${info.version} · ${info.renderizador} · textura máx. ${info.maxTextura}`);
    for (const ext of ["EXT_color_buffer_float", "OES_texture_float_linear"]) {
      assert.ok(info.extensiones.includes(ext), `falta la extensión ${ext}`);
    }
  } finally {
    await nav.cerrar();
  }
});
