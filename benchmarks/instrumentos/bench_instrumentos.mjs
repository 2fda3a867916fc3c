// The colour instruments on a 24 MP picture (6000 x 4000, a fixture photograph scaled up and
// encoded as JPEG in the page): the median render with a sync point (a one-pixel read-back);
// one update of each scope (mini histogram, vectorscope, RGB histogram: read-back, analysis and
// drawing) against the render; bytes read back per update against the frame's, beside reading
// the whole frame (the way that reads everything); the probe's bytes per move; the crop bake's
// time and the canvas memory it adds. Software GL times are SwiftShader's, not a GPU's.
import fs from "node:fs";
import path from "node:path";
import { abrirNavegador, abrirArnes } from "../../tests/ui/motor/comun.mjs";
import { fixturesDir } from "../../tests/ui/kit/rutas.mjs";

const ANCHO = Number(process.env.BENCH_ANCHO || 6000), ALTO = Number(process.env.BENCH_ALTO || 4000);
const VECES = Number(process.env.BENCH_VECES || 9);
const foto = "data:image/jpeg;base64," + fs.readFileSync(path.join(fixturesDir, "fotos", "bosque.jpg")).toString("base64");

const nav = await abrirNavegador({ extra: ["--disable-gpu-watchdog"] });
try {
  const { page } = await abrirArnes(nav);
  const r = await page.evaluate(async ({ ANCHO, ALTO, VECES, foto }) => {
    // Shell pieces the crop calls, as no-ops: this page is the engine alone.
    Object.assign(window, { registrarHistorial() {}, renderPanelDerecho() {}, sincronizarPointerOverlay() {} });
    const img = new Image();
    img.src = foto;
    await img.decode();
    const grande = document.createElement("canvas");
    grande.width = ANCHO; grande.height = ALTO;
    grande.getContext("2d").drawImage(img, 0, 0, ANCHO, ALTO);
    const blob = await new Promise((ok) => grande.toBlob(ok, "image/jpeg", 0.9));
    const jpeg = await createImageBitmap(blob);
    imagenOriginalFuente = imagenOriginalBase = jpeg;
    fotoActual.ancho = ANCHO; fotoActual.alto = ALTO;
    subirImagenAGPU(jpeg, ANCHO, ALTO);
    // The scope canvases of the right panel, at their sizes.
    const lienzoScope = (id, w, h) => { const c = document.createElement("canvas"); c.id = id; c.width = w; c.height = h; c.style.width = w + "px"; c.style.height = h + "px"; document.body.append(c); };
    lienzoScope("miniHistCanvas", 260, 64); lienzoScope("miniVectCanvas", 260, 196); lienzoScope("histCanvas", 260, 86);
    const cifras = document.createElement("div"); cifras.id = "vectStats"; document.body.append(cifras);

    const lectura = { bytes: 0 };
    const leer = gl.readPixels.bind(gl), pixel = new Uint8Array(4);
    gl.readPixels = (x, y, w, h, ...resto) => { lectura.bytes += w * h * 4; return leer(x, y, w, h, ...resto); };
    const sincronizar = () => leer(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const mediana = (f) => {
      f();
      const t = [];
      for (let i = 0; i < VECES; i++) { const t0 = performance.now(); f(); t.push(performance.now() - t0); }
      t.sort((a, b) => a - b);
      return t[t.length >> 1];
    };
    const render = mediana(() => { renderGPU(); sincronizar(); });
    const scopes = {};
    for (const [n, f] of [["mini histograma", dibujarMiniHistograma], ["vectorscopio", dibujarVectorscopioOKLCH], ["histograma RGB", dibujarHistogramaRGB]]) {
      sincronizar();
      lectura.bytes = 0; f(); const bytes = lectura.bytes;
      scopes[n] = { ms: mediana(f), bytes };
    }
    const frame = gl.drawingBufferWidth * gl.drawingBufferHeight * 4;
    const entero = new Uint8Array(frame);
    const todo = mediana(() => leer(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, entero));
    lectura.bytes = 0;
    const caja = glCanvas.getBoundingClientRect();
    pixelRenderBajoCliente(caja.left + 5, caja.top + 5);
    const sonda = lectura.bytes;
    lectura.bytes = 0;
    vectState.modo = "vect"; vectState.probe = { a: 0.05, b: 0.03 };
    dibujarProbeVectorscopio();
    const marca = lectura.bytes;
    // Crop bake: a turned 80 % frame of the straightened, quarter-turned picture.
    Object.assign(S, { rot90: 1, rotFino: 4 });
    aplicarDimensionesRotacion();
    const W = glCanvas.width, H = glCanvas.height;
    Object.assign(cropRect, { activo: true, x: 0.1, y: 0.1, w: 0.8, h: 0.8, angle: 0.1 });
    ajustarMallaDentroDeFoto();
    const salida = tamanoRecorte(cropRect, W, H);
    const t0 = performance.now();
    aplicarRecorteActual();
    sincronizar();
    const recorte = performance.now() - t0;
    const dbg = gl.getExtension("WEBGL_debug_renderer_info");
    return { render, scopes, frame, todo, sonda, marca, recorte, salida, W, H,
      renderer: gl.getParameter(dbg ? dbg.UNMASKED_RENDERER_WEBGL : gl.RENDERER), buffer: [ANCHO, ALTO] };
  }, { ANCHO, ALTO, VECES, foto });

  const mb = (b) => (b / 1048576).toFixed(2) + " MB";
  console.log(`Instrumentos de color sobre ${r.buffer[0]}×${r.buffer[1]} (JPEG hecho de bosque.jpg), mediana de ${VECES}`);
  console.log(`GL: ${r.renderer} (software: tiempos medidos, no de una GPU)`);
  console.log(`render + sincronización: ${r.render.toFixed(1)} ms`);
  console.log(`leer el frame entero (lo que leía cada scope): ${r.todo.toFixed(1)} ms, ${mb(r.frame)}`);
  let ok = true;
  for (const [n, s] of Object.entries(r.scopes)) {
    const razon = s.ms / r.render, parte = s.bytes / r.frame;
    const bien = parte <= 1 / 16;
    ok = ok && bien;
    console.log(`${n.padEnd(16)} ${s.ms.toFixed(1)} ms = ${razon.toFixed(3)} del render (objetivo ≤ 0.050)  ` +
      `lee ${mb(s.bytes)} = 1/${Math.round(r.frame / Math.max(1, s.bytes))} del frame (objetivo ≤ 1/16: ${mb(r.frame / 16)})`);
  }
  console.log(`sonda RGB: ${r.sonda} bytes por movimiento (objetivo 4); marca del vectorscopio: ${r.marca} bytes`);
  ok = ok && r.sonda === 4 && r.marca === 0;
  console.log(`recorte horneado ${r.salida.w}×${r.salida.h} desde ${r.W}×${r.H}: ${r.recorte.toFixed(0)} ms; memoria de lienzos añadida ` +
    `${mb(r.salida.w * r.salida.h * 4)} (un lienzo de salida; con un lienzo intermedio de geometría serían ${mb((r.salida.w * r.salida.h + r.W * r.H) * 4)})`);
  console.log(ok ? "objetivos de bytes: cumplidos" : "objetivos de bytes NO cumplidos");
  process.exitCode = ok ? 0 : 1;
} finally {
  await nav.cerrar();
}
