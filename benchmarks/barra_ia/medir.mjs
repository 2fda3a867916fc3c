// Command bar costs, as fractions of one 16 ms frame (median and 99th percentile):
//   intérprete   interpretarOrdenOffline in Node, over the assistant's example orders and
//                2,000-character texts of order words
//   lista        in headless chromium: renderCmdPaletteLista after each keystroke of a
//                40-character order, over the full quick-action list, plus the layout it forces
// Target: p99 at most 0.1 frame (1.6 ms) each. No peer program does this; the target stands
// beside our figures.
import fs from "node:fs";
import vm from "node:vm";
import { abrirNavegador, abrirDocumento, esperarHandshake } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";
import { uiFuente } from "../../tests/ui/kit/rutas.mjs";

const FRAME_MS = 16, OBJETIVO = 0.1;
const ORDENES = ["subí la exposición 0.8", "baja la exposición", "blanco y negro selenio con contraste",
  "crea capa azul profundo con mascara circular", "capa de luz en las sombras", "hola", "hacé un reset.",
  "preset cálido", "recuperá las altas luces, bajá sombras profundas y exportar", "capa carmesi degradada e invertir"];
const PALABRAS = ["exposición", "sombras", "luces", "capa", "circular", "contraste", "selenio", "monocromo", "degradado",
  "verde", "0,35", "suave", "retrato", "invertir", "brillo", "oscuro"];

function cuantil(v, q) {
  const s = [...v].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * (s.length - 1) + 0.5))];
}
const linea = (nombre, ms) => {
  const med = cuantil(ms, 0.5) / FRAME_MS, p99 = cuantil(ms, 0.99) / FRAME_MS;
  console.log(`${nombre.padEnd(34)} mediana ${med.toFixed(4)} · p99 ${p99.toFixed(4)} cuadro  (objetivo p99 ≤ ${OBJETIVO})  ${p99 <= OBJETIVO ? "✓" : "✗"}`);
};

function textoLargo(semilla) {
  let t = "", k = semilla;
  while (t.length < 2000) { t += PALABRAS[k % PALABRAS.length] + " "; k = (k * 7 + 3) % 997; }
  return t.slice(0, 2000);
}

function medirInterprete() {
  const ctx = vm.createContext({});
  vm.runInContext(fs.readFileSync(uiFuente("js/puro/orden_offline.js"), "utf8"), ctx);
  const interpretar = vm.runInContext("interpretarOrdenOffline", ctx);
  const largos = Array.from({ length: 20 }, (_, i) => textoLargo(i));
  for (let i = 0; i < 2000; i++) interpretar(ORDENES[i % ORDENES.length], { ev: 0 });
  const cortas = [], largas = [];
  for (let r = 0; r < 300; r++) {
    for (const o of ORDENES) { const t0 = process.hrtime.bigint(); interpretar(o, { ev: 0.5 }); cortas.push(Number(process.hrtime.bigint() - t0) / 1e6); }
    for (const o of largos) { const t0 = process.hrtime.bigint(); interpretar(o, { ev: 0.5 }); largas.push(Number(process.hrtime.bigint() - t0) / 1e6); }
  }
  linea("intérprete, órdenes de ejemplo", cortas);
  linea("intérprete, textos de 2.000 caract.", largas);
}

async function medirLista() {
  const servidor = await arrancarServidor();
  const nav = await abrirNavegador();
  try {
    const { page } = await abrirDocumento(nav.contexto, servidor.url);
    await esperarHandshake(page);
    const ms = await page.evaluate(() => {
      const orden = "subí la exposición y capa azul circular ";  // 40 characters
      abrirBarraUniversal();
      const inp = document.getElementById("cmdPaletteInput");
      const lista = document.getElementById("cmdPaletteList");
      const t = [];
      for (let r = 0; r < 60; r++) {
        for (let i = 0; i <= orden.length; i++) {
          inp.value = orden.slice(0, i);
          const t0 = performance.now();
          renderCmdPaletteLista();
          void lista.offsetHeight;
          t.push(performance.now() - t0);
        }
      }
      return t.slice(41 * 10);
    });
    linea("lista tras cada tecla (40 caract.)", ms);
  } finally {
    await nav.cerrar();
    await servidor.cerrar();
  }
}

medirInterprete();
await medirLista();
