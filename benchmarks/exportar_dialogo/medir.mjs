// The export dialog's whole path on a 24 MP photo against vips and ImageMagick of the same run.
//   ruta entera   from the "Exportar a Disco" click to the written file (compose, PNG, request,
//                 native decode, JPEG encode, write), less one bare render of the same run
//                 when the path draws one (a clean view redraws only what it switches off)
//   petición      from the request leaving the page to its reply (the native side's share)
//   vips / convert  the PNG the page sent, to JPEG quality 92
// The peers run right after each of our rounds, under the same load.
// Targets: ruta entera ≤ 8 × vips, petición ≤ 2.5 × vips; convert's ratio printed. Software GL:
// the page's times are SwiftShader's, not a GPU's.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { abrirNavegador } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";
import { fixturesDir } from "../../tests/ui/kit/rutas.mjs";
import { jpegEscalado } from "../../tests/ui/kit/imagenes.mjs";

const RONDAS = Math.max(1, Number(process.argv[2] || process.env.QUILL_BENCH_RONDAS || 3));
const ANCHO = 6000, ALTO = 4000, CALIDAD = 92;
const mediana = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

function medirComando(args) {
  const t0 = process.hrtime.bigint();
  execFileSync(args[0], args.slice(1), { stdio: "ignore" });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const servidor = await arrancarServidor();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-bench-exportar-"));
// No request interception: it would carry the 24 MP body through the driver. Hosts other than
// loopback go to a dead proxy instead (chromium never proxies loopback).
const nav = await abrirNavegador({ rutas: false, extra: ["--proxy-server=http://127.0.0.1:9"] });
try {
  const fuente = fs.readFileSync(path.join(fixturesDir, "fotos", "bosque.jpg"));
  const pre = await nav.contexto.newPage();
  const foto = path.join(dir, `foto_${ANCHO}x${ALTO}.jpg`);
  fs.writeFileSync(foto, await jpegEscalado(pre, fuente, ANCHO, ALTO));
  await pre.close();

  const page = await nav.contexto.newPage();
  await page.goto(servidor.url);
  await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...", null, { timeout: 120000 });
  await page.evaluate((p) => enviarDruvo("cargar_ruta", { ruta: p }), foto);
  await page.waitForFunction(() => fotoMostrada.ancho > 0 && glCanvas.width >= 1000, null, { timeout: 180000 });
  const lienzo = await page.evaluate(() => [glCanvas.width, glCanvas.height]);

  // The page's own clock brackets the request: the body of a 24 MP export is far larger than the
  // inspector keeps, so the reply is read in the page, not through the browser's network log.
  await page.evaluate(() => {
    const fetchOriginal = window.fetch;
    window.__exportes = [];
    window.fetch = function (recurso, opciones) {
      const cuerpo = opciones && typeof opciones.body === "string" ? opciones.body : "";
      if (!cuerpo.startsWith('{"cmd":"exportar_imagen"')) return fetchOriginal.call(this, recurso, opciones);
      const e = { enviado: performance.now(), respondido: 0, respuesta: null, cuerpo: window.__exportes.length === 0 ? cuerpo : null };
      window.__exportes.push(e);
      return fetchOriginal.call(this, recurso, opciones).then((r) => {
        e.respondido = performance.now();
        r.clone().text().then((t) => { e.respuesta = t; }, (x) => { e.respuesta = String(x); });
        return r;
      });
    };
  });
  // How many renders the export itself draws: a clean view only redraws when something shown
  // had to be switched off.
  await page.evaluate(() => {
    const original = window.renderGPU;
    window.__renders = 0;
    window.renderGPU = function () { window.__renders++; return original.apply(this, arguments); };
  });
  let navegaciones = 0;
  page.on("framenavigated", (f) => { if (f === page.mainFrame()) navegaciones++; });

  const render = [], entera = [], peticion = [], rendersRuta = [], vips = [], convert = [];
  const png = path.join(dir, "enviado.png");
  const hayConvert = (() => { try { execFileSync("convert", ["-version"], { stdio: "ignore" }); return true; } catch (e) { return false; } })();
  for (let i = 0; i < RONDAS + 1; i++) {
    render.push(await page.evaluate(() => {
      const px = new Uint8Array(4);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      const t0 = performance.now();
      renderGPU();
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      return performance.now() - t0;
    }));
    const destino = path.join(dir, `salida_${i}.jpg`);
    servidor.responderDialogo(destino);
    await page.evaluate((q) => {
      abrirModal("modalExportar");
      aplicarPresetExport("original");
      document.getElementById("expFormato").value = "jpg";
      const c = document.getElementById("expCalidad");
      c.value = String(q);
      actualizarCalculoExport();
    }, CALIDAD);
    const antes = await page.evaluate(() => { window.__renders = 0; return window.__exportes.length; });
    await page.locator("#btnExportarDisco").waitFor({ state: "visible" });
    const t0 = await page.evaluate(() => performance.now());
    await page.locator("#btnExportarDisco").click();
    await page.waitForFunction((n) => window.__exportes.length > n && window.__exportes[n].respuesta !== null, antes, { timeout: 180000, polling: 10 });
    const e = await page.evaluate((n) => { const x = window.__exportes[n]; return { enviado: x.enviado, respondido: x.respondido, respuesta: x.respuesta, renders: window.__renders }; }, antes);
    const r = JSON.parse(e.respuesta);
    if (!r.ok || !fs.existsSync(destino)) throw new Error("la exportación falló: " + e.respuesta);
    if (navegaciones > 0) throw new Error("la página navegó al exportar");
    if (i === 0) {
      // Warm-up; the PNG it sent is the peers' input.
      const base64 = await page.evaluate(() => { const c = window.__exportes[0].cuerpo; const url = JSON.parse(c).data_url; return url.slice(url.indexOf(",") + 1); });
      fs.writeFileSync(png, Buffer.from(base64, "base64"));
      medirComando(["vips", "jpegsave", png, path.join(dir, "vips.jpg"), "--Q", String(CALIDAD)]);
      continue;
    }
    entera.push(e.respondido - t0);
    rendersRuta.push(e.renders);
    peticion.push(e.respondido - e.enviado);
    // The peers right after each round, so that both see the same load of the machine.
    vips.push(medirComando(["vips", "jpegsave", png, path.join(dir, "vips.jpg"), "--Q", String(CALIDAD)]));
    convert.push(hayConvert ? medirComando(["convert", png, "-quality", String(CALIDAD), path.join(dir, "convert.jpg")]) : NaN);
  }
  await page.close();
  const mR = mediana(render), mE = mediana(entera), mP = mediana(peticion), mV = mediana(vips), mC = mediana(convert);
  // The bare render comes off only when the path drew one.
  const nRenders = Math.max(...rendersRuta), neta = mE - (nRenders > 0 ? mR : 0);
  console.log(`núcleos: ${os.cpus().length}; rondas: ${RONDAS} (medianas); lienzo ${lienzo[0]} × ${lienzo[1]}; PNG enviado ${(fs.statSync(png).size / 1e6).toFixed(1)} MB; GL por software`);
  console.log(`render desnudo             ${mR.toFixed(0).padStart(7)} ms`);
  console.log(`ruta entera (clic→archivo) ${mE.toFixed(0).padStart(7)} ms; renders en la ruta: ${nRenders}; ${nRenders > 0 ? "menos un render" : "sin render que restar"} ${neta.toFixed(0)} ms = ${(neta / mV).toFixed(2)} × vips (objetivo ≤ 8: ${neta <= 8 * mV ? "cumple" : "NO CUMPLE"})`);
  console.log(`petición→respuesta         ${mP.toFixed(0).padStart(7)} ms = ${(mP / mV).toFixed(2)} × vips (objetivo ≤ 2,5: ${mP <= 2.5 * mV ? "cumple" : "NO CUMPLE"})`);
  console.log(`vips jpegsave Q${CALIDAD}           ${mV.toFixed(0).padStart(7)} ms`);
  if (nav.bloqueadas.length) console.log(`peticiones fuera de loopback (fallaron): ${nav.bloqueadas.join(" ")}`);
  if (hayConvert) {
    console.log(`convert -quality ${CALIDAD}         ${mC.toFixed(0).padStart(7)} ms; ruta entera = ${(neta / mC).toFixed(2)} × convert, petición = ${(mP / mC).toFixed(2)} × convert`);
  } else {
    console.log("convert no está instalado (tools/instalar.sh bench instala imagemagick)");
  }
} finally {
  await nav.cerrar();
  await servidor.cerrar();
  fs.rmSync(dir, { recursive: true, force: true });
}
