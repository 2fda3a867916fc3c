// The gallery show over real previews of the test server, its keys against a stand-in for the
// shell's own key handler, auto-play on the fake clock, the transmission and the description
// search with its fallback.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { apiFalsa, resumenFalso } from "../kit/archivo_falso.mjs";
import { jpegDesdeNavegador } from "../kit/imagenes.mjs";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const puro = require(uiFuente("js/puro/archivo.js"));
const e = entornoPagina();
const skip = motivoSinServidor || false;

const BASE = {
  tamborela_estado: () => ({ ok: true, instalada: true, ruta_tamborela: "/opt/LaTamborela" }),
  oxvel_estado: () => ({ ok: true, activo: true, health: { vram_libre_gb: 7.5 }, tray_existe: true }),
  historial_cargar: () => ({ ok: true, encontrado: false }),
};

async function paginaArchivo(manejadores, resumen, opciones = {}) {
  let api;
  const r = await e.pagina(Object.assign({}, opciones, { antes: async (p) => {
    api = await apiFalsa(p, Object.assign({}, BASE, { archivista_indexar: () => ({ ok: true, resumen }) }, manejadores));
  } }));
  await vigilarAtendidos(r.page);
  await r.page.click('#rail [data-disc="archivista"]');
  await r.page.locator("#panelBody button", { hasText: "Elegir carpeta" }).click();
  await esperarAtendidos(r.page, "api archivista_indexar");
  return Object.assign(r, { api });
}
const boton = (page, t) => page.locator("#panelBody button", { hasText: t }).first();

// A dozen small real JPEGs in a folder of their own, for previews through the real server.
async function fotosReales(page, n = 12) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-galeria-"));
  const jpeg = await jpegDesdeNavegador(page, 24, 16);
  const rutas = Array.from({ length: n }, (_, i) => path.join(dir, `obra_${String(i).padStart(2, "0")}.jpg`));
  for (const r of rutas) fs.writeFileSync(r, jpeg);
  return { dir, rutas, borrar: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

test("muestra: vacía no abre; respuestas 2 y luego 1 dejan la 2; tope de 32 vistas; estado de La Tamborela", { skip }, async () => {
  const vacio = { raiz: "/tmp/vacio", registros: [], total_archivos: 0, tiempo_ms: 1 };
  const { page, api } = await paginaArchivo({ cargar_ruta: (c) => ({ ok: true, foto: { data_url: "data:image/png;base64,AAAA#" + encodeURIComponent(c.ruta) } }) }, vacio);
  await page.evaluate(() => abrirMuestraCorvaneGallery());
  assert.equal(await texto(page, "toast"), "Primero indexá una carpeta en Ra Zorezovuze para abrir la muestra");
  assert.equal(await page.evaluate(() => corvaneAbierta() || document.getElementById("corvaneOverlay").classList.contains("open")), false);
  assert.equal(await texto(page, "tamborelaStatusTxt"), "🟢 La Tamborela detectada en /opt/LaTamborela");

  const resumen = resumenFalso({ n: 60 });
  await page.evaluate((r) => { archivistaAceptarResumen(r, archGeneracionRaiz); archivistaState.apilar = false; renderPanelDerecho(); }, resumen);
  api.retener("cargar_ruta");
  await boton(page, "🏛 Muestra en Pantalla").click();
  await page.evaluate(() => { navegarCorvane(1); navegarCorvane(1); });
  await api.llegada("cargar_ruta", 3);
  await api.soltar("cargar_ruta", 2);
  await esperarAtendidos(page, "api cargar_ruta", 1);
  await api.soltar("cargar_ruta", 1);
  await esperarAtendidos(page, "api cargar_ruta", 2);
  const r = await page.evaluate(() => ({ src: decodeURIComponent(document.getElementById("corvaneImg").src.split("#")[1] || ""),
    titulo: document.getElementById("corvaneTitulo").textContent, cuenta: document.getElementById("corvaneCount").textContent,
    opacidad: document.getElementById("corvaneImg").style.opacity, cache: corvaneState.cacheUrls.size }));
  assert.deepEqual(r, { src: resumen.registros[2].ruta, titulo: puro.tituloObra(resumen.registros[2]), cuenta: "3 / 60", opacidad: "1", cache: 2 });
  await api.soltar("cargar_ruta", 0);
  api.dejarPasar("cargar_ruta");
  api.manejadores.cargar_ruta = (c) => ({ ok: true, foto: { data_url: "data:image/png;base64,AAAA#" + encodeURIComponent(c.ruta) } });
  await page.evaluate(async () => { for (let i = 3; i < 43; i++) await mostrarObraCorvane(i); });
  const cache = await page.evaluate(() => Array.from(corvaneState.cacheUrls.keys()));
  assert.equal(cache.length, 32);
  assert.deepEqual(cache.slice(-1), [resumen.registros[42].ruta]);
  assert.equal(cache.includes(resumen.registros[2].ruta), false);
  await page.close();
});

test("teclas de la muestra: ningún atajo de la página se entera; el foco entra y vuelve", { skip }, async () => {
  const { page } = await e.pagina();
  const fotos = await fotosReales(page);
  await page.close();
  const resumen = resumenFalso({ raiz: fotos.dir, n: 12, reales: fotos.rutas });
  const { page: p } = await paginaArchivo({}, resumen);
  await p.evaluate(() => {
    carpetaFotos = [{ ruta: "/x/1.jpg" }, { ruta: "/x/2.jpg" }];
    carpetaIdxActual = 1;
    window.__teclasShell = [];
    window.addEventListener("keydown", (ev) => window.__teclasShell.push(ev.key));
    window.__antes = JSON.stringify({ f: fotoActual, i: carpetaIdxActual, S });
  });
  await boton(p, "🏛 Muestra en Pantalla").focus();
  await p.keyboard.press("Enter");
  await p.waitForFunction(() => corvaneAbierta() && document.getElementById("corvaneImg").src.startsWith("data:image/"));
  assert.equal(await p.evaluate(() => document.activeElement.id), "btnCorvaneCerrar");
  await p.evaluate(() => { window.__teclasShell = []; });
  const pasos = [["ArrowRight", "2 / 12"], ["ArrowRight", "3 / 12"], ["ArrowLeft", "2 / 12"], ["ArrowLeft", "1 / 12"], ["ArrowLeft", "12 / 12"],
    ["1", "12 / 12"], ["r", "12 / 12"], ["R", "12 / 12"], ["Tab", "12 / 12"], ["p", "12 / 12"]];
  for (const [k, cuenta] of pasos) {
    await p.keyboard.press(k);
    assert.equal(await texto(p, "corvaneCount"), cuenta, k);
  }
  // Real previews of the real server reach the frame.
  await p.waitForFunction(() => corvaneState.cacheUrls.size >= 4);
  await p.keyboard.press("Escape");
  const r = await p.evaluate(() => ({ abierta: corvaneAbierta(), visible: document.getElementById("corvaneOverlay").classList.contains("open"),
    teclas: window.__teclasShell.slice(), igual: window.__antes === JSON.stringify({ f: fotoActual, i: carpetaIdxActual, S }),
    foco: document.activeElement.textContent, disc: disciplinaActual }));
  assert.deepEqual(r, { abierta: false, visible: false, teclas: [], igual: true, foco: "🏛 Muestra en Pantalla", disc: "archivista" });
  await p.keyboard.press("ArrowRight");
  assert.deepEqual(await p.evaluate(() => window.__teclasShell), ["ArrowRight"], "cerrada, las teclas vuelven a la página");
  await p.close();
  fotos.borrar();
});

test("auto-play cada 5 s con el reloj falso; Editar Obra abre la foto actual", { skip }, async () => {
  const resumen = resumenFalso({ n: 30 });
  const { page, api } = await paginaArchivo({ cargar_ruta: () => ({ ok: false, msg: "no" }) }, resumen, { reloj: true });
  await page.evaluate(() => { archivistaState.apilar = false; });
  await boton(page, "🏛 Muestra en Pantalla").click();
  await page.click("#btnCorvanePlay");
  assert.equal(await page.evaluate(() => document.getElementById("btnCorvanePlay").classList.contains("active")), true);
  await page.clock.runFor(4999);
  assert.equal(await texto(page, "corvaneCount"), "1 / 30");
  await page.clock.runFor(1);
  assert.equal(await texto(page, "corvaneCount"), "2 / 30");
  await page.clock.runFor(10000);
  assert.equal(await texto(page, "corvaneCount"), "4 / 30");
  await page.click("#btnCorvanePlay");
  await page.clock.runFor(20000);
  assert.equal(await texto(page, "corvaneCount"), "4 / 30");
  await page.click("#btnCorvanePlay");
  await page.keyboard.press("Escape");
  await page.clock.runFor(20000);
  assert.equal(await page.evaluate(() => [corvaneState.playing, corvaneState.timer]).then(JSON.stringify), "[false,null]");
  await boton(page, "🏛 Muestra en Pantalla").click();
  await page.keyboard.press("ArrowLeft");
  await api.llegada("cargar_ruta", 6);
  await page.locator("#corvaneOverlay button", { hasText: "Editar Obra" }).click();
  await api.llegada("cargar_ruta", 7);
  assert.equal(await page.evaluate(() => corvaneAbierta()), false);
  assert.equal(api.cuerpos.filter((x) => x.cmd === "cargar_ruta").pop().ruta, resumen.registros[29].ruta);
  await page.close();
});

test("transmisión: 75 filtradas, se anuncian 75 y viajan 60; nombre y autor por defecto", { skip }, async () => {
  const resumen = resumenFalso({ n: 75 });
  for (const r of resumen.registros) { r.tema = ""; r.cliente = ""; }
  let respuesta = { ok: true, transmision: { cantidad_obras: 60, carpeta_destino: "/opt/LaTamborela/muestras/M" } };
  const { page, api } = await paginaArchivo({ tamborela_transmitir: () => respuesta }, resumen);
  await page.evaluate(() => { archivistaState.apilar = false; renderPanelDerecho(); });
  api.retener("tamborela_transmitir");
  await boton(page, "⚡ Enviar a La Tamborela").click();
  await api.llegada("tamborela_transmitir");
  assert.equal(await texto(page, "toast"), "Transmitiendo 75 obras hacia Corvane Gallery de La Tamborela...");
  await api.soltar("tamborela_transmitir", 0);
  await esperarAtendidos(page, "api tamborela_transmitir");
  assert.equal(await texto(page, "toast"), "⚡ 60 obras listas en La Tamborela (/opt/LaTamborela/muestras/M)");
  const c = api.cuerpos.find((x) => x.cmd === "tamborela_transmitir");
  assert.deepEqual([c.rutas.length, c.rutas[0], c.muestra, c.autor, c.clima], [60, resumen.registros[0].ruta, "Muestra_Quillmere", "Autor Quillmere", "quillmere"]);
  api.dejarPasar("tamborela_transmitir");
  respuesta = { ok: false };
  await boton(page, "🏛 Muestra en Pantalla").click();
  await page.selectOption("#corvaneClimaSel", "cobalto");
  await page.selectOption("#corvaneMarcoSel", "oro");
  const estilo = await page.evaluate(() => ({ fondo: getComputedStyle(document.getElementById("corvaneOverlay")).backgroundImage,
    borde: document.getElementById("corvaneFrame").style.borderTopColor }));
  assert.match(estilo.fondo, /rgb\(22, 35, 59\)/);
  assert.equal(estilo.borde, "rgb(168, 135, 50)");
  await page.keyboard.press("Escape");
  await boton(page, "⚡ Enviar a La Tamborela").click();
  await esperarAtendidos(page, "api tamborela_transmitir", 2);
  assert.equal(await texto(page, "toast"), "No se pudo transmitir a La Tamborela");
  assert.equal(api.cuerpos.filter((x) => x.cmd === "tamborela_transmitir")[1].clima, "cobalto");
  await page.close();
});

test("búsqueda por descripción: reordena, respaldo al filtro local, consulta vacía; estado de la IA", { skip }, async () => {
  const resumen = resumenFalso({ n: 40 });
  let respuesta = null;
  const { page, api } = await paginaArchivo({ oxvel_buscar_semantica: () => respuesta,
    oxvel_toggle_ocupada: () => ({ ok: true, msg: "RTX en pausa" }) }, resumen, { reloj: true });
  assert.equal(await texto(page, "oxvelBadge"), "🟡 En reposo · VRAM 7.5 GB");
  await page.evaluate(() => { archivistaState.apilar = false; renderPanelDerecho(); });
  const regs = resumen.registros;
  respuesta = { ok: true, resultados: [{ ruta: regs[7].ruta, score: 0.9 }, { ruta: regs[3].ruta, score: 0.5 }], nuevos_indexados: 2 };
  await page.fill("#archBusq", "toma");
  await page.fill("#oxvelBusq", "  luz dorada ");
  await page.press("#oxvelBusq", "Enter");
  await esperarAtendidos(page, "api oxvel_buscar_semantica");
  assert.equal(await texto(page, "toast"), "Oxvel ordenó 2 coincidencias (+2 indexadas)");
  const c = api.cuerpos.find((x) => x.cmd === "oxvel_buscar_semantica");
  assert.deepEqual([c.consulta, c.raiz, c.candidatos.length, c.candidatos[0]], ["luz dorada", resumen.raiz, 40, puro.candidatosBusqueda(regs)[0]]);
  const nombres = () => page.$$eval("#archListaResultados .card-name", (ns) => ns.map((n) => n.textContent));
  assert.deepEqual((await nombres()).slice(0, 3), [regs[7].nombre, regs[3].nombre, regs[0].nombre]);
  assert.equal(await page.inputValue("#archBusq"), "");

  respuesta = { ok: false, msg: "Oxvel ocupado: búsqueda local" };
  await page.fill("#oxvelBusq", "Núñez");
  await boton(page, "✦ IA").click();
  await esperarAtendidos(page, "api oxvel_buscar_semantica", 2);
  assert.equal(await texto(page, "toast"), "Oxvel ocupado: búsqueda local");
  assert.equal(await page.inputValue("#archBusq"), "Núñez");
  const locales = puro.filtrarArchivo(resumen, { apilar: false, texto: "Núñez" }, null, null);
  assert.deepEqual(await nombres(), locales.map((x) => x.nombre));

  await page.evaluate(() => { archivistaState.oxvelScores = new Map([[archivistaState.resumen.registros[5].ruta, 0.7]]); archivistaState.texto = ""; renderPanelDerecho(); });
  await page.fill("#oxvelBusq", "   ");
  await boton(page, "✦ IA").click();
  assert.equal(await page.evaluate(() => archivistaState.oxvelScores.size), 0);
  assert.equal((await page.$$eval("#archListaResultados .arch-fila .card-name", (ns) => ns.map((n) => n.textContent)))[0], regs[0].nombre);

  // The service actions: their message, then one silent refresh later, rebuilding only the archive.
  await boton(page, "⏸ Pausar RTX").click();
  await esperarAtendidos(page, "api oxvel_toggle_ocupada");
  assert.equal(await texto(page, "toast"), "RTX en pausa");
  api.manejadores.oxvel_estado = () => ({ ok: true, activo: true, ocupada_manual: true });
  await page.evaluate(() => activarDisciplina("exposicion"));
  const cuerpo = await page.evaluate(() => { window.__cuerpo = document.getElementById("panelBody").firstElementChild; return true; });
  assert.ok(cuerpo);
  await page.clock.runFor(400);
  await esperarAtendidos(page, "api oxvel_estado", 1);
  assert.equal(await page.evaluate(() => window.__cuerpo === document.getElementById("panelBody").firstElementChild), true, "otro panel no se reconstruye");
  assert.equal(await texto(page, "toast"), "RTX en pausa");
  await page.evaluate(() => activarDisciplina("archivista"));
  assert.equal(await texto(page, "oxvelBadge"), "🔴 RTX Pausada (Modo Ocupado)");
  assert.equal(await boton(page, "▶ Reanudar RTX").count(), 1);
  await page.close();
});
