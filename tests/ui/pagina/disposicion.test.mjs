// The document after start-up: contract ids, defaults, handshake, and the layout modes
// checked by element boxes.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { texto } from "../kit/navegador.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
const contrato = fs.readFileSync(new URL("../datos/ids_contrato.txt", import.meta.url), "utf8")
  .split("\n").filter((l) => !l.startsWith("#")).join(" ").split(/\s+/).filter(Boolean);
const dorado = fs.readFileSync(new URL("../datos/estado_defecto.json", import.meta.url), "utf8").trim();

const caja = (page, sel) => page.evaluate((s) => {
  const el = document.querySelector(s);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height, visible: r.width > 0 && r.height > 0 && getComputedStyle(el).display !== "none" };
}, sel);

test("arranque: ids del contrato una vez, estado por defecto, handshake y nada fuera de loopback", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const cuentas = await page.evaluate((ids) => ids.map((id) => document.querySelectorAll("#" + CSS.escape(id)).length), contrato);
  contrato.forEach((id, i) => assert.equal(cuentas[i], 1, `id ${id}`));
  assert.equal(await page.evaluate(() => JSON.stringify(S)), dorado);
  assert.equal(await page.evaluate(() => historialUndo.length + ":" + historialUndo[0].label), "1:Inicio");
  assert.equal(await texto(page, "hwPill"), "GPU de pruebas · TIER_INTEGRATED_SAFE (Proxy Adaptativo)");
  assert.equal(await page.evaluate(() => document.querySelector("#hwPill b").textContent), "GPU de pruebas");
  assert.equal(await texto(page, "statusRight"), "ATP: 1.000.000 · Red: OFFLINE (100% Autónomo)");
  assert.equal(await texto(page, "fotoMetaQuick"), "Sin fotografía abierta");
  assert.equal(await page.evaluate(() => document.title), "QUILLMERE STUDIO");
  assert.deepEqual(errores, []);
  assert.deepEqual(e.nav.bloqueadas, []);
  await page.close();
});

test("sin WebGL2 el handshake se completa igual", { skip }, async () => {
  const { page, errores } = await e.pagina({
    antes: (p) => p.addInitScript(() => {
      const orig = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (tipo, ...r) {
        return tipo === "webgl2" || tipo === "webgl" ? null : orig.call(this, tipo, ...r);
      };
    }),
  });
  assert.equal(await texto(page, "hwPill"), "GPU de pruebas · TIER_INTEGRATED_SAFE (Proxy Adaptativo)");
  assert.equal(await texto(page, "toast"), "WebGL2 no disponible — activando modo seguro");
  assert.deepEqual(errores, []);
  await page.close();
});

test("un fallo del panel o del motor no frena el handshake", { skip }, async () => {
  const { page } = await e.pagina();
  // The same three steps run again by hand, each step failing in turn.
  const toasts = await page.evaluate(async () => {
    const vistos = [];
    const t0 = window.toast;
    window.toast = (m) => { vistos.push(m); t0(m); };
    const rp = window.renderPanelDerecho, ig = window.initWebGL;
    window.renderPanelDerecho = () => { throw new Error("panel roto"); };
    window.initWebGL = () => { throw new Error("gpu rota"); };
    const pill = document.getElementById("hwPill");
    pill.textContent = "Iniciando Propiocepción...";
    arrancarCuartoOscuro();
    await new Promise((r) => { const f = () => pill.textContent !== "Iniciando Propiocepción..." ? r() : setTimeout(f, 10); f(); });
    window.renderPanelDerecho = rp; window.initWebGL = ig; window.toast = t0;
    return vistos;
  });
  assert.deepEqual(toasts, ["Error Panel: panel roto", "Error GPU: gpu rota"]);
  await page.close();
});

test("panel derecho plegado: el escenario toma su ancho y sólo «Desplegar panel» lo devuelve", { skip }, async () => {
  const { page } = await e.pagina();
  const antes = await caja(page, "#stage");
  const panel = await caja(page, "#rightPanel");
  assert.ok(panel.visible && Math.round(panel.w) === 296, JSON.stringify(panel));
  assert.equal((await caja(page, "#btnTogglePanel")).visible, false);
  await page.click("#btnPlegarPanelTop");
  const plegado = await caja(page, "#stage");
  assert.equal((await caja(page, "#rightPanel")).visible, false);
  assert.equal(Math.round(plegado.w - antes.w), 296);
  assert.equal((await caja(page, "#rail")).visible, true);
  assert.equal((await caja(page, "#btnTogglePanel")).visible, true);
  await page.click("#btnTogglePanel");
  assert.equal(Math.round((await caja(page, "#rightPanel")).w), 296);
  assert.equal((await caja(page, "#btnTogglePanel")).visible, false);
  await page.close();
});

test("pantalla completa: sólo quedan la imagen y su botón de salida", { skip }, async () => {
  const { page } = await e.pagina();
  await page.click("button[title='Pantalla Completa (F11)']");
  for (const sel of [".topbar", "#rail", "#rightPanel", ".statusbar", ".stage-bar", "#dropHint"]) {
    const c = await caja(page, sel);
    assert.ok(!c.visible, `${sel} sigue visible: ${JSON.stringify(c)}`);
  }
  const lienzo = await caja(page, "#glCanvas");
  const salida = await caja(page, ".fs-exit");
  assert.ok(lienzo.visible && salida.visible);
  const vista = await caja(page, "#stage");
  assert.equal(Math.round(vista.w), 1480);
  assert.equal(Math.round(vista.h), 900);
  await page.click(".fs-exit");
  assert.ok((await caja(page, ".topbar")).visible);
  assert.ok(!(await caja(page, ".fs-exit")).visible);
  await page.close();
});

test("diálogos: abrir uno abierto lo deja abierto; cerrar uno cerrado no hace nada", { skip }, async () => {
  const { page } = await e.pagina();
  const abierto = () => page.evaluate(() => document.getElementById("modalAyuda").classList.contains("open"));
  await page.evaluate(() => { abrirModal("modalAyuda"); abrirModal("modalAyuda"); });
  assert.equal(await abierto(), true);
  assert.ok((await caja(page, "#modalAyuda")).visible);
  await page.evaluate(() => { cerrarModal("modalAyuda"); cerrarModal("modalAyuda"); });
  assert.equal(await abierto(), false);
  assert.ok(!(await caja(page, "#modalAyuda")).visible);
  await page.close();
});
