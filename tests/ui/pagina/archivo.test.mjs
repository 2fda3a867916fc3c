// The archive panel in the page, against a fake of the archive commands: the empty branch,
// indexing replies, plain and full lists, thumbnails, the selection across filters and roots,
// a reorganisation moving the open photo, and batch develop.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { apiFalsa, resumenFalso } from "../kit/archivo_falso.mjs";
import { fotoCargada } from "../kit/foto.mjs";
import { dataUrlPng } from "../kit/imagenes.mjs";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const puro = require(uiFuente("js/puro/archivo.js"));
const e = entornoPagina();
const skip = motivoSinServidor || false;
const RESUMEN = resumenFalso({ n: 300 });

const BASE = {
  tamborela_estado: () => ({ ok: true, instalada: false, ruta_tamborela: "" }),
  oxvel_estado: () => ({ ok: true, activo: false, tray_existe: false }),
  archivista_miniatura: () => ({ ok: false, msg: "sin miniatura" }),
  historial_cargar: () => ({ ok: true, encontrado: false }),
  historial_guardar: () => ({ ok: true }),
};

async function paginaArchivo(manejadores, opciones = {}) {
  let api;
  const r = await e.pagina(Object.assign({}, opciones, { antes: async (p) => { api = await apiFalsa(p, Object.assign({}, BASE, manejadores)); } }));
  await vigilarAtendidos(r.page);
  await r.page.click('#rail [data-disc="archivista"]');
  return Object.assign(r, { api });
}

const etiquetas = (page) => page.$$eval("#panelBody .section-label", (ls) => ls.map((l) => l.textContent));
const boton = (page, t) => page.locator("#panelBody button", { hasText: t }).first();
async function indexar(page, api, n = 1) {
  await boton(page, /Elegir carpeta|Cambiar carpeta/).click();
  await esperarAtendidos(page, "api archivista_indexar", n);
}

test("antes de indexar: IA, estilo y carpeta; respuestas del indexado (cancelar calla, texto de respaldo)", { skip }, async () => {
  const respuestas = [{ ok: true, cancelado: true }, { ok: false, msg: "La ruta seleccionada no es una carpeta válida" }, { ok: false },
    { ok: true, resumen: RESUMEN }];
  let k = 0;
  const { page, api, errores } = await paginaArchivo({ archivista_indexar: () => respuestas[k++] });
  assert.deepEqual(await etiquetas(page), ["Servidor IA Oxvel-Zeltra-2C (RTX)", "Guardar solo Estilo de Revelado", "Carpeta de Archivo & Buscador RAW"]);
  assert.equal(await boton(page, "↻ Actualizar").isDisabled(), true);
  assert.equal(await texto(page, "oxvelBadge"), "🔴 Servidor Apagado");
  const toasts = [];
  for (let i = 1; i <= 4; i++) {
    await indexar(page, api, i);
    toasts.push(await texto(page, "toast"));
  }
  assert.deepEqual(toasts, ["Ra Zorezovuze está indexando cabeceras EXIF + OKLCH...", "La ruta seleccionada no es una carpeta válida",
    "Error en Archivista", "Archivista listo: " + RESUMEN.total_archivos + " fotos en 13 ms"]);
  assert.deepEqual(api.cuerpos.filter((c) => c.cmd === "archivista_indexar").map((c) => c.ruta), ["", "", "", ""]);
  await boton(page, "↻ Actualizar").click();
  await api.llegada("archivista_indexar", 5);
  assert.equal(api.cuerpos.filter((c) => c.cmd === "archivista_indexar")[4].ruta, RESUMEN.raiz);
  assert.deepEqual(errores, []);
  await page.close();
});

test("lista simple al reconstruir, lista completa al filtrar; el filtro conserva el foco", { skip }, async () => {
  const { page, api } = await paginaArchivo({ archivista_indexar: () => ({ ok: true, resumen: RESUMEN }) });
  await indexar(page, api);
  const esperados = puro.filtrarArchivo(RESUMEN, { apilar: true }, null, null);
  const simple = await page.evaluate(() => ({
    tarjetas: document.querySelectorAll("#archListaResultados .arch-tarjeta").length,
    casillas: document.querySelectorAll("#archListaResultados input").length,
    cuenta: document.getElementById("archCountLabel").textContent,
    primera: document.querySelector("#archListaResultados .arch-tarjeta .card-name").textContent,
    insignias: Array.from(document.querySelectorAll("#archListaResultados .arch-insignia"), (b) => b.textContent).slice(0, 4),
  }));
  assert.equal(simple.tarjetas, 80);
  assert.equal(simple.casillas, 0);
  assert.equal(simple.cuenta, `Resultados (${esperados.length}) · 13 ms`);
  assert.equal(simple.primera, esperados[0].nombre);
  assert.deepEqual(simple.insignias, esperados.slice(0, 4).map(puro.insigniaRegistro));
  assert.ok(esperados.slice(0, 4).some((x) => x._stackCount === 2 && x.es_raw), "un par RAW + edición apilado");

  await page.click("#archBusq");
  await page.keyboard.type("núñez");
  const q = puro.filtrarArchivo(RESUMEN, { apilar: true, texto: "núñez" }, null, null);
  const completa = await page.evaluate(() => ({
    filas: document.querySelectorAll("#archListaResultados .arch-fila").length,
    casillas: document.querySelectorAll("#archListaResultados .arch-fila input[type=checkbox]").length,
    foco: document.activeElement.id, cuenta: document.getElementById("archCountLabel").textContent,
    nombres: Array.from(document.querySelectorAll("#archListaResultados .arch-fila .card-name"), (n) => n.textContent),
  }));
  assert.equal(completa.foco, "archBusq");
  assert.equal(completa.filas, Math.min(80, q.length));
  assert.equal(completa.casillas, completa.filas);
  assert.equal(completa.cuenta, `Resultados (${q.length}) · 13 ms`);
  assert.deepEqual(completa.nombres, q.slice(0, 80).map((x) => x.nombre));

  // A keystroke whose rows would come out the same (a blank the filter trims) leaves them; one
  // that changes them redraws, and so does a selection mark.
  const primera = () => page.evaluate(() => {
    const f = document.querySelector("#archListaResultados .arch-fila");
    return f ? { vista: f.dataset.vista || "", sel: f.classList.contains("sel"), nombre: f.querySelector(".card-name").textContent } : null;
  });
  const marcar = () => page.evaluate(() => { document.querySelector("#archListaResultados .arch-fila").dataset.vista = "1"; });
  await marcar();
  await page.keyboard.type(" ");
  assert.deepEqual(await primera(), { vista: "1", sel: false, nombre: q[0].nombre });
  await page.keyboard.type("x");
  assert.deepEqual([await primera(), await texto(page, "archCountLabel")], [null, "Resultados (0) · 13 ms"]);
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Backspace");
  assert.deepEqual(await primera(), { vista: "", sel: false, nombre: q[0].nombre });
  await marcar();
  await page.locator("#archListaResultados .arch-fila input[type=checkbox]").first().click();
  assert.deepEqual(await primera(), { vista: "", sel: true, nombre: q[0].nombre });
  await marcar();
  await page.click("#archBusq");
  await page.keyboard.press("End");
  await page.keyboard.type(" ");
  assert.deepEqual(await primera(), { vista: "1", sel: true, nombre: q[0].nombre });
  assert.equal(await page.evaluate(() => archivistaState.seleccionRaw.size), 1);
  await page.keyboard.press("Backspace");

  // A select rebuilds the panel: plain list again, filters kept.
  await page.selectOption("#panelBody select >> nth=3", "Entregado");
  const r = puro.filtrarArchivo(RESUMEN, { apilar: true, texto: "núñez", estado: "Entregado" }, null, null);
  assert.equal(await texto(page, "archCountLabel"), `Resultados (${r.length}) · 13 ms`);
  assert.equal(await page.inputValue("#archBusq"), "núñez");
  await page.close();
});

test("miniaturas: una respuesta vieja no se muestra y corta su tanda; la caché guarda 160", { skip }, async () => {
  const { page, api } = await paginaArchivo({
    archivista_indexar: () => ({ ok: true, resumen: RESUMEN }),
    archivista_miniatura: (c) => ({ ok: true, data_url: dataUrlPng(4, 4, [200, 10, 10]) + "#" + encodeURIComponent(c.ruta) }),
  });
  await indexar(page, api);
  api.retener("archivista_miniatura");
  await page.evaluate(() => archivistaRefrescarLista());
  await api.llegada("archivista_miniatura", 1);
  const primera = api.retenidas("archivista_miniatura")[0].cuerpo.ruta;
  await page.evaluate(() => archivistaRefrescarLista());
  await api.llegada("archivista_miniatura", 2);
  await api.soltar("archivista_miniatura", 0);
  await esperarAtendidos(page, "api archivista_miniatura", 1);
  let estado = await page.evaluate(() => ({ cache: _archThumbsCache.size, vis: document.getElementById("archThumb_0").style.display }));
  assert.deepEqual(estado, { cache: 0, vis: "none" });
  assert.equal(api.retenidas("archivista_miniatura")[1].cuerpo.ruta, primera, "la tanda nueva la pide de nuevo");
  await api.soltar("archivista_miniatura", 1);
  await page.waitForFunction(() => _archThumbsCache.size === 1 && document.getElementById("archThumb_0").style.display === "");
  assert.equal(await page.evaluate(() => document.getElementById("archThumbPh_0").style.display), "none");

  api.dejarPasar("archivista_miniatura");
  await page.evaluate(() => { _archThumbReqToken += 1; _archThumbsCache.clear(); });
  const n = await page.evaluate(async () => {
    const items = Array.from({ length: 170 }, (_, i) => ({ ruta: "/t/" + i }));
    await archivistaCargarMiniaturasLazily(items);
    const claves = Array.from(_archThumbsCache.keys());
    return { n: claves.length, primera: claves[0], ultima: claves[claves.length - 1] };
  });
  assert.deepEqual(n, { n: 160, primera: "/t/10", ultima: "/t/169" });
  await page.close();
});

test("selección a través de filtros y re-indexado; un cambio de raíz la vacía y una respuesta vieja no pisa", { skip }, async () => {
  const otra = resumenFalso({ raiz: "/tmp/otra-raiz", n: 20 });
  let siguiente = RESUMEN;
  const { page, api } = await paginaArchivo({ archivista_indexar: () => ({ ok: true, resumen: siguiente }),
    archivista_actualizar: () => ({ ok: true, resumen: RESUMEN }) });
  await indexar(page, api);
  await page.fill("#archBusq", "toma_000");
  const filas = page.locator("#archListaResultados .arch-fila");
  const elegidas = [];
  for (let i = 0; i < 3; i++) {
    await filas.nth(i).locator("input[type=checkbox]").click();
    elegidas.push(await page.evaluate((k) => archivistaFiltrar()[k].ruta, i));
  }
  assert.equal(await texto(page, "btnAplicarSelRaw"), "⚡ Revelar (3)");
  await page.fill("#archBusq", "zzz-nada");
  await boton(page, "↻ Actualizar").click();
  await esperarAtendidos(page, "api archivista_indexar", 2);
  assert.deepEqual(await page.evaluate(() => Array.from(archivistaState.seleccionRaw)), elegidas);
  assert.equal(await texto(page, "btnAplicarSelRaw"), "⚡ Revelar (3)");

  // Tagging sent for the first root, answered after the second root arrived: dropped.
  await page.evaluate(() => { fotoActual.ruta = archivistaState.resumen.registros[0].ruta; renderPanelDerecho(); });
  api.retener("archivista_actualizar");
  await boton(page, "💾 Archivar foto + revelado").click();
  await api.llegada("archivista_actualizar");
  siguiente = otra;
  await boton(page, "Cambiar carpeta...").click();
  await esperarAtendidos(page, "api archivista_indexar", 3);
  await api.soltar("archivista_actualizar", 0);
  await esperarAtendidos(page, "api archivista_actualizar", 1);
  const r = await page.evaluate(() => ({ raiz: archivistaState.resumen.raiz, sel: archivistaState.seleccionRaw.size, boton: document.getElementById("btnAplicarSelRaw").textContent }));
  assert.deepEqual(r, { raiz: "/tmp/otra-raiz", sel: 0, boton: "⚡ Revelar (0)" });
  await page.close();
});

test("reorganización que mueve la foto abierta: ruta nueva, guardado pendiente a la ruta nueva, selección re-apuntada", { skip }, async () => {
  const raiz = "/tmp/orden";
  const r0 = { ruta: raiz + "/a.jpg", uid: "aa", tamano_bytes: 5 }, r1 = { ruta: raiz + "/b.jpg", uid: "bb", tamano_bytes: 6 };
  const antes = resumenFalso({ raiz, n: 0, reales: [r0.ruta, r1.ruta, raiz + "/c1.jpg", raiz + "/c2.jpg"] });
  Object.assign(antes.registros[0], r0);
  Object.assign(antes.registros[1], r1);
  antes.registros[2].uid = antes.registros[3].uid = "cc";
  antes.registros[2].tamano_bytes = antes.registros[3].tamano_bytes = 7;
  const despues = JSON.parse(JSON.stringify(antes));
  for (const x of despues.registros) x.ruta = x.ruta.replace(raiz + "/", raiz + "/2024/");
  const { page, api } = await paginaArchivo({
    archivista_indexar: () => ({ ok: true, resumen: antes }),
    archivista_simular_orden: () => ({ ok: true, plan: { movimientos_necesarios: 4, duplicados_detectados: 0, editados_huerfanos: 0,
      vista_previa: despues.registros.map((x) => ({ origen: "", destino: x.ruta, motivo: "" })) } }),
    archivista_ejecutar_orden: () => ({ ok: true, movidos: 4, resumen: despues }),
  }, { reloj: true });
  await indexar(page, api);
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: r0.ruta }));
  await page.waitForFunction((x) => fotoMostrada.ruta === x, r0.ruta);
  await esperarAtendidos(page, "api historial_cargar");
  await page.evaluate((sel) => { for (const s of sel) archivistaState.seleccionRaw.add(s); renderPanelDerecho(); },
    [r1.ruta, antes.registros[2].ruta]);
  await boton(page, "Simular (Dry-Run)").click();
  await esperarAtendidos(page, "api archivista_simular_orden");
  assert.equal(await texto(page, "toast"), "Simulación: 4 archivos por ordenar");
  assert.equal(await page.locator(".arch-plan-lista div").first().textContent(), "→ /2024/a.jpg");

  await page.evaluate(() => { S.ev = 0.5; registrarHistorial("EV"); });
  api.retener("archivista_ejecutar_orden");
  await boton(page, "Confirmar y Ordenar").click();
  await api.llegada("archivista_ejecutar_orden");
  await page.clock.runFor(2000);
  assert.equal(api.cuerpos.filter((c) => c.cmd === "historial_guardar").length, 0, "ningún guardado mientras se mueve");
  await api.soltar("archivista_ejecutar_orden", 0);
  await esperarAtendidos(page, "api archivista_ejecutar_orden");
  const tras = await page.evaluate(() => ({ ruta: fotoActual.ruta, mostrada: fotoMostrada.ruta, sel: Array.from(archivistaState.seleccionRaw),
    toast: document.getElementById("toast").textContent }));
  assert.equal(tras.ruta, raiz + "/2024/a.jpg");
  assert.equal(tras.mostrada, raiz + "/2024/a.jpg");
  assert.deepEqual(tras.sel, [raiz + "/2024/b.jpg"], "la copia sin pareja única sale de la selección");
  assert.equal(tras.toast, "Orden completado: 4 archivos organizados");
  await page.clock.runFor(650);
  await api.llegada("historial_guardar");
  const g = api.cuerpos.filter((c) => c.cmd === "historial_guardar");
  assert.deepEqual(g.map((c) => [c.ruta, c.estado.ev]), [[raiz + "/2024/a.jpg", 0.5]]);
  await page.close();
});

test("una foto abierta que desaparece sin pareja pierde su ruta; un fallo que movió fotos re-indexa y sigue", { skip }, async () => {
  const raiz = "/tmp/orden2";
  const antes = resumenFalso({ raiz, n: 0, reales: [raiz + "/a.jpg", raiz + "/b.jpg"] });
  const despues = JSON.parse(JSON.stringify(antes));
  despues.registros[0].ruta = raiz + "/x/a.jpg";
  despues.registros.pop();
  let indices = [antes, despues];
  const { page, api } = await paginaArchivo({
    archivista_indexar: () => ({ ok: true, resumen: indices.shift() }),
    archivista_deshacer_orden: () => ({ ok: false, restaurados: 2, msg: "Se movieron 2 fotos pero no se pudo re-indexar" }),
  });
  await indexar(page, api);
  await page.evaluate((r) => { fotoActual.ruta = r; fotoActual.nombre = "b.jpg"; archivistaState.seleccionRaw.add(archivistaState.resumen.registros[0].ruta); }, raiz + "/b.jpg");
  await page.evaluate(() => archivistaDeshacerOrden());
  const r = await page.evaluate(() => ({ ruta: fotoActual.ruta, sel: Array.from(archivistaState.seleccionRaw), toast: document.getElementById("toast").textContent,
    raiz: archivistaState.resumen.registros.map((x) => x.ruta) }));
  assert.equal(r.ruta, "");
  assert.deepEqual(r.sel, [raiz + "/x/a.jpg"]);
  assert.deepEqual(r.raiz, [raiz + "/x/a.jpg"]);
  assert.equal(r.toast, "La foto abierta ya no está en su carpeta: b.jpg. Volvé a abrirla desde el Archivo.");
  assert.deepEqual(api.cuerpos.filter((c) => c.cmd === "archivista_indexar").map((c) => c.ruta), ["", raiz]);
  await page.close();
});

test("revelado en lote: estilo frente a receta actual, selección vacía, re-indexado después", { skip }, async () => {
  let respuestaLote = { ok: true, aplicados: 2 };
  const { page, api } = await paginaArchivo({
    archivista_indexar: () => ({ ok: true, resumen: RESUMEN }),
    aplicar_revelado_rutas: () => respuestaLote,
  });
  await indexar(page, api);
  await page.evaluate(() => { estilosGuardados = [{ nombre: "Quill <b>Urbano</b>" }]; renderPanelDerecho(); });
  await boton(page, "⚡ Revelar (0)").click();
  assert.equal(await texto(page, "toast"), "Marcá al menos un RAW o foto con la casilla para revelar");
  const rutas = RESUMEN.registros.slice(0, 2).map((r) => r.ruta);
  await page.evaluate((rs) => { for (const r of rs) archivistaState.seleccionRaw.add(r); renderPanelDerecho(); }, rutas);

  // The current recipe is the develop state as it stands when the button is pressed.
  await page.evaluate(() => { S.ev = 0.25; S.temp = -0.3; });
  const esperada = await page.evaluate(() => empaquetarReceta(S));
  await boton(page, "⚡ Revelar (2)").click();
  await esperarAtendidos(page, "api archivista_indexar", 2);
  assert.equal(await texto(page, "toast"), "Archivista listo: " + RESUMEN.total_archivos + " fotos en 13 ms");

  await page.selectOption("#archEstiloLote", "Quill <b>Urbano</b>");
  respuestaLote = { ok: false, msg: "Estilo no encontrado: Quill <b>Urbano</b>" };
  await boton(page, "⚡ Revelar (2)").click();
  await esperarAtendidos(page, "api aplicar_revelado_rutas", 2);
  assert.equal(await texto(page, "toast"), "Estilo no encontrado: Quill <b>Urbano</b>");
  const lotes = api.cuerpos.filter((c) => c.cmd === "aplicar_revelado_rutas");
  assert.deepEqual(lotes.map((c) => Object.keys(c).sort()), [["cmd", "intensidad", "receta", "rutas"], ["cmd", "estilo", "intensidad", "rutas"]]);
  assert.deepEqual(lotes[0].receta, esperada);
  assert.deepEqual([lotes[0].receta.exposicion_ev, lotes[0].receta.temperatura_norm], [0.25, -0.3]);
  assert.deepEqual([lotes[0].rutas, lotes[0].intensidad, lotes[1].estilo], [rutas, 1, "Quill <b>Urbano</b>"]);
  assert.equal(api.cuerpos.filter((c) => c.cmd === "archivista_indexar").length, 2, "un fallo no re-indexa");
  assert.equal(await page.evaluate(() => archivistaState.seleccionRaw.size), 2);
  // The row's own button sends its one path.
  await page.fill("#archBusq", RESUMEN.registros[5].nombre);
  await page.locator("#archListaResultados .arch-fila").first().locator("button").click();
  await esperarAtendidos(page, "api aplicar_revelado_rutas", 3);
  const ultimo = api.cuerpos.filter((c) => c.cmd === "aplicar_revelado_rutas").pop();
  assert.deepEqual(ultimo.rutas, [puro.filtrarArchivo(RESUMEN, { apilar: true, texto: RESUMEN.registros[5].nombre }, null, null)[0].ruta]);
  await page.close();
});
