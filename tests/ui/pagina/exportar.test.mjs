// The export dialog and the report pieces in the page against the real server: exported files
// read back (sizes, artboard, units, quality, clean pixels), the 16-bit path, the audit box
// from replaced replies, the certificate, the copied report, the vector mask, hostile texts.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { exifVacio, fotoCargada } from "../kit/foto.mjs";
import { exportarDesdeDialogo, inyectarFoto, leerPng, pasoCuantizacion } from "../kit/exportacion.mjs";
import { registrarComandos, texto } from "../kit/navegador.mjs";
import { dngLineal } from "../motor/dng_lineal.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

let rutasUsadas = 0;
const rutaNueva = (n) => `/tmp/q/${process.pid}_exp_${++rutasUsadas}_${n}`;
const carpeta = () => fs.mkdtempSync(path.join(os.tmpdir(), "quill-exportar-"));

const exportar = (page, archivo, campos) => exportarDesdeDialogo(page, e.servidor, archivo, campos);

test("exportaciones leídas del archivo: foto, mesa, cambio de unidad y calidad", { skip }, async () => {
  const dir = carpeta();
  const { page, errores } = await e.pagina();
  try {
    await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("mitad.png"), ancho: 60, alto: 40, color: (x) => (x < 30 ? [200, 40, 40] : [40, 40, 200]) }));
    let r = await exportar(page, path.join(dir, "a.png"), { rapido: "Original 1:1", expFormato: "png" });
    assert.equal(r.respuesta.ok, true, JSON.stringify(r.respuesta));
    let img = leerPng(fs.readFileSync(path.join(dir, "a.png")));
    assert.deepEqual([img.w, img.h], [60, 40]);
    assert.deepEqual([r.cuerpo.ancho, r.cuerpo.alto, r.cuerpo.calidad], [60, 40, 95]);

    // Units: the fields follow the unit, the size stays.
    await page.evaluate(() => abrirModal("modalExportar"));
    await page.locator("#expUnidad").selectOption("cm");
    assert.deepEqual(await page.evaluate(() => [expAncho.value, expAlto.value, expResumenPx.textContent]), ["0.51", "0.34", "60 × 40 px"]);
    await page.locator("#expUnidad").selectOption("mm");
    await page.locator("#expUnidad").selectOption("px");
    assert.deepEqual(await page.evaluate(() => [expAncho.value, expAlto.value]), ["60", "40"]);
    await page.locator("#expUnidad").selectOption("cm");
    r = await exportar(page, path.join(dir, "b.png"), {});
    assert.deepEqual([r.cuerpo.ancho, r.cuerpo.alto], [60, 40], "6000 px → cm → px no cambia");
    await page.locator("#expUnidad").selectOption("px").catch(() => {});
    await page.evaluate(() => { expUnidad.value = "px"; cambiarUnidadExport(); });

    // Artboard: the composed canvas, the picture centred, the reference size for "Original 1:1".
    await page.evaluate(() => { S.mesaPersonalizada = true; S.mesaAnchoPx = 100; S.mesaAltoPx = 80; S.mesaColor = "#102030"; });
    r = await exportar(page, path.join(dir, "c.png"), { rapido: "Original 1:1" });
    img = leerPng(fs.readFileSync(path.join(dir, "c.png")));
    assert.deepEqual([img.w, img.h], [100, 80]);
    assert.deepEqual(img.rgb(2, 2), [16, 32, 48]);
    const centro = img.rgb(35, 40);
    assert.ok(centro[0] > 150 && centro[2] < 90, `la foto está centrada: ${centro}`);

    // Quality: in the body and in the file's quantisation tables.
    await page.evaluate(() => { S.mesaPersonalizada = false; });
    r = await exportar(page, path.join(dir, "d.jpg"), { expFormato: "jpg", expCalidad: 95, rapido: "Original 1:1" });
    assert.equal(r.cuerpo.calidad, 95);
    assert.equal(pasoCuantizacion(fs.readFileSync(path.join(dir, "d.jpg"))), 2);
    assert.deepEqual(errores, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("tamaños sobre el límite: aviso, nada enviado", { skip }, async () => {
  const { page } = await e.pagina();
  await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("x.png"), ancho: 60, alto: 40 }));
  await page.evaluate(() => abrirModal("modalExportar"));
  await page.locator("#expUnidad").selectOption("cm");
  await page.locator("#expAncho").fill("6000");
  const cmds = registrarComandos(page);
  await page.locator("#btnExportarDisco").click();
  await cmds.alDia();
  assert.deepEqual(cmds.map((c) => c.cmd).filter((c) => c.startsWith("exportar")), []);
  const aviso = "Tamaño de exportación excesivo: 708661 × 472441 px (máximo 32768 px por lado y 200 MP)";
  assert.equal(await texto(page, "toast"), aviso);
  assert.equal(await texto(page, "expAviso"), aviso);
  await page.close();
});

test("píxeles limpios: recorte, antes/después, pincel y zonas no llegan al archivo", { skip }, async () => {
  const dir = carpeta();
  const { page } = await e.pagina();
  try {
    await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("blanca.png"), ancho: 48, alto: 32, color: (x) => (x < 24 ? [255, 255, 255] : [0, 0, 0]) }));
    await exportar(page, path.join(dir, "limpia.png"), { rapido: "Original 1:1", expFormato: "png" });
    const sinVista = await page.evaluate(() => {
      const px = new Uint8Array(4);
      gl.readPixels(2, 2, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      return Array.from(px);
    });
    await page.evaluate(() => {
      flags.clipBlancos = true; flags.clipNegros = true; flags.blinkies = true; flags.antesDespues = true;
      S.zonas = 1; S.maskMostrar = true;
      maskCtx.fillStyle = "#fff"; maskCtx.fillRect(0, 0, 512, 341); maskTieneTrazos = true; subirMascaraAGPU();
      activarDisciplina("mascara");
      renderGPU();
    });
    const conVista = await page.evaluate(() => { const px = new Uint8Array(4); gl.readPixels(2, 2, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); return Array.from(px); });
    assert.notDeepEqual(conVista, sinVista, "la vista muestra sus avisos");
    await exportar(page, path.join(dir, "vista.png"), { rapido: "Original 1:1", expFormato: "png" });
    assert.ok(fs.readFileSync(path.join(dir, "vista.png")).equals(fs.readFileSync(path.join(dir, "limpia.png"))));
    const despues = await page.evaluate(() => ({ f: Object.assign({}, flags), px: (() => { const px = new Uint8Array(4); gl.readPixels(2, 2, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px); return Array.from(px); })() }));
    assert.equal(despues.f.clipBlancos && despues.f.antesDespues, true, "las banderas vuelven");
    assert.deepEqual(despues.px, conVista);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("16-bit: un RAW girado envía geometria y escribe el tamaño girado; recorte rechazado; JPEG por la vía común", { skip }, async () => {
  const dir = carpeta();
  const { page } = await e.pagina();
  try {
    const raw = path.join(dir, "lineal.dng");
    fs.writeFileSync(raw, dngLineal(48, 32, (x) => (x < 24 ? [8000, 8000, 8000] : [2000, 4000, 12000])));
    await inyectarFoto(page, fotoCargada({ ruta: raw, formato: "DNG", es_raw: true, ancho: 48, alto: 32 }));
    await page.waitForFunction(() => raw14Activo, null, { timeout: 60000 });
    await page.evaluate(() => { S.rot90 = 1; aplicarDimensionesRotacion(); });
    const r = await exportar(page, path.join(dir, "x.tiff"), { chkExp16Bit: true, expFormato: "tiff", rapido: "Original 1:1" });
    assert.equal(r.respuesta.ok, true, JSON.stringify(r.respuesta));
    assert.deepEqual(r.cuerpo.geometria, { rot90: 1, flip_h: false, flip_v: false });
    assert.deepEqual([r.cuerpo.ancho, r.cuerpo.alto, r.cuerpo.data_url], [32, 48, undefined]);
    assert.match(r.respuesta.msg, /· 32×48 px ·/);
    const tiff = fs.readFileSync(path.join(dir, "x.tiff"));
    assert.ok(tiff.length > 32 * 48 * 6, "16 bits por canal");

    await page.evaluate(() => { S.corteRaw = { cx: 0.5, cy: 0.5, w: 0.5, h: 0.5, ang: 0 }; abrirModal("modalExportar"); });
    const cmds = registrarComandos(page);
    await page.locator("#btnExportarDisco").click();
    await cmds.alDia();
    assert.deepEqual(cmds.filter((c) => String(c.cmd).startsWith("exportar")), []);
    assert.equal(await texto(page, "toast"), "La exportación 16-bit no aplica recorte, giro fino ni tamaño de trabajo: quitalos o exportá sin 16-bit");

    await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("c.jpg"), ancho: 20, alto: 10 }));
    const j = await exportar(page, path.join(dir, "c.jpg"), { chkExp16Bit: true, expFormato: "jpg" });
    assert.equal(typeof j.cuerpo.data_url, "string");
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("auditoría desde respuestas sustituidas: fps nulo, una falla, ok falso sin msg, sin respuesta", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => activarDisciplina("telemetria"));
  const responder = (cuerpo) => page.route("**/api", (ruta) => {
    const p = JSON.parse(ruta.request().postData() || "{}");
    if (p.cmd !== "auditar_verdad") return ruta.fallback();
    return cuerpo === null ? ruta.abort("connectionrefused") : ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(cuerpo) });
  }, { times: 1 });
  const correr = () => page.evaluate(() => ejecutarAuditoriaVeedor().then(() => document.getElementById("veedorAuditBox").textContent));
  await responder({ ok: true, informe: { todo_ok: false, fps_reales: null, arritmias_fps: 2,
    checks: [{ id: "a", nombre: "<img src=x onerror=__pwned=1>", ok: false, medido: "<b>1</b>" }, { id: "b", nombre: "OKLCH", ok: true, medido: "0" }] } });
  const t = await correr();
  assert.ok(t.startsWith("✕ FALLA DETECTADA— FPS · 2 arritmias"), t);
  assert.ok(t.includes("✕ <img src=x onerror=__pwned=1><b>1</b>✓ OKLCH0"), t);
  assert.equal(await page.evaluate(() => typeof window.__pwned), "undefined");
  await responder({ ok: false });
  assert.equal(await correr(), "Error ejecutando auditoría");
  await responder({ ok: false, msg: "Sin frame RAW" });
  assert.equal(await correr(), "Sin frame RAW");
  await responder(null);
  assert.equal(await correr(), "Ejecutando invariantes deterministas...");
  await page.close();
});

test("certificado con reloj fijo, informe copiado y texto hostil de la cámara", { skip }, async () => {
  const { page, errores } = await e.pagina({ reloj: true });
  const exif = exifVacio({ camara: "<img src=x onerror=__pwned=1> & Co", lente: "", disparos_obturador: 12345, vida_util_ref: 100000, fecha: "2025:01:02" });
  await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("obt.jpg"), nombre: "obt.jpg", formato: "JPG", ancho: 60, alto: 40, exif }));
  await page.evaluate(() => {
    window.__impresiones = 0;
    window.print = () => { window.__impresiones++; };
    window.__copiado = null;
    Object.defineProperty(navigator, "clipboard", { value: { writeText: (t) => { window.__copiado = t; return Promise.resolve(); } }, configurable: true });
  });
  await page.evaluate(() => abrirFormObturador());
  assert.equal(await texto(page, "obtEstadoBadge"), "Óptimo");
  assert.equal(await texto(page, "obtCamara"), "<img src=x onerror=__pwned=1> & Co");
  await page.locator("#obtVidaRef").fill("500");
  assert.equal(await texto(page, "obtRestantesTxt"), "0 disparos estimados disponibles sobre una referencia de 1.000 ciclos.");
  assert.equal(await texto(page, "obtPctUsado"), "Desgaste utilizado: 100.0%");
  await page.locator("button", { hasText: "Copiar Informe" }).click();
  await page.waitForFunction(() => window.__copiado !== null);
  assert.equal(await page.evaluate(() => window.__copiado), ["Informe de Obturador (Quillmere Studio)",
    "Cámara: <img src=x onerror=__pwned=1> & Co", "Archivo: obt.jpg", "Disparos reales: 12.345", "Vida útil ref.: 1.000 ciclos",
    "Desgaste: 1234.5% utilizado · 0.0% vida útil restante"].join("\n"));
  assert.equal(await texto(page, "toast"), "Informe de obturador copiado al portapapeles");
  await page.locator("#obtVidaRef").fill("");
  await page.locator("button", { hasText: "Imprimir / PDF Certificado" }).click();
  const cert = await page.evaluate(() => ({ t: document.getElementById("certPrintRoot").textContent, n: window.__impresiones,
    imgs: document.querySelectorAll("#certPrintRoot img").length, pwned: typeof window.__pwned }));
  const sufijo = new Date("2026-01-15T12:00:01Z").getTime().toString(36).slice(-4).toUpperCase();
  assert.ok(cert.t.includes("QMV-9IX-" + sufijo), cert.t);
  assert.ok(cert.t.includes("Modelo de Cámara<img src=x onerror=__pwned=1> & Co"), cert.t);
  assert.ok(cert.t.includes("Archivo Analizadoobt.jpg (JPG · 60×40 px)"));
  assert.ok(cert.t.includes("12.345"));
  assert.deepEqual([cert.n, cert.imgs, cert.pwned], [1, 0, "undefined"]);
  // The clipboard refused: the older copy command takes over.
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new Error("denegado"));
    window.__comando = null;
    document.execCommand = (c) => { window.__comando = c; return true; };
  });
  await page.locator("button", { hasText: "Copiar Informe" }).click();
  await page.waitForFunction(() => window.__comando === "copy");
  assert.deepEqual(errores, []);
  await page.close();
});

test("sello EXIF con cámara y lente hostiles: el archivo se escribe y el texto no es marcado", { skip }, async () => {
  const dir = carpeta();
  const { page } = await e.pagina();
  try {
    const exif = exifVacio({ camara: "<svg onload=__pwned=1>", lente: "</text><script>__pwned=2</script>", iso: 200 });
    await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("sello.png"), ancho: 400, alto: 300, exif }));
    const svg = await page.evaluate(() => construirSvgSelloExport("exif"));
    assert.ok(!svg.includes("<script") && !svg.includes("<svg onload"), svg);
    const r = await exportar(page, path.join(dir, "s.png"), { rapido: "Original 1:1", expFormato: "png", expSelloSvg: "exif" });
    assert.equal(r.respuesta.ok, true);
    const img = leerPng(fs.readFileSync(path.join(dir, "s.png")));
    assert.deepEqual([img.w, img.h], [400, 300]);
    const esquina = img.rgb(400 - 16 - 20, 300 - 16 - 6);
    const centro = img.rgb(200, 150);
    assert.notDeepEqual(esquina, centro, "el sello está en la esquina");
    assert.equal(await page.evaluate(() => typeof window.__pwned), "undefined");
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("máscara SVG: alfa proyectada en el centro; en el límite nada cambia", { skip }, async () => {
  const { page } = await e.pagina();
  const id = await page.evaluate(() => { capaAgregar("exposicion"); return S.capas[0].id; });
  await page.evaluate((i) => capaAnadirMascaraSvg(i), id);
  await page.waitForFunction(() => document.getElementById("toast").textContent === "Máscara vectorial SVG proyectada sobre la capa");
  const r = await page.evaluate(() => ({ c: maskCtx.getImageData(256, 170, 1, 1).data[3], e: maskCtx.getImageData(2, 2, 1, 1).data[3],
    subs: S.capas[0].mascaras.map((m) => m.tipo), xml: S.capas[0].svgMaskXml.includes('r="92"'), trazos: maskTieneTrazos }));
  assert.deepEqual(r, { c: 255, e: 0, subs: ["pincel"], xml: true, trazos: true });
  // At 16 sub-masks: nothing is cleared or added.
  await page.evaluate(() => { while (contarSubmascaras(S) < MAX_SUBMASCARAS) anadirSubmascara(S, S.capas[0].id, "radial", 0); maskCtx.fillStyle = "#fff"; maskCtx.fillRect(0, 0, 4, 4); });
  const antes = await page.evaluate(() => JSON.stringify([S.capas, Array.from(maskCtx.getImageData(0, 0, 8, 8).data)]));
  await page.evaluate((i) => capaAnadirMascaraSvg(i), id);
  assert.equal(await texto(page, "toast"), "Máximo 16 máscaras combinadas en total");
  assert.equal(await page.evaluate(() => JSON.stringify([S.capas, Array.from(maskCtx.getImageData(0, 0, 8, 8).data)])), antes);
  await page.close();
});
