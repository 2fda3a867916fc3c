// Undo stack bounds and the edit history's 650 ms save and restore, never across photos.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, registrarComandos, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { comandoDisponible } from "../kit/servidor.mjs";
import { fotoCargada } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}
const pila = (page) => page.evaluate(() => ({ n: historialUndo.length, idx: historialIdx, labels: historialUndo.map((p) => p.label), ev: S.ev }));

test("límites de la pila: 80 pasos, deshacer hasta el primero, pasos repetidos y cola de rehacer", { skip }, async () => {
  const { page } = await e.pagina();
  const r = await page.evaluate(() => {
    const avisos = [];
    const t0 = window.toast;
    window.toast = (m) => { avisos.push(m); t0(m); };
    for (let i = 1; i <= 81; i++) { S.ev = i / 100; registrarHistorial("p" + i); }
    const tras81 = [historialUndo.length, historialUndo[0].label, historialIdx];
    for (let i = 0; i < 79; i++) deshacerPaso();
    const alPrimero = [historialIdx, S.ev];
    avisos.length = 0;
    deshacerPaso();
    const aviso = avisos.slice();
    window.toast = t0;
    return { tras81, alPrimero, aviso };
  });
  assert.deepEqual(r.tras81, [80, "p2", 79]);
  assert.deepEqual(r.alPrimero, [0, 0.02]);
  assert.deepEqual(r.aviso, ["Nada más para deshacer"]);

  const r2 = await page.evaluate(() => {
    historialUndo = [{ snap: JSON.stringify(S), label: "Inicio" }];
    historialIdx = 0;
    S.ev = 0.5; registrarHistorial("a"); registrarHistorial("a otra vez");
    const unaVez = historialUndo.length;
    S.ev = 0.6; registrarHistorial("b"); S.ev = 0.7; registrarHistorial("c"); S.ev = 0.8; registrarHistorial("d");
    deshacerPaso(); deshacerPaso(); deshacerPaso();
    S.luces = -0.2; registrarHistorial("e");
    return { unaVez, labels: historialUndo.map((p) => p.label), idx: historialIdx };
  });
  assert.equal(r2.unaVez, 2);
  assert.deepEqual(r2.labels, ["Inicio", "a", "e"]);
  assert.equal(r2.idx, 2);
  await page.evaluate(() => rehacerPaso());
  assert.equal(await texto(page, "toast"), "Nada más para rehacer");
  await page.evaluate(() => irAPasoHistorial(1));
  assert.equal(await texto(page, "toast"), "Paso 1: a");
  assert.equal((await pila(page)).ev, 0.5);
  await page.evaluate(() => irAPasoHistorial(99));
  assert.equal((await pila(page)).idx, 1);
  await page.close();
});

test("sin foto abierta se puede deshacer pero no se envía nada", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const cmds = registrarComandos(page);
  await page.evaluate(() => { S.ev = 1; registrarHistorial("x"); });
  await page.clock.runFor(2000);
  await cmds.alDia();
  assert.equal(cmds.filter((c) => c.cmd.startsWith("historial_")).length, 0);
  await page.evaluate(() => deshacerPaso());
  assert.equal((await pila(page)).ev, 0);
  await page.close();
});

test("guardado a los 650 ms del último paso, con la ruta, el estado y las versiones", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const cmds = registrarComandos(page);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/g.jpg" }));
  await page.evaluate(() => { S.ev = 0.25; registrarHistorial("uno"); });
  await page.clock.runFor(400);
  await page.evaluate(() => { S.ev = 0.5; registrarHistorial("dos"); });
  await page.clock.runFor(649);
  await cmds.alDia();
  const guardados = () => cmds.filter((c) => c.cmd === "historial_guardar");
  assert.equal(guardados().length, 0);
  await page.clock.runFor(1);
  await cmds.alDia();
  assert.equal(guardados().length, 1);
  const g = guardados()[0];
  assert.equal(g.tipo, "application/json");
  assert.equal(g.cuerpo.ruta, "/tmp/q/g.jpg");
  assert.equal(g.cuerpo.estado.ev, 0.5);
  assert.equal(Object.keys(g.cuerpo.estado).length, 124);
  assert.deepEqual(g.cuerpo.versiones, []);
  await page.close();
});

test("un guardado pendiente va a su propia foto antes de abrir otra; ningún paso cruza fotos", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const cmds = registrarComandos(page);
  await vigilarAtendidos(page);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/A.jpg" }));
  await page.evaluate(() => { S.ev = 1.25; registrarHistorial("A1"); });
  await page.clock.runFor(100);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/B.jpg" }));
  await cmds.alDia();
  const g = cmds.filter((c) => c.cmd === "historial_guardar");
  assert.deepEqual(g.map((c) => [c.cuerpo.ruta, c.cuerpo.estado.ev]), [["/tmp/q/A.jpg", 1.25]]);
  await page.clock.runFor(2000);
  await cmds.alDia();
  assert.equal(cmds.filter((c) => c.cmd === "historial_guardar").length, 1);
  // Both stored histories answered (A's is dropped): no toast of theirs still to come.
  await esperarAtendidos(page, "api historial_cargar", 2);
  const p = await pila(page);
  assert.deepEqual([p.n, p.labels[0]], [1, "RAW inicial"]);
  await page.evaluate(() => deshacerPaso());
  assert.equal(await texto(page, "toast"), "Nada más para deshacer");
  assert.equal(await page.evaluate(() => fotoActual.ruta), "/tmp/q/B.jpg");
  await page.close();
});

test("ida y vuelta por el historial nativo: guardar, volver a abrir, restaurar, borrar", { skip }, async (t) => {
  const { page } = await e.pagina({ reloj: true });
  if (!(await comandoDisponible(page, "historial_guardar")) || !(await comandoDisponible(page, "historial_borrar"))) {
    await page.close();
    t.skip("historial_guardar / historial_borrar aún no están en el servidor");
    return;
  }
  const ruta = "/tmp/q/ida y vuelta.jpg";
  await cargar(page, fotoCargada({ ruta, nombre: "ida y vuelta.jpg" }));
  await page.evaluate(() => {
    S.ev = 0.75; S.curvas.rgb = [[0, 0], [0.5, 0.6], [1, 1]]; S.corteRaw = null;
    versionesFoto = [{ nombre: "V1", snap: JSON.stringify(S) }];
    registrarHistorial("EV");
  });
  await page.clock.runFor(650);
  await page.waitForFunction(async (r) => {
    const x = await apiArchivista({ cmd: "historial_cargar", ruta: r });
    return x.encontrado === true;
  }, ruta);
  await page.evaluate(() => { S = estadoDefecto(); versionesFoto = []; });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/otra.jpg" }));
  await cargar(page, fotoCargada({ ruta, nombre: "ida y vuelta.jpg" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent.includes("restaurados"));
  assert.equal(await texto(page, "toast"), "ida y vuelta.jpg · cambios previos restaurados del historial");
  const r = await page.evaluate(() => ({ ev: S.ev, rgb: S.curvas.rgb, r: S.curvas.r, n: Object.keys(S).length,
    versiones: versionesFoto.map((v) => v.nombre), labels: historialUndo.map((p) => p.label) }));
  assert.equal(r.ev, 0.75);
  assert.deepEqual(r.rgb, [[0, 0], [0.5, 0.6], [1, 1]]);
  assert.deepEqual(r.r, [[0, 0], [1, 1]]);
  assert.deepEqual(r.versiones, ["V1"]);
  assert.deepEqual(r.labels, ["Historial restaurado"]);

  await page.evaluate(() => borrarHistorialFotoActual());
  assert.equal(await texto(page, "toast"), "Historial de pasos borrado (edición actual conservada)");
  await page.waitForFunction(async (r) => (await apiArchivista({ cmd: "historial_cargar", ruta: r })).encontrado === false, ruta);
  assert.deepEqual((await pila(page)).labels, ["Base actual"]);
  assert.equal((await pila(page)).ev, 0.75);
  await page.close();
});

test("un historial guardado a mano sin claves ni curvas completas se restaura entero", { skip }, async () => {
  const { page } = await e.pagina();
  await page.route("**/api", (ruta) => {
    const c = JSON.parse(ruta.request().postData());
    if (c.cmd !== "historial_cargar") return ruta.fallback();
    return ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({
      ok: true, encontrado: true, versiones: "no es lista",
      estado: { ev: 0.3, hsl: [0.1], curvas: { rgb: [[0, 0], [1, 0.9]] }, sombras: null, corteRaw: { w: 0.5, h: 0.5 } } }) });
  });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/viejo.jpg" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent.includes("restaurados"));
  const s = await page.evaluate(() => ({ ev: S.ev, hsl: S.hsl, curvas: S.curvas, sombras: S.sombras, corteRaw: S.corteRaw,
    n: Object.keys(S).length, versiones: versionesFoto }));
  assert.equal(s.ev, 0.3);
  assert.deepEqual(s.hsl, [0.1, 0, 0, 0, 0, 0, 0, 0]);
  assert.deepEqual(s.curvas.rgb, [[0, 0], [1, 0.9]]);
  assert.deepEqual(s.curvas.g, [[0, 0], [1, 1]]);
  assert.equal(s.sombras, 0);
  assert.deepEqual(s.corteRaw, { w: 0.5, h: 0.5 });
  assert.equal(s.n, 124);
  assert.deepEqual(s.versiones, []);
  await page.close();
});
