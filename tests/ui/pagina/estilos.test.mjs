// Recipes, presets and styles in the page against the real server: the sidecar round trip, the
// hover preview and a real click, the amount slider across photos, paste onto another photo,
// the filter's focus, and a style's folder batch with its undo.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { fotoCargada, RECETA } from "../kit/foto.mjs";
import { inyectarFoto } from "../kit/exportacion.mjs";
import { jpegDesdeNavegador } from "../kit/imagenes.mjs";
import { registrarComandos, respuestaDe } from "../kit/navegador.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

const carpetaTemporal = () => fs.mkdtempSync(path.join(os.tmpdir(), "quill-estilos-"));

// Opens a real file of the temporary folder through cargar_ruta and waits for it on screen.
async function abrirRuta(page, ruta) {
  await page.evaluate((r) => archivistaAbrirRuta(r), ruta);
  await page.waitForFunction((r) => fotoMostrada.ruta === r, ruta, { timeout: 30000 });
}

// A path no other test of the file uses (the server keeps each path's edit history).
let rutasUsadas = 0;
const rutaNueva = (n) => `/tmp/q/${process.pid}_${++rutasUsadas}_${n}`;

const esperarToast = (page, texto) => page.waitForFunction((t) => document.getElementById("toast").textContent.includes(t), texto);

test("receta: guardar_sidecar del estado empaquetado vuelve igual por cargar_ruta", { skip }, async () => {
  const dir = carpetaTemporal();
  const { page, errores } = await e.pagina();
  try {
    const ruta = path.join(dir, "retrato.jpg");
    fs.writeFileSync(ruta, await jpegDesdeNavegador(page, 64, 48));
    await abrirRuta(page, ruta);
    await page.evaluate(() => {
      Object.assign(S, { ev: 0.35, luces: -0.2, sombras: 0.15, temp: 0.1, matiz: -0.05, satOklch: 1.12, vibrance: 0.2,
        pielLuma: 0.03, pielProt: 0.7, hsl: [0.1, -0.2, 0.3, 0, 0, 0, -0.1, 0.05], gradeSombras: [0.1, 0, -0.1],
        gradeLuces: [0, 0.05, 0.1], auraInt: 0.3, auraColor: "#a1b2c3", ruidoLuma: 0.2, ruidoCroma: 0.3, ev2: NaN });
      S.ev = NaN;  // a NaN would become null in JSON: the packed recipe carries 0
    });
    const msgs = registrarComandos(page);
    const guardado = respuestaDe(page, "guardar_sidecar");
    await page.locator("button", { hasText: "Guardar .qmv" }).click();
    assert.equal((await guardado).ok, true);
    await msgs.alDia();
    assert.equal(msgs.find((c) => c.cmd === "guardar_sidecar").cuerpo.ruta, ruta);
    assert.ok(fs.existsSync(ruta + ".qmv"));
    const r = await page.evaluate((x) => apiArchivista({ cmd: "cargar_ruta", ruta: x }), ruta);
    assert.ok(r.foto && r.foto.receta_sidecar, JSON.stringify(r).slice(0, 300));
    const enviada = msgs.find((c) => c.cmd === "guardar_sidecar").cuerpo.receta;
    const vuelta = r.foto.receta_sidecar;
    const planos = (o, pre = "") => Object.entries(o).flatMap(([k, v]) => (v && typeof v === "object" && !Array.isArray(v)
      ? planos(v, pre + k + ".") : [[pre + k, v]]));
    for (const [k, v] of planos(enviada)) {
      const w = planos(vuelta).find(([kk]) => kk === k)[1];
      if (typeof v === "string") assert.equal(w, v, k);
      else [].concat(v).forEach((x, i) => assert.ok(Math.abs(x - [].concat(w)[i]) < 1e-6, `${k}[${i}] ${x} ${w}`));
    }
    assert.equal(enviada.exposicion_ev, 0);
    // Applied back, the mapped keys come out as they went in.
    const aplicado = await page.evaluate((rec) => {
      const antes = clonar(S);
      S = estadoDefecto();
      aplicarRecetaDesdeDruvo(rec);
      return { antes, despues: clonar(S) };
    }, vuelta);
    for (const k of ["luces", "sombras", "satOklch", "pielProt", "hsl", "gradeSombras", "gradeLuces", "auraInt", "ruidoCroma"]) {
      [].concat(aplicado.antes[k]).forEach((x, i) => assert.ok(Math.abs(x - [].concat(aplicado.despues[k])[i]) < 1e-6, k));
    }
    assert.equal(aplicado.despues.auraColor, "#a1b2c3");
    assert.equal(aplicado.despues.processVersion, "2026.1", "processVersion no se escribe");
    assert.deepEqual(errores, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("hover y salida dejan S idéntico; un clic real sobre un estilo propio lo aplica", { skip }, async () => {
  const { page, errores } = await e.pagina();
  await page.evaluate((rec) => {
    window.__onEstilosActualizados([{ nombre: "<img src=x onerror=__pwned=1>", receta: rec }, { nombre: "Otro", receta: rec }]);
    activarDisciplina("estilos");
  }, Object.assign({}, RECETA, { exposicion_ev: 1.25 }));
  const antes = await page.evaluate(() => JSON.stringify(S));
  const n0 = await page.evaluate(() => historialUndo.length);
  const tarjeta = page.locator(".preset-usuario").first();
  assert.equal(await tarjeta.locator(".preset-nombre").textContent(), "<img src=x onerror=__pwned=1>");
  await tarjeta.hover();
  assert.equal(await page.evaluate(() => S.ev), 1.25, "la vista previa aplica la receta");
  // A rebuild while previewing puts S back first.
  assert.equal(await page.evaluate(() => { renderPanelDerecho(); return JSON.stringify(S); }), antes);
  await page.locator(".preset-item", { hasText: "BW05 · Kasteli Tokio" }).hover();
  assert.equal(await page.evaluate(() => S.bnActivo), true);
  await page.mouse.move(2, 2);
  assert.equal(await page.evaluate(() => JSON.stringify(S)), antes, "al salir S vuelve exacto");
  await page.locator(".preset-usuario").first().hover();
  await page.locator(".preset-usuario").first().click();
  // The rebuilt card under the pointer may preview again; away from it the applied style stays.
  await page.mouse.move(2, 2);
  const r = await page.evaluate(() => ({ ev: S.ev, labels: historialUndo.map((p) => p.label), activo: presetState.activoNombre,
    hover: presetState.hoverSnap, pwned: typeof window.__pwned }));
  assert.equal(r.ev, 1.25);
  assert.equal(r.hover, null);
  assert.equal(r.activo, "<img src=x onerror=__pwned=1>");
  assert.deepEqual(r.labels.slice(n0), ["Estilo: <img src=x onerror=__pwned=1>"]);
  assert.equal(r.pwned, "undefined");
  assert.equal(await page.locator("#presetActivoNombre").textContent(), "<img src=x onerror=__pwned=1>");
  assert.deepEqual(errores, []);
  await page.close();
});

test("cantidad 0, 1 y 2 sobre bn_kasteli; en otra foto no mezcla ni pisa rot90 ni ev", { skip }, async () => {
  const { page } = await e.pagina();
  await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("a.jpg"), ancho: 60, alto: 40 }));
  await page.evaluate(() => { S.grano = 0.1; activarDisciplina("estilos"); });
  await page.locator(".preset-item", { hasText: "BW05 · Kasteli Tokio" }).click();
  const mover = (k) => page.evaluate((v) => {
    const sl = document.getElementById("presetCantidad");
    sl.value = String(v);
    sl.dispatchEvent(new Event("input", { bubbles: true }));
    return { grano: S.grano, qm: S.qmGrado5, bn: S.bnActivo, txt: document.getElementById("presetCantidadValor").textContent };
  }, k);
  const casos = [[0, 0.1, 0.2, "0%"], [1, 0.42, 0.78, "100%"], [2, 0.74, 1.36, "200%"]];
  for (const [k, grano, qm, txt] of casos) {
    const r = await mover(k);
    assert.ok(Math.abs(r.grano - grano) < 1e-9 && Math.abs(r.qm - qm) < 1e-9, `${k}: ${JSON.stringify(r)}`);
    assert.equal(r.bn, true);
    assert.equal(r.txt, txt);
  }
  // Photo B, turned by its EXIF, edited after it opened: the slider is off and nothing blends in.
  const exif = { camara: "", lente: "", iso: null, apertura: null, velocidad_texto: "", focal_mm: null, fecha: "",
    disparos_obturador: null, vida_util_ref: 0, orientacion: 6 };
  await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("b.jpg"), ancho: 40, alto: 60, exif }));
  await page.evaluate(() => { S.ev = 0.7; renderPanelDerecho(); });
  const b = await page.evaluate(() => {
    presetCambiarCantidad(0.5);
    return { rot: S.rot90, ev: S.ev, grano: S.grano, off: document.getElementById("presetCantidad").disabled };
  });
  assert.deepEqual(b, { rot: 1, ev: 0.7, grano: b.grano, off: true });
  assert.notEqual(b.grano, 0.26);
  await page.close();
});

test("pegar en otra foto: curva visible, orientación propia y lienzo de su tamaño", { skip }, async () => {
  const { page } = await e.pagina();
  await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("a.jpg"), ancho: 60, alto: 40, color: [120, 120, 120] }));
  await page.evaluate(() => {
    S.curvas.rgb = [[0, 0], [0.5, 0.9], [1, 1]];
    S.ev = 0.2;
    actualizarLutCurvas();
    activarDisciplina("estilos");
  });
  await page.getByRole("button", { name: "Copiar", exact: true }).click();
  const exif = { camara: "", lente: "", iso: null, apertura: null, velocidad_texto: "", focal_mm: null, fecha: "",
    disparos_obturador: null, vida_util_ref: 0, orientacion: 6 };
  await inyectarFoto(page, fotoCargada({ ruta: rutaNueva("b.jpg"), ancho: 50, alto: 30, color: [120, 120, 120], exif }));
  await page.locator("#presetPegar").click();
  const leer = () => page.evaluate(() => {
    const px = new Uint8Array(4);
    gl.readPixels(Math.floor(gl.drawingBufferWidth / 2), Math.floor(gl.drawingBufferHeight / 2), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
    return { px: Array.from(px), lienzo: [glCanvas.width, glCanvas.height], rot: S.rot90, curva: S.curvas.rgb, ev: S.ev,
      label: historialUndo[historialIdx].label };
  });
  const r = await leer();
  assert.deepEqual(r.lienzo, [30, 50], "el lienzo es el de B girado");
  assert.equal(r.rot, 1);
  assert.deepEqual(r.curva, [[0, 0], [0.5, 0.9], [1, 1]]);
  assert.equal(r.ev, 0.2);
  assert.equal(r.label, "Pegar Ajustes");
  // The curve was already on screen: uploading its table again changes no pixel.
  await page.evaluate(() => { actualizarLutCurvas(); renderGPU(); });
  assert.deepEqual((await leer()).px, r.px);
  await page.close();
});

test("el filtro conserva el foco: «bn» tecleado queda entero", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => activarDisciplina("estilos"));
  await page.locator("#presetFiltro").click();
  await page.keyboard.type("bn");
  const r = await page.evaluate(() => ({ v: document.getElementById("presetFiltro").value, f: presetState.filtro,
    foco: document.activeElement && document.activeElement.id, items: [...document.querySelectorAll(".preset-item")].map((x) => x.textContent) }));
  assert.deepEqual([r.v, r.f, r.foco], ["bn", "bn", "presetFiltro"]);
  assert.ok(r.items.every((t) => t.toLowerCase().includes("bn")), r.items.join(" | "));
  assert.equal(await page.locator(".preset-grupo").count(), 4);
  await page.close();
});

test("estilo guardado desde el panel, su Lote en una carpeta y ↺ Deshacer Lote byte a byte", { skip }, async () => {
  const dir = carpetaTemporal();
  const { page, errores } = await e.pagina();
  try {
    const jpeg = await jpegDesdeNavegador(page, 16, 16);
    for (const n of ["a.jpg", "b.jpg"]) fs.writeFileSync(path.join(dir, n), jpeg);
    const previo = '{\n  "schema": "quillmere.receta.v1"\n}';
    fs.writeFileSync(path.join(dir, "a.jpg.qmv"), previo);
    await page.evaluate(() => { S.ev = 0.4; activarDisciplina("estilos"); });
    await page.locator('button[title="Crear nuevo ajuste preestablecido (.qmvstyle)"]').click();
    await page.locator("#presetNombreEstilo").fill("Lote Prueba");
    await page.locator("button", { hasText: "Guardar Estilo (.qmvstyle)" }).click();
    await page.waitForFunction(() => estilosGuardados.some((x) => x.nombre === "Lote Prueba"));
    // The pointer over a card previews it: S is compared with the pointer away.
    await page.mouse.move(2, 2);
    const antes = await page.evaluate(() => JSON.stringify(S));
    e.servidor.responderDialogo(dir);
    const cmds = registrarComandos(page);
    const idx = await page.evaluate(() => estilosGuardados.findIndex((x) => x.nombre === "Lote Prueba"));
    let respuesta = respuestaDe(page, "aplicar_estilo_carpeta");
    await page.locator(".preset-usuario").nth(idx).locator("button", { hasText: "Lote" }).click();
    const lote = await respuesta;
    assert.equal(lote.ok, true, JSON.stringify(lote));
    await cmds.alDia();
    assert.deepEqual(cmds.map((c) => c.cmd), ["aplicar_estilo_carpeta"], "la tarjeta no aplica el estilo además");
    assert.equal(cmds[0].cuerpo.estilo, "Lote Prueba");
    assert.ok(fs.existsSync(path.join(dir, "b.jpg.qmv")));
    assert.notEqual(fs.readFileSync(path.join(dir, "a.jpg.qmv"), "utf8"), previo);
    await page.mouse.move(2, 2);
    assert.equal(await page.evaluate(() => JSON.stringify(S)), antes, "el lote no toca S");
    respuesta = respuestaDe(page, "deshacer_lote");
    await page.locator("button", { hasText: "↺ Deshacer Lote" }).click();
    assert.equal((await respuesta).ok, true);
    assert.equal(fs.existsSync(path.join(dir, "b.jpg.qmv")), false);
    assert.equal(fs.readFileSync(path.join(dir, "a.jpg.qmv"), "utf8"), previo);
    assert.deepEqual(errores, []);
  } finally {
    await page.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
