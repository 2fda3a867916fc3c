// Archive view costs on a 20,000-record summary in headless chromium:
//   respuesta   from the reply's text in the page to the summary stored with its search
//               texts, beside JSON.parse of the same text in the same page (the floor); target
//               ≤ 1.5×. The browser's delivery of the body (responseEnd to the text handed to the
//               page, the same for any reader of the reply) is printed on its own line.
//   panel       renderPanelDerecho of the archive with that summary; target ≤ 100 ms
//   filtro      a word typed into the quick filter with real key presses and erased (20 inputs),
//               each from the input event to the next frame; target median ≤ 16 ms, p95
//               printed; beside it the page's own work per input (script, style and layout)
//   nodos       elements under #panelBody at 200 and at 20,000 records; target ≤ 3,000
import os from "node:os";
import { abrirNavegador } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";
import { resumenFalso } from "../../tests/ui/kit/archivo_falso.mjs";

const REGISTROS = Number(process.env.QUILL_BENCH_REGISTROS || 20000);
const MUESTRAS = Number(process.env.QUILL_BENCH_MUESTRAS || 7);
const PALABRA = "toma_0123_e";

const mediana = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)]; };

const grande = JSON.stringify({ ok: true, resumen: resumenFalso({ raiz: "/tmp/bench-archivo", n: REGISTROS }) });
const chico = JSON.stringify({ ok: true, resumen: resumenFalso({ raiz: "/tmp/bench-archivo-chico", n: 200 }) });
let siguiente = grande;

const servidor = await arrancarServidor();
const nav = await abrirNavegador();
try {
  const page = await nav.contexto.newPage();
  await page.route("**/api", (ruta) => {
    let c = null;
    try { c = JSON.parse(ruta.request().postData() || "null"); } catch (e) { c = null; }
    if (c && c.cmd === "archivista_indexar") return ruta.fulfill({ status: 200, contentType: "application/json", body: siguiente });
    if (c && c.cmd === "archivista_miniatura") return ruta.fulfill({ status: 200, contentType: "application/json", body: '{"ok":false}' });
    return ruta.fallback();
  });
  await page.goto(servidor.url);
  await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...", null, { timeout: 120000 });
  await page.evaluate(() => activarDisciplina("archivista"));

  // Reply handling, several rounds; each round's floor parses the same text in the same page.
  // The moment the body's text reaches the page is taken where Response.text resolves.
  const respuesta = [], suelo = [], entrega = [];
  for (let i = 0; i < MUESTRAS; i++) {
    const r = await page.evaluate(async () => {
      performance.clearResourceTimings();
      const original = archivistaAceptarResumen, texto0 = Response.prototype.text;
      let guardado = 0, textoListo = 0;
      window.archivistaAceptarResumen = function (...a) { const ok = original.apply(this, a); guardado = performance.now(); return ok; };
      Response.prototype.text = function () { return texto0.call(this).then((t) => { textoListo = performance.now(); return t; }); };
      archivistaState.resumen = null;
      try { await archivistaIndexar(false); } finally {
        window.archivistaAceptarResumen = original;
        Response.prototype.text = texto0;
      }
      const e = performance.getEntriesByType("resource").filter((x) => x.name.endsWith("/api")).pop();
      const texto = await (await fetch("/api", { method: "POST", body: JSON.stringify({ cmd: "archivista_indexar", ruta: "" }) })).text();
      const t0 = performance.now();
      JSON.parse(texto);
      const parse = performance.now() - t0;
      return { respuesta: guardado - textoListo, entrega: textoListo - e.responseEnd, parse, bytes: texto.length };
    });
    respuesta.push(r.respuesta);
    suelo.push(r.parse);
    entrega.push(r.entrega);
    if (i === 0) console.log(`núcleos: ${os.cpus().length}; carga: ${os.loadavg()[0].toFixed(1)}; registros: ${REGISTROS}; respuesta de ${(r.bytes / 1e6).toFixed(1)} MB; muestras: ${MUESTRAS}`);
  }

  const panel = await page.evaluate((n) => {
    const xs = [];
    for (let i = 0; i < n; i++) { const t0 = performance.now(); renderPanelDerecho(); xs.push(performance.now() - t0); }
    return xs;
  }, MUESTRAS);
  const nodosGrande = await page.evaluate(() => document.getElementById("panelBody").getElementsByTagName("*").length);

  // The quick filter, second pass: the page's own work per input, timed to the end of its
  // script and the style and layout it leaves (forced there; less exposed to a loaded machine).
  const medirTrabajo = (palabra) => page.evaluate(async (palabra) => {
    const el = document.getElementById("archBusq");
    el.focus();
    const pasos = [];
    for (let i = 1; i <= palabra.length; i++) pasos.push(palabra.slice(0, i));
    for (let i = palabra.length - 1; i >= 0; i--) pasos.push(palabra.slice(0, i));
    const xs = [];
    for (const v of pasos) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const t0 = performance.now();
      el.value = v;
      el.dispatchEvent(new Event("input", { bubbles: true }));
      void document.getElementById("archListaResultados").getBoundingClientRect().height;
      xs.push(performance.now() - t0);
    }
    return xs;
  }, palabra);
  // Typed for real: each key reaches the page when the driver sends it, at any point of the
  // frame (as a photographer's keys do), and each input is timed from its event to the frame
  // after it was handled.
  const tecleado = async (palabra) => {
    await page.evaluate(() => {
      const el = document.getElementById("archBusq");
      el.value = "";
      el.dispatchEvent(new Event("input", { bubbles: true }));
      el.focus();
      window.__filtroMs = [];
      window.addEventListener("input", (e) => {
        if (e.target !== el) return;
        const t0 = e.timeStamp;
        requestAnimationFrame(() => window.__filtroMs.push(performance.now() - t0));
      }, { capture: true });
    });
    await page.keyboard.type(palabra, { delay: 40 });
    for (let i = 0; i < palabra.length; i++) await page.keyboard.press("Backspace", { delay: 10 });
    await page.waitForFunction((n) => window.__filtroMs.length >= n, 2 * palabra.length);
    return page.evaluate(() => window.__filtroMs.slice());
  };
  const filtro = await tecleado(PALABRA.repeat(2).slice(0, 10));
  const trabajo = await medirTrabajo(PALABRA.repeat(2).slice(0, 10));

  siguiente = chico;
  await page.evaluate(() => archivistaIndexar(false));
  const nodosChico = await page.evaluate(() => document.getElementById("panelBody").getElementsByTagName("*").length);
  await page.close();

  const mr = mediana(respuesta), ms = mediana(suelo);
  const linea = (nombre, valor, objetivo, cumple) => console.log(`${nombre.padEnd(34)} ${valor.padStart(22)}   objetivo ${objetivo.padEnd(22)} ${cumple ? "cumple" : "NO CUMPLE"}`);
  const c1 = mr <= 1.5 * ms, c2 = mediana(panel) <= 100, c3 = mediana(filtro) <= 16, c4 = nodosGrande <= 3000;
  linea("texto de la respuesta → resumen", `${mr.toFixed(1)} ms`, `≤ 1.5 × ${ms.toFixed(1)} ms`, c1);
  console.log(`${"  JSON.parse del mismo texto (suelo)".padEnd(34)} ${(ms.toFixed(1) + " ms").padStart(22)}   cociente ${(mr / ms).toFixed(2)}×`);
  console.log(`${"  entrega del cuerpo (navegador)".padEnd(34)} ${(mediana(entrega).toFixed(1) + " ms").padStart(22)}   de responseEnd al texto en la página`);
  linea("reconstrucción del panel", `${mediana(panel).toFixed(1)} ms`, "≤ 100 ms", c2);
  linea(`filtro, ${filtro.length} entradas (mediana)`, `${mediana(filtro).toFixed(1)} ms`, "≤ 16 ms", c3);
  console.log(`${"  filtro p95".padEnd(34)} ${(p95(filtro).toFixed(1) + " ms").padStart(22)}`);
  console.log(`${"  trabajo por entrada (mediana)".padEnd(34)} ${(mediana(trabajo).toFixed(1) + " ms").padStart(22)}   script, estilo y disposición de la lista`);
  linea("nodos de #panelBody, 20.000 / 200", `${nodosGrande} / ${nodosChico}`, "≤ 3.000 con 20.000", c4);
  console.log(c1 && c2 && c3 && c4 ? "todos los objetivos se cumplen" : "hay objetivos sin cumplir");
} finally {
  await nav.cerrar();
  await servidor.cerrar();
}
