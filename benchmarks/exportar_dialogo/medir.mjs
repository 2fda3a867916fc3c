// The export dialog's whole path on a 24 MP photo against vips and ImageMagick of the same run.
//   ruta entera   from the "Exportar a Disco" click to the written file (compose, PNG, request,
//                 native decode, JPEG encode, write), less one bare render of the same run
//   petición      from the request leaving the page to its reply (the native side's share)
//   vips / convert  the PNG the page sent, to JPEG quality 92
// Targets: ruta entera ≤ 8 × vips, petición ≤ 2.5 × vips; convert's ratio printed. Software GL:
// the page's times are SwiftShader's, not a GPU's.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { abrirNavegador, respuestaDe } from "../../tests/ui/kit/navegador.mjs";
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
const nav = await abrirNavegador();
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

  const enviado = { t: 0, cuerpo: null }, respondido = { t: 0 };
  page.on("request", (r) => {
    if (r.method() !== "POST" || !r.url().endsWith("/api")) return;
    const datos = r.postData() || "";
    if (!datos.startsWith('{"cmd":"exportar_imagen"')) return;
    enviado.t = performance.now();
    enviado.cuerpo = datos;
  });
  page.on("response", (r) => { if (r.request().postData()?.startsWith('{"cmd":"exportar_imagen"')) respondido.t = performance.now(); });

  const render = [], entera = [], peticion = [];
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
    const respuesta = respuestaDe(page, "exportar_imagen");
    const t0 = performance.now();
    await page.locator("#btnExportarDisco").click();
    const r = await respuesta;
    if (!r.ok || !fs.existsSync(destino)) throw new Error("la exportación falló: " + JSON.stringify(r));
    const t1 = performance.now();
    if (i === 0) continue;  // warm-up
    entera.push(t1 - t0);
    peticion.push(respondido.t - enviado.t);
  }
  const png = path.join(dir, "enviado.png");
  const url = JSON.parse(enviado.cuerpo).data_url;
  fs.writeFileSync(png, Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
  await page.close();

  const vips = [], convert = [];
  const hayConvert = (() => { try { execFileSync("convert", ["-version"], { stdio: "ignore" }); return true; } catch (e) { return false; } })();
  for (let i = 0; i < RONDAS + 1; i++) {
    const v = medirComando(["vips", "jpegsave", png, path.join(dir, "vips.jpg"), "--Q", String(CALIDAD)]);
    const c = hayConvert ? medirComando(["convert", png, "-quality", String(CALIDAD), path.join(dir, "convert.jpg")]) : NaN;
    if (i === 0) continue;
    vips.push(v);
    convert.push(c);
  }
  const mR = mediana(render), mE = mediana(entera), mP = mediana(peticion), mV = mediana(vips), mC = mediana(convert);
  const neta = mE - mR;
  console.log(`núcleos: ${os.cpus().length}; rondas: ${RONDAS} (medianas); lienzo ${lienzo[0]} × ${lienzo[1]}; PNG enviado ${(fs.statSync(png).size / 1e6).toFixed(1)} MB; GL por software`);
  console.log(`render desnudo             ${mR.toFixed(0).padStart(7)} ms`);
  console.log(`ruta entera (clic→archivo) ${mE.toFixed(0).padStart(7)} ms; menos el render ${neta.toFixed(0)} ms = ${(neta / mV).toFixed(2)} × vips (objetivo ≤ 8: ${neta <= 8 * mV ? "cumple" : "NO CUMPLE"})`);
  console.log(`petición→respuesta         ${mP.toFixed(0).padStart(7)} ms = ${(mP / mV).toFixed(2)} × vips (objetivo ≤ 2,5: ${mP <= 2.5 * mV ? "cumple" : "NO CUMPLE"})`);
  console.log(`vips jpegsave Q${CALIDAD}           ${mV.toFixed(0).padStart(7)} ms`);
  if (hayConvert) {
    console.log(`convert -quality ${CALIDAD}         ${mC.toFixed(0).padStart(7)} ms; ruta entera menos render = ${(neta / mC).toFixed(2)} × convert, petición = ${(mP / mC).toFixed(2)} × convert`);
  } else {
    console.log("convert no está instalado (tools/instalar.sh bench instala imagemagick)");
  }
} finally {
  await nav.cerrar();
  await servidor.cerrar();
  fs.rmSync(dir, { recursive: true, force: true });
}
