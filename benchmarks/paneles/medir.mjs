// Develop panel costs against the bare render of the same run, on a 24 MP photo in headless
// chromium (software GL: absolute times are printed as measured, not as a GPU's).
//   render       renderGPU alone
//   deslizador   sl_ev given a value and its input event dispatched (onSlider → renderGPU)
//   panel X      renderPanelDerecho of discipline X with its initialisers, then renderGPU
//   capas        renderPanelIzquierdo with 8 layers and 16 sub-masks, then renderGPU
// Each sample ends with a one-pixel read-back, so the GPU work is inside it. Targets: the slider
// path at most 5 % over the bare render, each rebuild at most 10 %.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { abrirNavegador } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";
import { fixturesDir } from "../../tests/ui/kit/rutas.mjs";
import { jpegEscalado } from "../../tests/ui/kit/imagenes.mjs";

const MUESTRAS = Number(process.env.QUILL_BENCH_MUESTRAS || 30);
const ANCHO = 6000, ALTO = 4000;
const DISCIPLINAS = ["quillmere", "exposicion", "saturacion", "curvas", "nitidez", "aura", "encuadre", "mascara", "telemetria", "accesos"];

async function fotoGrande(contexto, dir) {
  const page = await contexto.newPage();
  const fuente = fs.readFileSync(path.join(fixturesDir, "fotos", "bosque.jpg"));
  const jpeg = await jpegEscalado(page, fuente, ANCHO, ALTO);
  await page.close();
  const ruta = path.join(dir, `paneles_${ANCHO}x${ALTO}.jpg`);
  fs.writeFileSync(ruta, jpeg);
  return ruta;
}

// Runs in the page: medians (ms) of each case over n samples, the cases interleaved so that a
// slow phase of the machine falls on all of them alike.
const MEDIR = async ([n, disciplinas]) => {
  const px = new Uint8Array(4);
  const leer = () => gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
  const casos = { render: () => renderGPU() };
  let paso = 0;
  casos.deslizador = () => {
    const sl = document.getElementById("sl_ev");
    sl.value = String((paso++ % 2) ? 0.5 : 0.55);
    sl.dispatchEvent(new Event("input", { bubbles: true }));
  };
  for (const d of disciplinas) casos["panel " + d] = () => { disciplinaActual = d; renderPanelDerecho(); renderGPU(); };
  casos.capas = () => { renderPanelIzquierdo(); renderGPU(); };
  // 8 layers, 16 sub-masks, the layers panel open.
  togglePanelIzquierdo(true);
  for (let i = 0; i < 8; i++) {
    const c = capaAgregar(i % 2 ? "exposicion" : "color");
    capaAnadirSubMascara(c.id, "radial");
    capaAnadirSubMascara(c.id, i % 2 ? "luces" : "gradiente");
  }
  const tiempos = Object.fromEntries(Object.keys(casos).map((k) => [k, []]));
  for (let i = 0; i < n + 2; i++) {
    for (const [k, f] of Object.entries(casos)) {
      if (k === "deslizador" && disciplinaActual !== "exposicion") { disciplinaActual = "exposicion"; renderPanelDerecho(); }
      leer();
      const t0 = performance.now();
      f();
      leer();
      if (i >= 2) tiempos[k].push(performance.now() - t0);
    }
    await new Promise((r) => setTimeout(r, 0));
  }
  const mediana = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
  return Object.fromEntries(Object.entries(tiempos).map(([k, xs]) => [k, mediana(xs)]));
};

const servidor = await arrancarServidor();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-bench-paneles-"));
const nav = await abrirNavegador();
try {
  const ruta = await fotoGrande(nav.contexto, dir);
  const page = await nav.contexto.newPage();
  await page.goto(servidor.url);
  await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...", null, { timeout: 120000 });
  await page.evaluate((p) => enviarDruvo("cargar_ruta", { ruta: p }), ruta);
  await page.waitForFunction(() => fotoMostrada.ancho > 0 && glCanvas.width >= 1000, null, { timeout: 180000 });
  const info = await page.evaluate(() => `${fotoActual.ancho} × ${fotoActual.alto} (lienzo ${glCanvas.width} × ${glCanvas.height})`);
  const r = await page.evaluate(MEDIR, [MUESTRAS, DISCIPLINAS]);
  await page.close();
  const base = r.render;
  console.log(`núcleos: ${os.cpus().length}; muestras: ${MUESTRAS}; foto ${info}; GL por software (no es una GPU)`);
  console.log(`render desnudo: mediana ${base.toFixed(2)} ms (referencia)`);
  let ok = true;
  for (const [k, ms] of Object.entries(r)) {
    if (k === "render") continue;
    const limite = k === "deslizador" ? 5 : 10;
    const extra = 100 * (ms - base) / base;
    const cumple = extra <= limite;
    ok = ok && cumple;
    console.log(`${k.padEnd(18)} mediana ${ms.toFixed(2).padStart(8)} ms · ${extra >= 0 ? "+" : ""}${extra.toFixed(1)} % sobre el render` +
      ` (objetivo ≤ +${limite} %) ${cumple ? "cumple" : "NO CUMPLE"}`);
  }
  console.log(ok ? "todos los objetivos se cumplen" : "hay objetivos sin cumplir");
} finally {
  await nav.cerrar();
  await servidor.cerrar();
  fs.rmSync(dir, { recursive: true, force: true });
}
