// One renderGPU call followed by a sync point (a one-pixel read-back in the harness, never in
// renderGPU: gl.finish alone does not wait for the GPU process in chromium),
// median of 50 after a warm-up, on a 1800 x 1200 float frame: default settings and every module
// on. Also counts GL draw calls, read-backs and texture uploads inside renderGPU, and overlay
// redraws per render. Software GL times are SwiftShader's, not a GPU's.
import { abrirNavegador, abrirArnes } from "../../tests/ui/motor/comun.mjs";

const ANCHO = Number(process.env.BENCH_ANCHO || 1800), ALTO = Number(process.env.BENCH_ALTO || 1200);
const VECES = Number(process.env.BENCH_VECES || 50), CALENTAR = 2;

const nav = await abrirNavegador({ extra: ["--disable-gpu-watchdog"] });
try {
  const { page } = await abrirArnes(nav);
  const r = await page.evaluate(({ ANCHO, ALTO, VECES, CALENTAR }) => {
    const f = new Float32Array(ANCHO * ALTO * 4);
    for (let y = 0; y < ALTO; y++) for (let x = 0; x < ANCHO; x++) {
      const i = (y * ANCHO + x) * 4;
      f[i] = (x / ANCHO) * 2.5; f[i + 1] = (y / ALTO) * 1.5; f[i + 2] = ((x + y) % 97) / 60; f[i + 3] = 1;
    }
    arnes.subirFloat(ANCHO, ALTO, f);
    const cuenta = { dibujos: 0, lecturas: 0, subidas: 0 };
    let dentro = false;
    const leerPixel = gl.readPixels.bind(gl), pixel = new Uint8Array(4);
    const sincronizar = () => leerPixel(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const envolver = (nombre, campo) => {
      const orig = gl[nombre].bind(gl);
      gl[nombre] = (...a) => { if (dentro) cuenta[campo]++; return orig(...a); };
    };
    envolver("drawArrays", "dibujos"); envolver("drawElements", "dibujos");
    envolver("readPixels", "lecturas");
    envolver("texImage2D", "subidas"); envolver("texSubImage2D", "subidas");
    const medir = () => {
      for (let i = 0; i < CALENTAR; i++) { renderGPU(); sincronizar(); }
      for (const k in cuenta) cuenta[k] = 0;
      const overlaysAntes = contadoresMotor.overlays || 0;
      const t = [];
      for (let i = 0; i < VECES; i++) {
        const t0 = performance.now();
        dentro = true;
        renderGPU();
        dentro = false;
        sincronizar();
        t.push(performance.now() - t0);
      }
      t.sort((a, b) => a - b);
      return { mediana: t[VECES >> 1], min: t[0], max: t[VECES - 1],
        dibujos: cuenta.dibujos / VECES, lecturas: cuenta.lecturas / VECES, subidas: cuenta.subidas / VECES,
        overlays: ((contadoresMotor.overlays || 0) - overlaysAntes) / VECES };
    };
    S = estadoDefecto();
    const defecto = medir();
    Object.assign(S, {
      ev: 0.3, luces: -0.4, sombras: 0.3, contraste: 0.2, blancos: 0.1, negros: 0.1, temp: 0.1, matiz: 0.05,
      normFuerza: 0.5, satOklch: 1.2, vibrance: 0.3, pielLuma: 0.1, hsl: [0.2, 0.1, 0, 0, 0, 0.1, 0, 0],
      gradeSombras: [-0.06, 0, 0.2], gradeLuces: [0.2, 0.13, -0.04], nitidez: 0.8, claridad: 0.4, textura: 0.3,
      vineteo: 0.5, dehaze: 0.3, auraInt: 0.5, brilloCant: 0.6, brilloEstilo: 1, halacion: 0.5, neblinaCant: 0.5,
      grano: 0.4, rotFino: 3, bnActivo: true, bnViradoInt: 0.5, bnVirado: "sepia", qmCalcMul: 0.3,
      monoCapaActiva: true, curvaSat: 1.2, maskEv: 0.5, maskNitidez: 0.5, maskTextura: 0.3, maskTinteInt: 0.3,
      zonas: 0, capas: Array.from({ length: 8 }, () => ({ tipo: "exposicion", visible: true, opacidad: 0.5, blend: 3, ev: 0.2, contraste: 0.1,
        mascaras: [{ tipo: "radial", op: 0, feather: 0.45 }, { tipo: "gradiente", op: 2, feather: 0.45 }] })),
    });
    maskCtx.fillStyle = "#fff"; maskCtx.fillRect(0, 0, 256, 341); maskTieneTrazos = true; subirMascaraAGPU();
    S.curvas.rgb = [[0, 0], [0.25, 0.2], [0.75, 0.82], [1, 1]];
    actualizarLutCurvas();
    const todo = medir();
    const dbg = gl.getExtension("WEBGL_debug_renderer_info");
    return { defecto, todo, renderer: gl.getParameter(dbg ? dbg.UNMASKED_RENDERER_WEBGL : gl.RENDERER), buffer: [gl.drawingBufferWidth, gl.drawingBufferHeight] };
  }, { ANCHO, ALTO, VECES, CALENTAR });
  const linea = (n, m) => console.log(`${n.padEnd(22)} mediana ${m.mediana.toFixed(1)} ms (min ${m.min.toFixed(1)}, max ${m.max.toFixed(1)}); ` +
    `por render: ${m.dibujos} dibujo(s), ${m.lecturas} lectura(s), ${m.subidas} subida(s), ${m.overlays} overlay(s)`);
  console.log(`renderGPU + lectura de 1 píxel, ${r.buffer[0]}×${r.buffer[1]} float, ${VECES} veces tras ${CALENTAR} de calentamiento`);
  console.log(`GL: ${r.renderer} (software: tiempos medidos, no de una GPU)`);
  linea("ajustes por defecto", r.defecto);
  linea("todos los módulos", r.todo);
  console.log(`razón todo / defecto: ${(r.todo.mediana / r.defecto.mediana).toFixed(2)}`);
  const ok = [r.defecto, r.todo].every((m) => m.dibujos === 1 && m.lecturas === 0 && m.subidas === 0 && m.overlays <= 1);
  console.log(ok ? "objetivos: 1 dibujo, 0 lecturas, 0 subidas y a lo sumo 1 overlay por render: cumplidos"
    : "objetivos NO cumplidos");
  process.exitCode = ok ? 0 : 1;
} finally {
  await nav.cerrar();
}
