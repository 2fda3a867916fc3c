// Measures, per engine and over a few runs, the time from navigation to the end of the listo
// handshake and from the cargar_ruta reply to the first painted photo (2 MP and 24 MP JPEGs).
// Software GL is not a GPU: the figures are printed as measured, to show regressions.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawn } from "node:child_process";
import { abrirNavegador } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";
import { fixturesDir } from "../../tests/ui/kit/rutas.mjs";
import { jpegEscalado } from "../../tests/ui/kit/imagenes.mjs";
import { wd as webdriver } from "../../tests/ui/kit/webdriver.mjs";

const RONDAS = Number(process.env.QUILL_BENCH_RONDAS || 3);
const TAMANOS = [["2 MP", 1732, 1155], ["24 MP", 6000, 4000]];

// Marks, in page time (ms since navigation start): end of the handshake, and for the next photo
// its reply's arrival and the first frame painted after its upload.
const GANCHO = `(() => {
  window.__bench = {};
  let estilos;
  Object.defineProperty(window, "__onEstilosActualizados", { configurable: true,
    get() { return estilos; },
    set(f) { estilos = function (v) { const r = f.apply(this, arguments); window.__bench.handshake = performance.now(); return r; }; } });
  let foto;
  Object.defineProperty(window, "__onFotoCargada", { configurable: true,
    get() { return foto; },
    set(f) { foto = function (v) { window.__bench.respuesta = performance.now(); return f.apply(this, arguments); }; } });
})();`;
const ENVOLVER_SUBIDA = `(() => {
  const orig = window.subirImagenAGPU;
  window.subirImagenAGPU = function () {
    const r = orig.apply(this, arguments);
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__bench.pintada = performance.now(); }));
    return r;
  };
})();`;

// JPEG photos of the two sizes, drawn from a real photograph by the browser's canvas.
async function prepararFotos(contexto, dir) {
  const page = await contexto.newPage();
  const fuente = fs.readFileSync(path.join(fixturesDir, "fotos", "bosque.jpg"));
  const rutas = [];
  for (const [nombre, w, h] of TAMANOS) {
    const ruta = path.join(dir, `bench_${w}x${h}.jpg`);
    fs.writeFileSync(ruta, await jpegEscalado(page, fuente, w, h));
    rutas.push([nombre, ruta]);
  }
  await page.close();
  return rutas;
}

const mediana = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const fmt = (xs) => `mediana ${mediana(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(", ")})`;

async function medirChromium(servidor, fotos) {
  const nav = await abrirNavegador();
  const r = { handshake: [] };
  try {
    for (let i = 0; i < RONDAS; i++) {
      const page = await nav.contexto.newPage();
      await page.addInitScript(GANCHO);
      await page.goto(servidor.url);
      await page.waitForFunction(() => window.__bench.handshake !== undefined, null, { timeout: 120000 });
      r.handshake.push(await page.evaluate(() => window.__bench.handshake));
      await page.evaluate(ENVOLVER_SUBIDA);
      for (const [nombre, ruta] of fotos) {
        await page.evaluate(() => { delete window.__bench.respuesta; delete window.__bench.pintada; });
        await page.evaluate((p) => enviarDruvo("cargar_ruta", { ruta: p }), ruta);
        await page.waitForFunction(() => window.__bench.pintada !== undefined, null, { timeout: 120000 });
        const b = await page.evaluate(() => window.__bench);
        (r[nombre] = r[nombre] || []).push(b.pintada - b.respuesta);
      }
      await page.close();
    }
  } finally {
    await nav.cerrar();
  }
  return r;
}

// ---- WebKitGTK through WebKitWebDriver (MiniBrowser in automation mode) under Xvfb.

async function medirWebkit(servidor, fotos) {
  const driver = "/usr/bin/WebKitWebDriver", xvfb = "/usr/bin/Xvfb";
  if (!fs.existsSync(driver)) return { omitido: "no está WebKitWebDriver (paquete webkit2gtk-driver)" };
  const x = spawn(xvfb, ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const display = ":" + await new Promise((res) => { let s = ""; x.stdio[3].on("data", (d) => { s += d; if (s.includes("\n")) res(s.trim()); }); });
  const puerto = 20000 + Math.floor(Math.random() * 20000);
  const wd = spawn(driver, [`--port=${puerto}`, "--host=127.0.0.1"], {
    stdio: "ignore", env: Object.assign({}, process.env, { DISPLAY: display }) });
  const base = `http://127.0.0.1:${puerto}`;
  const r = { handshake: [] };
  try {
    for (let t = 0; t < 100; t++) { try { await fetch(base + "/status"); break; } catch (e) { await new Promise((s) => setTimeout(s, 100)); } }
    const esperar = async (sid, expr) => {
      for (let t = 0; t < 1200; t++) {
        const v = await webdriver(base, "POST", `/session/${sid}/execute/sync`, { script: `return ${expr};`, args: [] });
        if (v !== null && v !== undefined) return v;
        await new Promise((s) => setTimeout(s, 100));
      }
      throw new Error("tiempo agotado esperando " + expr);
    };
    for (let i = 0; i < RONDAS; i++) {
      const ses = await webdriver(base, "POST", "/session", { capabilities: { alwaysMatch: {
        "webkitgtk:browserOptions": { args: ["--automation", "--geometry=1480x900"] } } } });
      const sid = ses.sessionId;
      try {
        // The handshake mark comes from the Navigation Timing entries (no script before the
        // page's own): the handshake ends with the routed listo reply, seen as the resource
        // entry of the POST /api that completes first.
        await webdriver(base, "POST", `/session/${sid}/url`, { url: servidor.url });
        const hs = await esperar(sid, `(document.getElementById("hwPill").textContent !== "Iniciando Propiocepción..." ?
          (performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/api")).map((e) => e.responseEnd)[0] || performance.now()) : null)`);
        r.handshake.push(hs);
        await webdriver(base, "POST", `/session/${sid}/execute/sync`, { script: `window.__bench = {}; ${ENVOLVER_SUBIDA};
          const f = window.__onFotoCargada; window.__onFotoCargada = function () { window.__bench.respuesta = performance.now(); return f.apply(this, arguments); };`, args: [] });
        for (const [nombre, ruta] of fotos) {
          await webdriver(base, "POST", `/session/${sid}/execute/sync`, {
            script: "delete window.__bench.respuesta; delete window.__bench.pintada; enviarDruvo('cargar_ruta', { ruta: arguments[0] });", args: [ruta] });
          const d = await esperar(sid, "(window.__bench.pintada !== undefined ? window.__bench.pintada - window.__bench.respuesta : null)");
          (r[nombre] = r[nombre] || []).push(d);
        }
      } finally {
        await webdriver(base, "DELETE", `/session/${sid}`).catch(() => {});
      }
    }
  } finally {
    wd.kill("SIGTERM");
    x.kill("SIGTERM");
  }
  return r;
}

const servidor = await arrancarServidor();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-bench-ui-"));
try {
  const nav = await abrirNavegador();
  const fotos = await prepararFotos(nav.contexto, dir);
  await nav.cerrar();
  console.log(`núcleos: ${os.cpus().length}; rondas: ${RONDAS}; GL por software (no es una GPU)`);
  for (const [motor, medir] of [["chromium headless (ANGLE/SwiftShader)", medirChromium], ["WebKitGTK bajo Xvfb", medirWebkit]]) {
    let r;
    try { r = await medir(servidor, fotos); } catch (e) { r = { omitido: String(e.message || e) }; }
    console.log(`\n${motor}`);
    if (r.omitido) { console.log(`  omitido: ${r.omitido}`); continue; }
    console.log(`  navegación → fin del handshake listo: ${fmt(r.handshake)}`);
    for (const [nombre] of TAMANOS) console.log(`  respuesta cargar_ruta → foto pintada, ${nombre}: ${fmt(r[nombre])}`);
  }
} finally {
  await servidor.cerrar();
  fs.rmSync(dir, { recursive: true, force: true });
}
