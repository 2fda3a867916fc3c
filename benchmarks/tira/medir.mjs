// Folder filmstrip costs in headless chromium (software GL: render times are printed apart).
//   pintada       abrir_carpeta reply -> the frame after renderFilmstrip painted the 500 chips
//                 (the folder is opened once the page draws frames again after its start-up)
//   primera foto  abrir_carpeta reply -> the first photo shown
//   marca         one favourite mark: the strip rebuilt with 500 chips and laid out (median)
//   memoria       heap and DOM nodes of the 500 chips (filter "all" against a strip filtered empty)
//   paso →        key -> cargar_ruta reply parsed, plus the preview's img.decode(), per step of 20
//                 (after one warm-up step), beside vipsthumbnail decoding the same file at full size
// Targets: paint within 100 ms; a mark within 16 ms; at most 2 MB for the chips; a step at most
// 3 times the peer's decode.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { abrirNavegador } from "../../tests/ui/kit/navegador.mjs";
import { arrancarServidor } from "../../tests/ui/kit/servidor.mjs";

const N = 500, PASOS = 20, MUESTRAS_MARCA = 31;
const TAMANOS = [[1732, 1155], [2449, 1633], [3000, 2000]];
const CAMARAS = [["NIKON CORPORATION", "NIKON Z 6_2"], ["Canon", "Canon EOS R6"], ["SONY", "ILCE-7M4"], ["FUJIFILM", "X-T5"]];

// A little-endian TIFF block of IFD0 (make, model, orientation, pointer) and an EXIF IFD
// (exposure, f-number, ISO, date, focal length), wrapped as an APP1 segment.
function segmentoExif(i) {
  const [make, model] = CAMARAS[i % CAMARAS.length];
  const fecha = `2026:0${1 + (i % 9)}:1${i % 10} 1${i % 10}:2${i % 10}:00`;
  const ascii = (s) => Buffer.from(s + "\0", "latin1");
  const rac = (a, b) => { const x = Buffer.alloc(8); x.writeUInt32LE(a, 0); x.writeUInt32LE(b, 4); return x; };
  const ifd0 = [[0x010f, 2, ascii(make)], [0x0110, 2, ascii(model)], [0x0112, 3, 1], [0x8769, 4, null]];
  const exif = [[0x829a, 5, rac(1, 60 + i)], [0x829d, 5, rac(18 + (i % 40), 10)], [0x8827, 3, 100 * (1 + (i % 32))],
    [0x9003, 2, ascii(fecha)], [0x920a, 5, rac(240 + i, 10)]];
  const tamIfd = (e) => 2 + e.length * 12 + 4;
  const datos = (e) => e.reduce((s, [, , v]) => s + (Buffer.isBuffer(v) && v.length > 4 ? v.length : 0), 0);
  const off0 = 8, offExif = off0 + tamIfd(ifd0) + datos(ifd0);
  const total = offExif + tamIfd(exif) + datos(exif);
  const b = Buffer.alloc(total);
  b.write("II", 0, "ascii"); b.writeUInt16LE(42, 2); b.writeUInt32LE(off0, 4);
  const escribir = (e, off) => {
    b.writeUInt16LE(e.length, off);
    let dato = off + tamIfd(e);
    e.forEach(([tag, tipo, v], k) => {
      const o = off + 2 + k * 12;
      b.writeUInt16LE(tag, o); b.writeUInt16LE(tipo, o + 2);
      if (tag === 0x8769) { b.writeUInt32LE(1, o + 4); b.writeUInt32LE(offExif, o + 8); return; }
      if (tipo === 3) { b.writeUInt32LE(1, o + 4); b.writeUInt16LE(v, o + 8); return; }
      b.writeUInt32LE(tipo === 5 ? 1 : v.length, o + 4);
      if (v.length <= 4) { v.copy(b, o + 8); return; }
      b.writeUInt32LE(dato, o + 8); v.copy(b, dato); dato += v.length;
    });
    b.writeUInt32LE(0, off + 2 + e.length * 12);
  };
  escribir(ifd0, off0);
  escribir(exif, offExif);
  const cuerpo = Buffer.concat([Buffer.from("Exif\0\0", "binary"), b]);
  const cab = Buffer.from([0xff, 0xe1, 0, 0]);
  cab.writeUInt16BE(cuerpo.length + 2, 2);
  return Buffer.concat([cab, cuerpo]);
}

// 500 distinct pictures drawn and encoded by the browser (gradients and bands that differ per file).
async function hacerCarpeta(contexto, dir) {
  const page = await contexto.newPage();
  await page.goto("about:blank");
  for (let i = 0; i < N; i++) {
    const [w, h] = TAMANOS[i % TAMANOS.length];
    const b64 = await page.evaluate(async ([w, h, i]) => {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext("2d");
      const gr = g.createLinearGradient(0, 0, w, h);
      gr.addColorStop(0, `hsl(${(i * 37) % 360} 60% 40%)`);
      gr.addColorStop(1, `hsl(${(i * 37 + 150) % 360} 50% 70%)`);
      g.fillStyle = gr; g.fillRect(0, 0, w, h);
      for (let k = 0; k < 40; k++) {
        g.fillStyle = `hsla(${(i * 11 + k * 23) % 360} 70% 50% / 0.35)`;
        g.beginPath(); g.arc(((k * 97 + i * 13) % 100) / 100 * w, ((k * 53 + i * 7) % 100) / 100 * h, h / (6 + (k % 5)), 0, 7); g.fill();
      }
      const blob = await c.convertToBlob({ type: "image/jpeg", quality: 0.88 });
      const buf = new Uint8Array(await blob.arrayBuffer());
      let s = "";
      for (let j = 0; j < buf.length; j += 0x8000) s += String.fromCharCode.apply(null, buf.subarray(j, j + 0x8000));
      return btoa(s);
    }, [w, h, i]);
    const jpeg = Buffer.from(b64, "base64");
    const conExif = Buffer.concat([jpeg.subarray(0, 2), segmentoExif(i), jpeg.subarray(2)]);
    fs.writeFileSync(path.join(dir, `DSC_${String(i).padStart(4, "0")}.jpg`), conExif);
  }
  await page.close();
}

const mediana = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const ms = (v) => v.toFixed(1).padStart(8) + " ms";

// The peer: vipsthumbnail decoding the file at full size (no shrink), per file wall time.
function decodificarPar(ruta, salida) {
  const t0 = process.hrtime.bigint();
  execFileSync("vipsthumbnail", [ruta, "--size", "100000x100000>", "-o", salida], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

const servidor = await arrancarServidor();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-bench-tira-"));
const carpeta = path.join(dir, "carpeta");
fs.mkdirSync(carpeta);
const nav = await abrirNavegador();
try {
  process.stdout.write(`haciendo ${N} JPEG de 2 a 6 MP con EXIF...\n`);
  await hacerCarpeta(nav.contexto, carpeta);
  const page = await nav.contexto.newPage();
  await page.goto(servidor.url);
  await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...", null, { timeout: 120000 });
  const cdp = await nav.contexto.newCDPSession(page);
  // Start-up compiles the develop shader and draws its first frame on the software rasteriser,
  // which holds back every frame of the page for a second or more. A photographer opens a folder
  // after that (its dialog alone takes longer), so the folder is opened once frames flow again:
  // ten in a row, each within 50 ms of the one before.
  const arranque = await page.evaluate(() => new Promise((listo) => {
    const t0 = performance.now();
    let previo = t0, seguidos = 0;
    const cuadro = (t) => {
      seguidos = t - previo < 50 ? seguidos + 1 : 0;
      previo = t;
      if (seguidos >= 10) listo(t - t0);
      else requestAnimationFrame(cuadro);
    };
    requestAnimationFrame(cuadro);
  }));

  // Time stamps taken inside the page: the folder reply handed to its callback, the frame after
  // the strip was drawn, each photo reply and each photo shown.
  await page.evaluate(() => {
    window.__t = { fotos: [], mostradas: [], render: [] };
    const carpeta = window.__onCarpetaCargada;
    window.__onCarpetaCargada = (items) => {
      window.__t.carpeta = performance.now();
      carpeta(items);
      void document.getElementById("filmstrip").offsetWidth;
      window.__t.maquetada = performance.now();
      requestAnimationFrame(() => setTimeout(() => { window.__t.pintada = performance.now(); }, 0));
    };
    const foto = window.__onFotoCargada;
    window.__onFotoCargada = (p) => { window.__t.fotos.push({ t: performance.now(), url: p.data_url }); foto(p); };
    const mostrar = window.mostrarFotoCargada;
    window.mostrarFotoCargada = (...a) => {
      const t0 = performance.now();
      mostrar(...a);
      const t1 = performance.now();
      window.__t.mostradas.push(t1);
      window.__t.render.push(t1 - t0);
    };
  });
  servidor.responderDialogo(carpeta);
  await page.evaluate(() => enviarDruvo("abrir_carpeta"));
  await page.waitForFunction(() => window.__t.pintada && window.__t.mostradas.length >= 1, null, { timeout: 120000 });
  const apertura = await page.evaluate(() => ({ pintada: __t.pintada - __t.carpeta, maquetada: __t.maquetada - __t.carpeta, primera: __t.mostradas[0] - __t.carpeta,
    chips: document.querySelectorAll("#filmstrip .film-item").length }));

  // One mark with 500 chips: the rebuild and its layout.
  const marca = await page.evaluate((n) => {
    const xs = [];
    for (let i = 0; i < n; i++) {
      const t0 = performance.now();
      toggleCullFlag("fav");
      void document.getElementById("filmstrip").offsetWidth;
      xs.push(performance.now() - t0);
    }
    return xs;
  }, MUESTRAS_MARCA);

  // Memory of the chips: the strip filtered empty against the strip with every chip.
  const medirMemoria = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = await cdp.send("Runtime.getHeapUsage");
    const dom = await cdp.send("Memory.getDOMCounters");
    return { heap: heap.usedSize, nodos: dom.nodes };
  };
  await page.evaluate(() => { cullFilter.value = "3plus"; renderFilmstrip(); });
  const vacia = await medirMemoria();
  await page.evaluate(() => { cullFilter.value = "all"; renderFilmstrip(); });
  const llena = await medirMemoria();

  // 20 steps with →: key to reply parsed, then the preview's decode measured by itself.
  const pasos = [];
  for (let i = 0; i <= PASOS; i++) {
    const n0 = await page.evaluate(() => __t.mostradas.length);
    const t0 = await page.evaluate(() => {
      const t = performance.now();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
      return t;
    });
    await page.waitForFunction((n) => __t.mostradas.length > n, n0, { timeout: 120000 });
    const r = await page.evaluate(async ([t0, n]) => {
      const f = __t.fotos[__t.fotos.length - 1];
      const img = new Image();
      img.src = f.url;
      const d0 = performance.now();
      await img.decode();
      return { respuesta: f.t - t0, decodificar: performance.now() - d0, render: __t.render[n], ruta: fotoActual.ruta, ancho: img.naturalWidth, alto: img.naturalHeight };
    }, [t0, n0]);
    r.par = decodificarPar(r.ruta, path.join(dir, "par.v"));
    pasos.push(r);
  }
  // The first step warms the decoder and the upload path up; it is printed, not counted.
  const calentamiento = pasos.shift();
  await page.close();

  const m = mediana(marca);
  const heapMb = (llena.heap - vacia.heap) / 1048576;
  console.log(`\nTira de ${apertura.chips} fichas (chromium sin cabeza, GL por software)`);
  console.log(`  (la carpeta se abre cuando la página vuelve a dibujar cuadros tras el arranque: ${ms(arranque)} después del saludo)`);
  console.log(`  respuesta → tira pintada      ${ms(apertura.pintada)}   objetivo ≤ 100 ms   ${apertura.pintada <= 100 ? "OK" : "FUERA"}`);
  console.log(`  (de ello, la tira hecha y maquetada ${ms(apertura.maquetada)}; el resto espera al cuadro siguiente)`);
  console.log(`  respuesta → primera foto      ${ms(apertura.primera)}`);
  console.log(`  una marca (500 fichas)        ${ms(m)}   objetivo ≤ 16 ms    ${m <= 16 ? "OK" : "FUERA"}`);
  console.log(`  memoria de las fichas         ${heapMb.toFixed(2).padStart(8)} MB montón, ${llena.nodos - vacia.nodos} nodos DOM   objetivo ≤ 2 MB   ${heapMb <= 2 ? "OK" : "FUERA"}`);
  console.log(`\n  paso de calentamiento (no cuenta): respuesta ${ms(calentamiento.respuesta)}, decode ${ms(calentamiento.decodificar)}, vipsthumbnail ${ms(calentamiento.par)}`);
  console.log(`\n  paso →   tamaño        respuesta   decode   nuestro  vipsthumbnail  razón   render (aparte)`);
  let peor = 0;
  pasos.forEach((p, i) => {
    const nuestro = p.respuesta + p.decodificar, razon = nuestro / p.par;
    peor = Math.max(peor, razon);
    console.log(`  ${String(i + 1).padStart(6)}   ${`${p.ancho}×${p.alto}`.padEnd(11)} ${ms(p.respuesta)} ${ms(p.decodificar)} ${ms(nuestro)} ${ms(p.par)}   ${razon.toFixed(2).padStart(5)}×  ${ms(p.render)}`);
  });
  const medNuestro = mediana(pasos.map((p) => p.respuesta + p.decodificar)), medPar = mediana(pasos.map((p) => p.par));
  console.log(`  mediana                           ${ms(medNuestro)} ${ms(medPar)}   ${(medNuestro / medPar).toFixed(2)}×   objetivo ≤ 3×   ${medNuestro <= 3 * medPar ? "OK" : "FUERA"} (peor paso ${peor.toFixed(2)}×)`);
} finally {
  await nav.cerrar();
  await servidor.cerrar();
  fs.rmSync(dir, { recursive: true, force: true });
}
