// The folder filmstrip and its culling bar against the real folder listing, and the two-up
// compare pane with its own replies.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, retenerComando, vigilarAtendidos } from "../kit/navegador.mjs";
import { fotoCargada, RECETA } from "../kit/foto.mjs";
import { jpegDesdeNavegador, png } from "../kit/imagenes.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
const XSS = "<img src=x onerror=window.__xss=1>.jpg";

const tira = (page) => page.evaluate(() => ({
  chips: Array.from(document.querySelectorAll("#filmstrip .film-item")).map((c) => ({
    nombre: c.firstChild.textContent, qmv: !!c.querySelector(".badge-qmv"), activo: c.classList.contains("active"),
    rej: c.classList.contains("rej"), estrellas: c.querySelector(".film-stars") ? c.querySelector(".film-stars").textContent : "",
  })),
  visible: filmstrip.classList.contains("visible"),
  contador: cullCounter.textContent, idx: carpetaIdxActual,
  fav: btnCullFav.classList.contains("active"), rej: btnCullRej.classList.contains("active"),
  estrellasOn: document.querySelectorAll("#cullStars .on").length,
}));
// Waits until the folder step asked for has been answered (a file that fails still answers).
const asentada = (page) => page.waitForFunction(() => seleccionCarpetaPendiente === null);

test("carpeta real: orden nativo, insignia .qmv, nombres como texto, filtro vacío que se recorre, marcas que siguen a la foto", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const dir = fs.mkdtempSync(path.join(e.servidor.dir, "tira-"));
  const jpg = await jpegDesdeNavegador(page, 48, 32);
  for (const n of ["b.jpg", "a.jpg", "c.NEF", XSS]) fs.writeFileSync(path.join(dir, n), jpg);
  fs.writeFileSync(path.join(dir, "A.png"), png(48, 32));
  fs.mkdirSync(path.join(dir, "d.jpg"));
  fs.writeFileSync(path.join(dir, "notas.txt"), "no es una foto");
  const side = await page.evaluate((b) => apiArchivista(b), { cmd: "guardar_sidecar", ruta: path.join(dir, "a.jpg"), receta: RECETA });
  assert.equal(side.ok, true, JSON.stringify(side));

  e.servidor.responderDialogo(dir);
  await page.evaluate(() => enviarDruvo("abrir_carpeta"));
  await page.waitForFunction(() => carpetaFotos.length > 0);
  await asentada(page);
  const orden = [XSS, "a.jpg", "A.png", "b.jpg", "c.NEF"];
  let t = await tira(page);
  assert.deepEqual(t.chips.map((c) => c.nombre), orden);
  assert.deepEqual(t.chips.map((c) => c.qmv), [false, true, false, false, false]);
  assert.deepEqual([t.visible, t.contador, t.idx, t.chips[0].activo], [true, "1 / 5", 0, true]);
  assert.equal(await page.evaluate(() => typeof window.__xss), "undefined");
  assert.equal(await page.evaluate(() => document.querySelectorAll("#filmstrip img").length), 0);

  // "fav" with no favourites: the strip stays visible and empty while → walks every item.
  await page.selectOption("#cullFilter", "fav");
  await page.evaluate(() => document.activeElement.blur());
  t = await tira(page);
  assert.deepEqual([t.visible, t.chips.length], [true, 0]);
  const vistos = [];
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press("ArrowRight");
    await asentada(page);
    vistos.push((await tira(page)).idx);
  }
  assert.deepEqual(vistos, [1, 2, 3, 4, 0], "→ recorre todo y vuelve al primero");
  await page.selectOption("#cullFilter", "all");
  await page.evaluate(() => document.activeElement.blur());
  await page.click("#cullingBar button[title='Foto anterior (←)']");
  await asentada(page);
  assert.equal((await tira(page)).idx, 4, "◀ en el primero abre el último");
  await page.click("#cullingBar button[title='Foto siguiente (→)']");
  await asentada(page);
  assert.equal((await tira(page)).idx, 0, "▶ en el último abre el primero");

  // Marks on a.jpg survive walking away and back.
  await page.keyboard.press("ArrowRight");
  await asentada(page);
  await page.keyboard.press("p");
  await page.click("#cullStars button[title='3 estrellas']");
  await page.keyboard.press("ArrowRight");
  await asentada(page);
  t = await tira(page);
  assert.deepEqual([t.fav, t.estrellasOn, t.idx], [false, 0, 2]);
  await page.keyboard.press("ArrowLeft");
  await asentada(page);
  t = await tira(page);
  assert.deepEqual([t.idx, t.fav, t.rej, t.estrellasOn, t.chips[1].estrellas], [1, true, false, 3, "3★"]);
  await page.keyboard.press("x");
  t = await tira(page);
  assert.deepEqual([t.fav, t.rej, t.chips[1].rej], [false, true, true], "descartar borra la favorita");

  // A photo from outside the folder: the counter has no position and P marks nothing.
  const antes = await page.evaluate(() => JSON.stringify(cullingMeta));
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: path.join(e.servidor.dir, "fuera.jpg") }));
  t = await tira(page);
  assert.deepEqual([t.contador, t.idx, t.chips.some((c) => c.activo)], ["— / 5", -1, false]);
  await page.keyboard.press("p");
  await page.keyboard.press("3");
  assert.equal(await page.evaluate(() => JSON.stringify(cullingMeta)), antes);
  await page.keyboard.press("ArrowRight");
  await asentada(page);
  assert.equal((await tira(page)).idx, 0, "→ desde fuera abre el primero");
  assert.deepEqual(errores, []);
  await page.close();
});

// Holds cargar_ruta: each request waits for its own answer, given by its place in arrival order.
async function cargasAMano(page) {
  const retenidas = await retenerComando(page, "cargar_ruta");
  return {
    cuerpos: retenidas.cuerpos,
    llegan: (n) => retenidas.llegada(n),
    responder: (i, color) => retenidas.responder(i, { ok: true, foto: fotoCargada({ ruta: retenidas.cuerpos()[i].ruta, color }) }),
  };
}

const items = (n) => Array.from({ length: n }, (_, i) => ({ ruta: `/tmp/q/c/f${i}.jpg`, nombre: `f${i}.jpg`, formato: "JPG", es_raw: false, tiene_qmv: false }));
const panel = (page) => page.evaluate(() => ({ visible: comparePane.classList.contains("visible"), src: compareImg.getAttribute("src"),
  tag: compareTag.textContent, ruta: fotoActual.ruta, boton: btnCompare2Up.classList.contains("active") }));

test("comparación 2 fotos: carpeta de una, la siguiente sin tocar la foto en pantalla, respuestas viejas descartadas", { skip }, async () => {
  const { page, errores } = await e.pagina();
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/q/c/f0.jpg" }));
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/q/c/f0.jpg");
  // One item: the pane is shown empty.
  await page.evaluate((it) => { carpetaFotos = it; carpetaIdxActual = 0; cullingBar.classList.add("visible"); renderFilmstrip(); }, items(1));
  await vigilarAtendidos(page);
  const cargas = await cargasAMano(page);
  await page.click("#btnCompare2Up");
  let p = await panel(page);
  assert.deepEqual([p.visible, p.src, p.tag, p.boton], [true, null, "Comparación 2-up", true]);
  await page.click("#btnCompare2Up");
  assert.equal((await panel(page)).visible, false);

  // Several items: the next one goes into the pane by a direct request.
  await page.evaluate((it) => { carpetaFotos = it; carpetaIdxActual = 0; renderFilmstrip(); }, items(3));
  await page.click("#btnCompare2Up");
  await cargas.llegan(1);
  assert.equal(cargas.cuerpos()[0].ruta, "/tmp/q/c/f1.jpg");
  await cargas.responder(0, [10, 200, 10]);
  await page.waitForFunction(() => compareTag.textContent === "Comparando: f1.jpg");
  p = await panel(page);
  assert.deepEqual([p.ruta, p.src.startsWith("data:image/png")], ["/tmp/q/c/f0.jpg", true], "la foto en pantalla no cambia");

  // Two loads out: the older answer arrives last and is dropped.
  await page.evaluate(() => { cargarFotoComparacion(2); cargarFotoComparacion(0); });
  await cargas.llegan(3);
  await cargas.responder(2, [200, 10, 10]);
  await page.waitForFunction(() => compareTag.textContent === "Comparando: f0.jpg");
  const srcNuevo = (await panel(page)).src;
  await cargas.responder(1, [10, 10, 200]);
  await esperarAtendidos(page, "api cargar_ruta", 3);
  p = await panel(page);
  assert.deepEqual([p.tag, p.src === srcNuevo], ["Comparando: f0.jpg", true], "la respuesta vieja no pisa la nueva");
  assert.deepEqual(errores, []);
  await page.close();
});

// The first photo's load ends in long work on the page's thread; asked for at once, its reply can
// land before the frame that shows the new strip and hold it back. Each case opens a folder,
// takes a step with → in the same task or not, and lists the photos asked for with, for each, whether a frame
// had been drawn since the strip was built and how many chips were in it.
test("carpeta abierta: la tira se dibuja antes de pedir la primera foto, y un paso en ese cuadro la reemplaza", { skip }, async () => {
  const casos = [
    ["sola", false, [{ ruta: "/tmp/q/c/f0.jpg", cuadro: true, chips: 3 }]],
    ["→ antes del cuadro", true, [{ ruta: "/tmp/q/c/f1.jpg", cuadro: false, chips: 3 }]],
  ];
  for (const [nombre, paso, esperado] of casos) {
    const { page, errores } = await e.pagina();
    const cargas = await retenerComando(page, "cargar_ruta");
    await page.evaluate(([it, paso]) => {
      window.__pedidas = [];
      let cuadro = false;
      const fetchOriginal = window.fetch;
      window.fetch = function (recurso, opciones) {
        const c = JSON.parse(opciones.body);
        if (c.cmd === "cargar_ruta") __pedidas.push({ ruta: c.ruta, cuadro, chips: filmstrip.children.length });
        return fetchOriginal.call(this, recurso, opciones);
      };
      window.__onCarpetaCargada(it);
      requestAnimationFrame(() => { cuadro = true; });
      if (paso) navegarCarpeta(1);
    }, [items(3), paso]);
    await cargas.llegada(1);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    assert.deepEqual(await page.evaluate(() => __pedidas), esperado, nombre);
    assert.deepEqual(cargas.cuerpos().map((c) => c.ruta), esperado.map((p) => p.ruta), nombre);
    await cargas.soltar({ ok: true });
    assert.deepEqual(errores, [], nombre);
    await page.close();
  }
});
