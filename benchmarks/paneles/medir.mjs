// Develop panel costs against the bare render of the same run, on a 24 MP photo in headless
// chromium. The GL here is software (SwiftShader): one frame of the 24 MP photo takes seconds,
// so the two sides are measured apart and the fraction is computed from them:
//   render       renderGPU alone, each sample ended by a one-pixel read-back; a few samples
//                after one unmeasured frame, on the plain develop state (no layers: the cheapest
//                frame, so the strictest reference).
//   panel side   with renderGPU replaced by a counter, many samples of
//                  deslizador  sl_ev given a value and its input event dispatched (the handler
//                              up to its render call),
//                  panel X     renderPanelDerecho of discipline X, initialisers included,
//                  capas       renderPanelIzquierdo with 8 layers and 16 sub-masks,
//                each ended by a forced layout and a one-pixel read-back (any GL work the panel
//                queued itself is inside it), plus the run time of every timer the sample set
//                going (the telemetry histogram drawn 10 ms after its body, the overlay 40 ms
//                after the layers panel opens...), waited for until none is pending. The median
//                of an empty sample (the read-back and the layout alone) is taken off.
//   GL traffic   pixels the sample read back or uploaded, in frames of the drawing buffer. On
//                software GL a read-back costs next to nothing beside the render, on a GPU
//                moving a frame costs about as much as drawing it: each frame moved counts as
//                one bare render, so a full-frame read-back in an initialiser shows here.
// A case's cost is its panel-side median over the bare render, plus its GL traffic, plus one
// render per render it asked for beyond the slider's own one. Targets: the slider path adds at
// most 5 % to the bare render, each rebuild costs at most 10 % of it.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { abrirNavegador } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";
import { fixturesDir } from "../../tests/ui/kit/rutas.mjs";
import { jpegEscalado } from "../../tests/ui/kit/imagenes.mjs";

const MUESTRAS = Number(process.env.QUILL_BENCH_MUESTRAS || 30);
const RENDERS = Number(process.env.QUILL_BENCH_RENDERS || 3);
const ANCHO = 6000, ALTO = 4000;
const LIMITE_DESLIZADOR = 5, LIMITE_RECONSTRUCCION = 10;

async function fotoGrande(contexto, dir) {
  const page = await contexto.newPage();
  const fuente = fs.readFileSync(path.join(fixturesDir, "fotos", "bosque.jpg"));
  const jpeg = await jpegEscalado(page, fuente, ANCHO, ALTO);
  await page.close();
  const ruta = path.join(dir, `paneles_${ANCHO}x${ALTO}.jpg`);
  fs.writeFileSync(ruta, jpeg);
  return ruta;
}

const mediana = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// Runs in the page: the bare render's samples (ms), one unmeasured frame first.
const MEDIR_RENDER = (n) => {
  const px = new Uint8Array(4);
  const leer = () => gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
  leer();
  renderGPU();
  leer();
  const xs = [];
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    renderGPU();
    leer();
    xs.push(performance.now() - t0);
  }
  return xs;
};

// Runs in the page: per case, the panel-side samples (ms), the renders asked for, the timers run
// and the GL traffic (frames) per sample. renderGPU stays a counter and the GL calls stay
// counted from here on (the page is closed after).
const MEDIR_PANELES = async (n) => {
  const px = new Uint8Array(4);
  const leerPixeles = gl.readPixels.bind(gl);
  const leer = () => leerPixeles(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
  let renders = 0;
  window.renderGPU = () => { renders++; };

  // Pixels read back or uploaded by anything but the sentinel read-back above.
  let pixelesMovidos = 0;
  const areaFuente = (f) => (f && typeof f === "object" && "width" in f
    ? (f.naturalWidth || f.videoWidth || f.width) * (f.naturalHeight || f.videoHeight || f.height) : 0);
  gl.readPixels = function (x, y, w, h, ...resto) { pixelesMovidos += w * h; return leerPixeles(x, y, w, h, ...resto); };
  const subir = gl.texImage2D.bind(gl), subirParte = gl.texSubImage2D.bind(gl);
  gl.texImage2D = function (...a) { pixelesMovidos += a.length >= 8 ? a[3] * a[4] : areaFuente(a[5]); return subir(...a); };
  gl.texSubImage2D = function (...a) { pixelesMovidos += a.length >= 8 ? a[4] * a[5] : areaFuente(a[6]); return subirParte(...a); };
  const pixelesFotograma = gl.drawingBufferWidth * gl.drawingBufferHeight;

  // Timers set while a sample runs are timed as they run; the sample waits until none is left.
  const setTimeoutOriginal = window.setTimeout.bind(window);
  const clearTimeoutOriginal = window.clearTimeout.bind(window);
  let vigilando = false, pendientes = new Set(), tiempoDiferido = 0, diferidos = 0, alVaciarse = null;
  const quitar = (id) => {
    pendientes.delete(id);
    if (!pendientes.size && alVaciarse) { const f = alVaciarse; alVaciarse = null; f(); }
  };
  window.setTimeout = function (f, ms, ...args) {
    if (!vigilando || typeof f !== "function") return setTimeoutOriginal(f, ms, ...args);
    const id = setTimeoutOriginal(() => {
      const t0 = performance.now();
      try { f(...args); } finally {
        tiempoDiferido += performance.now() - t0;
        diferidos++;
        quitar(id);
      }
    }, ms);
    pendientes.add(id);
    return id;
  };
  window.clearTimeout = function (id) { clearTimeoutOriginal(id); quitar(id); };
  const sinPendientes = () => (pendientes.size ? new Promise((r) => { alVaciarse = r; }) : Promise.resolve());

  const casos = { "vacío": { preparar() {}, medir() {} } };
  let paso = 0;
  casos.deslizador = {
    preparar() { if (disciplinaActual !== "exposicion") { disciplinaActual = "exposicion"; renderPanelDerecho(); } },
    medir() {
      const sl = document.getElementById("sl_ev");
      sl.value = String((paso++ % 2) ? 0.5 : 0.55);
      sl.dispatchEvent(new Event("input", { bubbles: true }));
    },
  };
  for (const d of Object.keys(CUERPOS_PANEL)) {
    casos["panel " + d] = {
      // From another discipline's body, as a rail click finds it.
      preparar() { disciplinaActual = d === "exposicion" ? "nitidez" : "exposicion"; renderPanelDerecho(); disciplinaActual = d; },
      medir() { renderPanelDerecho(); },
    };
  }
  casos.capas = { preparar() {}, medir() { renderPanelIzquierdo(); } };

  // 8 layers, 16 sub-masks, the layers panel open (set up with the counter in place).
  togglePanelIzquierdo(true);
  for (let i = 0; i < 8; i++) {
    const c = capaAgregar(i % 2 ? "exposicion" : "color");
    capaAnadirSubMascara(c.id, "radial");
    capaAnadirSubMascara(c.id, i % 2 ? "luces" : "gradiente");
  }
  const submascaras = S.capas.reduce((k, c) => k + c.mascaras.length, 0);
  await sinPendientes();

  const r = Object.fromEntries(Object.keys(casos).map((k) => [k, { ms: [], renders: [], diferidos: [], fotogramas: [] }]));
  // Cases interleaved so that a slow phase of the machine falls on all of them alike; the first
  // two rounds warm up and are not kept.
  for (let i = 0; i < n + 2; i++) {
    for (const [k, c] of Object.entries(casos)) {
      c.preparar();
      await sinPendientes();
      leer();
      renders = 0; tiempoDiferido = 0; diferidos = 0; pixelesMovidos = 0;
      vigilando = true;
      const t0 = performance.now();
      c.medir();
      void document.body.offsetHeight;
      leer();
      const sincrono = performance.now() - t0;
      await sinPendientes();
      vigilando = false;
      if (i >= 2) {
        r[k].ms.push(sincrono + tiempoDiferido);
        r[k].renders.push(renders);
        r[k].diferidos.push(diferidos);
        r[k].fotogramas.push(pixelesMovidos / pixelesFotograma);
      }
    }
  }
  return { casos: r, capas: S.capas.length, submascaras };
};

const servidor = await arrancarServidor();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-bench-paneles-"));
const nav = await abrirNavegador();
try {
  const ruta = await fotoGrande(nav.contexto, dir);
  const page = await nav.contexto.newPage();
  const errores = [];
  page.on("pageerror", (e) => errores.push(String(e)));
  await page.goto(servidor.url);
  await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...", null, { timeout: 120000 });
  await page.evaluate((p) => enviarDruvo("cargar_ruta", { ruta: p }), ruta);
  await page.waitForFunction(([w, h]) => fotoActual.ancho === w && fotoActual.alto === h && glCanvas.width >= 1000, [ANCHO, ALTO], { timeout: 180000 });
  const info = await page.evaluate(() => `${fotoActual.ancho} × ${fotoActual.alto} (lienzo ${glCanvas.width} × ${glCanvas.height})`);
  const renderGL = await page.evaluate(() => {
    const ext = gl.getExtension("WEBGL_debug_renderer_info");
    return String(gl.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  });
  const muestrasRender = await page.evaluate(MEDIR_RENDER, RENDERS);
  const p = await page.evaluate(MEDIR_PANELES, MUESTRAS);
  await page.close();
  if (errores.length) throw new Error("errores en la página: " + errores.join(" | "));

  const base = mediana(muestrasRender);
  const { "vacío": vacio, ...casos } = p.casos;
  const suelo = mediana(vacio.ms);
  console.log(`núcleos: ${os.cpus().length}; foto ${info}; GL: ${renderGL} (por software, no es una GPU)`);
  console.log("método: el render y el lado del panel se miden por separado (el render de 24 MP tarda segundos");
  console.log(`  en GL por software). Lado del panel: mediana de ${MUESTRAS} muestras con renderGPU sustituido por un`);
  console.log("  contador, con layout forzado, lectura de un píxel y los temporizadores que dispara, menos la");
  console.log(`  muestra vacía (${suelo.toFixed(2)} ms). GL: píxeles leídos o subidos, en fotogramas; cada fotograma movido`);
  console.log("  cuenta como un render (en una GPU moverlo cuesta como dibujarlo). Coste = panel / render + GL +");
  console.log("  un render por cada render pedido de más. Sin la pintura del navegador.");
  console.log(`referencia (par): render desnudo, mediana ${base.toFixed(0)} ms de ${RENDERS}` +
    ` (${muestrasRender.map((x) => x.toFixed(0)).join(", ")} ms), estado revelado sin capas`);
  console.log(`capas: ${p.capas} capas, ${p.submascaras} submáscaras`);
  console.log(`${"caso".padEnd(18)} ${"panel (ms)".padStart(10)} ${"GL (fotog.)".padStart(11)} ${"renders".padStart(7)}` +
    ` ${"diferidos".padStart(9)} ${"coste".padStart(9)} ${"objetivo".padStart(9)} ${"render desnudo".padStart(14)}`);
  let ok = true;
  for (const [k, m] of Object.entries(casos)) {
    const deslizador = k === "deslizador";
    const limite = deslizador ? LIMITE_DESLIZADOR : LIMITE_RECONSTRUCCION;
    const ms = Math.max(0, mediana(m.ms) - suelo);
    const fotogramas = Math.max(...m.fotogramas);
    const renders = Math.max(...m.renders);
    const deMas = Math.max(0, renders - (deslizador ? 1 : 0));
    const coste = 100 * (ms / base + fotogramas + deMas);
    const cumple = coste <= limite && (!deslizador || Math.min(...m.renders) >= 1);
    ok = ok && cumple;
    console.log(`${k.padEnd(18)} ${ms.toFixed(2).padStart(10)} ${fotogramas.toFixed(4).padStart(11)} ${String(renders).padStart(7)}` +
      ` ${String(Math.max(...m.diferidos)).padStart(9)} ${(coste.toFixed(2) + " %").padStart(9)} ${("≤ " + limite + " %").padStart(9)}` +
      ` ${(base.toFixed(0) + " ms").padStart(14)}  ${cumple ? "cumple" : "NO CUMPLE"}`);
  }
  console.log(ok ? "todos los objetivos se cumplen" : "hay objetivos sin cumplir");
} finally {
  await nav.cerrar();
  await servidor.cerrar();
  fs.rmSync(dir, { recursive: true, force: true });
}
