// Photo loads that overlap or fail: every continuation of a load that is no longer the latest
// drops out (picture, history restore, the delayed RAW request).
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, registrarComandos, retenerComando, texto, toastsVistos, vigilarAtendidos } from "../kit/navegador.mjs";
import { fotoCargada, exifVacio } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

// Hands a photo to the page as a reply would and waits until its picture is shown.
async function cargar(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, foto.ruta);
}
const estado = (page) => page.evaluate(() => ({ rot90: S.rot90, flipH: S.flipH, flipV: S.flipV, corteRaw: S.corteRaw,
  oriR90: fotoActual.oriR90, oriFlipH: fotoActual.oriFlipH, ruta: fotoActual.ruta, ev: S.ev }));

test("dos cargas que se cruzan: queda la última pedida, sin restos de la otra", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
  await vigilarAtendidos(page);
  let soltarLenta;
  const lenta = new Promise((r) => { soltarLenta = r; });
  const pngA = fotoCargada({ ancho: 30, alto: 20 }).data_url;
  await page.route("**/lenta.png", async (ruta) => {
    await lenta;
    await ruta.fulfill({ status: 200, contentType: "image/png", body: Buffer.from(pngA.split(",")[1], "base64") });
  });
  const fotoA = fotoCargada({ ruta: "/tmp/q/A.jpg", data_url: "/lenta.png", exif: exifVacio({ orientacion: 6 }) });
  const fotoB = fotoCargada({ ruta: "/tmp/q/B.jpg", ancho: 50, alto: 50 });
  await page.evaluate((f) => window.__onFotoCargada(f), fotoA);
  await cargar(page, fotoB);
  soltarLenta();
  await esperarAtendidos(page, "img /lenta.png");
  await cmds.alDia();
  const s = await estado(page);
  assert.equal(s.ruta, "/tmp/q/B.jpg");
  assert.equal(s.rot90, 0);
  assert.equal(await page.evaluate(() => imagenOriginalFuente.naturalWidth), 50);
  assert.match(await texto(page, "fotoMetaQuick"), /^B\.jpg · 50×50/);
  assert.deepEqual(cmds.filter((c) => c.cmd === "historial_cargar").map((c) => c.cuerpo.ruta), ["/tmp/q/B.jpg"]);
  await page.close();
});

test("historial que llega tarde para una foto que ya no está se descarta", { skip }, async () => {
  const { page } = await e.pagina();
  await vigilarAtendidos(page);
  let soltar;
  const retenida = new Promise((r) => { soltar = r; });
  await page.route("**/api", async (ruta) => {
    const cuerpo = JSON.parse(ruta.request().postData());
    if (cuerpo.cmd === "historial_cargar" && cuerpo.ruta === "/tmp/q/vieja.jpg") {
      await retenida;
      return ruta.fulfill({ status: 200, contentType: "application/json",
        body: JSON.stringify({ ok: true, encontrado: true, estado: { ev: 3 }, versiones: [] }) });
    }
    return ruta.fallback();
  });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/vieja.jpg" }));
  await cargar(page, fotoCargada({ ruta: "/tmp/q/nueva.jpg" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent === "nueva.jpg lista en GPU (13 ms)");
  soltar();
  await esperarAtendidos(page, "api historial_cargar", 2);
  assert.equal((await estado(page)).ev, 0);
  assert.equal(await texto(page, "toast"), "nueva.jpg lista en GPU (13 ms)");
  await page.close();
});

test("una vista previa que no carga devuelve la foto anterior y no guarda nada a su nombre", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const cmds = registrarComandos(page);
  await vigilarAtendidos(page);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/buena.jpg", exif: exifVacio({ disparos_obturador: 1000 }) }));
  // The photo settles first: its stored history answered, no toast of its own still to come.
  await esperarAtendidos(page, "api historial_cargar");
  await page.evaluate(() => { S.ev = 1.5; registrarHistorial("EV"); });
  await page.evaluate((f) => window.__onFotoCargada(f),
    fotoCargada({ ruta: "/tmp/q/rota.nef", nombre: "rota.nef", es_raw: true, data_url: "data:image/jpeg;base64,AAAA" }));
  await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("No se pudo"));
  assert.equal(await texto(page, "toast"), "No se pudo mostrar la vista previa de rota.nef");
  assert.deepEqual(await page.evaluate(() => [fotoActual.ruta, fotoActual.esRaw, S.ev, btnRaw14.style.display,
    shutterPill.style.display]), ["/tmp/q/buena.jpg", false, 1.5, "none", "inline-block"]);
  await page.clock.runFor(2000);
  await cmds.alDia();
  const guardados = cmds.filter((c) => c.cmd === "historial_guardar");
  assert.deepEqual(guardados.map((c) => c.cuerpo.ruta), ["/tmp/q/buena.jpg"]);
  assert.equal(guardados[0].cuerpo.estado.ev, 1.5);
  await page.close();
});

test("RAW: el cuadro decodificado se pide a los 60 ms sólo si la foto sigue en pantalla", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  await page.evaluate(() => { window.__pedidas = []; window.activarRaw14Bit = () => window.__pedidas.push(fotoActual.ruta); });
  await cargar(page, fotoCargada({ ruta: "/tmp/q/r1.nef", formato: "NEF", es_raw: true }));
  await page.clock.runFor(59);
  assert.deepEqual(await page.evaluate(() => window.__pedidas), []);
  await page.clock.runFor(1);
  assert.deepEqual(await page.evaluate(() => window.__pedidas), ["/tmp/q/r1.nef"]);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/r2.nef", formato: "NEF", es_raw: true }));
  await page.clock.runFor(30);
  await cargar(page, fotoCargada({ ruta: "/tmp/q/j.jpg" }));
  await page.clock.runFor(100);
  assert.deepEqual(await page.evaluate(() => window.__pedidas), ["/tmp/q/r1.nef"]);
  await page.close();
});


// Two photo requests out at once, A then B, their replies released in the order given. Only the
// latest request's photo reaches the page; an older failure is told only when the latest failed
// too; a cancelled Open hands the turn back to the request still out.
test("peticiones de foto que se cruzan: sólo la última pedida llega a la pantalla", { skip }, async () => {
  const P = "foto anterior", A = "/tmp/q/A.jpg", B = "/tmp/q/B.jpg";
  const bien = (ruta, color) => ({ ok: true, foto: fotoCargada({ ruta, color }) });
  const mal = (ruta) => ({ ok: false, msg: "No se pudo abrir " + ruta.split("/").pop() });
  const casos = [
    // name, B's command, A's reply, B's reply, release order, photos handed in, screen, failures told
    ["la vieja llega después", "cargar_ruta", bien(A, [200, 10, 10]), bien(B, [10, 200, 10]), "BA", [B], B, []],
    ["la vieja llega antes", "cargar_ruta", bien(A, [200, 10, 10]), bien(B, [10, 200, 10]), "AB", [B], B, []],
    ["la vieja falla antes de que la última abra", "cargar_ruta", mal(A), bien(B, [10, 200, 10]), "AB", [B], B, []],
    ["la vieja falla después de que la última abrió", "cargar_ruta", mal(A), bien(B, [10, 200, 10]), "BA", [B], B, []],
    ["la última falla: la vieja no la reemplaza", "cargar_ruta", bien(A, [200, 10, 10]), mal(B), "BA", [], P, ["No se pudo abrir B.jpg"]],
    ["las dos fallan: se dicen las dos", "cargar_ruta", mal(A), mal(B), "BA", [], P, ["No se pudo abrir B.jpg", "No se pudo abrir A.jpg"]],
    ["Abrir después de una ruta", "abrir_archivo", bien(A, [200, 10, 10]), bien(B, [10, 200, 10]), "BA", [B], B, []],
    ["Abrir cancelado: la ruta que seguía fuera llega", "abrir_archivo", bien(A, [200, 10, 10]), { ok: true, cancelado: true }, "BA", [A], A, []],
  ];
  // One page for every case: each starts from a photo of its own on screen, the page's notes
  // cleared and its own held requests.
  const { page, errores } = await e.pagina();
  await vigilarAtendidos(page);
  await page.evaluate(() => {
    const original = window.__onFotoCargada;
    window.__onFotoCargada = function (p, ...resto) { __entregadas.push(p.ruta); return original.call(this, p, ...resto); };
  });
  for (const [i, [nombre, cmdB, respA, respB, orden, entregadas, enPantalla, fallos]] of casos.entries()) {
    const antes = `/tmp/q/antes${i}.jpg`;
    const pantalla = enPantalla === P ? antes : enPantalla;
    await page.unrouteAll();
    await page.evaluate(() => { window.__entregadas = []; });
    await cargar(page, fotoCargada({ ruta: antes }));
    await page.evaluate(() => { window.__atendidos.length = 0; window.__toasts.length = 0; window.__entregadas = []; });
    const retenidas = { cargar_ruta: await retenerComando(page, "cargar_ruta") };
    if (cmdB !== "cargar_ruta") retenidas[cmdB] = await retenerComando(page, cmdB);
    await page.evaluate(([a, b, cmdB]) => {
      enviarDruvo("cargar_ruta", { ruta: a });
      enviarDruvo(cmdB, cmdB === "cargar_ruta" ? { ruta: b } : {});
    }, [A, B, cmdB]);
    await retenidas.cargar_ruta.llegada(cmdB === "cargar_ruta" ? 2 : 1);
    if (cmdB !== "cargar_ruta") await retenidas[cmdB].llegada(1);
    const soltar = { A: () => retenidas.cargar_ruta.responder(0, respA),
      B: () => (cmdB === "cargar_ruta" ? retenidas.cargar_ruta.responder(1, respB) : retenidas[cmdB].responder(0, respB)) };
    const atendidas = { A: 0, B: 0 };
    for (const quien of orden) {
      await soltar[quien]();
      atendidas[quien]++;
      if (cmdB === "cargar_ruta") await esperarAtendidos(page, "api cargar_ruta", atendidas.A + atendidas.B);
      else await esperarAtendidos(page, "api " + (quien === "A" ? "cargar_ruta" : cmdB), 1);
    }
    assert.deepEqual(await page.evaluate(() => __entregadas), entregadas, nombre);
    await page.waitForFunction((r) => fotoMostrada.ruta === r, pantalla);
    assert.equal(await page.evaluate(() => fotoActual.ruta), pantalla, nombre);
    assert.deepEqual((await toastsVistos(page)).filter((t) => t.startsWith("No se pudo abrir")), fallos, nombre);
  }
  assert.deepEqual(errores, []);
  await page.close();
});
