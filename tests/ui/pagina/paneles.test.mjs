// The develop panels in the page: sliders by mouse and keys, resets, the Alt clipping
// preview, the conditional bodies and the buttons that turn, tone and switch monochrome.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

// Mean RGB of the drawn picture's central 8 × 8 pixels.
const pixelCentro = (page) => page.evaluate(() => {
  const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
  const px = new Uint8Array(8 * 8 * 4);
  gl.readPixels(Math.floor(w / 2) - 4, Math.floor(h / 2) - 4, 8, 8, gl.RGBA, gl.UNSIGNED_BYTE, px);
  const s = [0, 0, 0];
  for (let i = 0; i < px.length; i += 4) for (let c = 0; c < 3; c++) s[c] += px[i + c];
  return s.map((x) => x / 64);
});
const pasos = (page) => page.evaluate(() => historialUndo.map((p) => p.label));
const caja = (page, sel) => page.locator(sel).boundingBox();


test("sl_ev con el ratón y las flechas: S, su texto, la imagen y un paso «EXPOSICIÓN & LUZ» al soltar", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const antes = await pixelCentro(page);
  const b = await caja(page, "#sl_ev");
  const n0 = (await pasos(page)).length;
  await page.mouse.move(b.x + b.width * 0.9, b.y + b.height / 2);
  await page.mouse.down();
  const durante = await page.evaluate(() => ({ ev: S.ev, pasos: historialUndo.length, texto: document.getElementById("val_ev").textContent }));
  assert.ok(durante.ev > 2.5, "S.ev " + durante.ev);
  assert.equal(durante.texto, "+" + durante.ev.toFixed(2) + " EV");
  assert.equal(durante.pasos, n0, "mientras se arrastra no se registra nada");
  await page.mouse.move(b.x + b.width * 0.92, b.y + b.height / 2);
  await page.mouse.up();
  const tras = await pasos(page);
  assert.deepEqual(tras.slice(n0), ["EXPOSICIÓN & LUZ"]);
  const despues = await pixelCentro(page);
  assert.ok(despues[0] > antes[0] + 20, `la carta se aclara: ${antes} → ${despues}`);
  // Arrow keys: one step of 0.05 each, the same text rules, one undo step each.
  const ev0 = await page.evaluate(() => S.ev);
  await page.locator("#sl_ev").focus();
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  const r = await page.evaluate(() => ({ ev: S.ev, texto: document.getElementById("val_ev").textContent, n: historialUndo.length }));
  assert.ok(Math.abs(r.ev - (ev0 - 0.1)) < 1e-9, `${ev0} → ${r.ev}`);
  assert.equal(r.texto, "+" + r.ev.toFixed(2) + " EV");
  assert.equal(r.n, tras.length + 2);
  // No slider input rebuilds the body.
  assert.equal(await page.evaluate(() => { const el = document.getElementById("sl_ev"); onSlider("ev", 0.5); return el === document.getElementById("sl_ev"); }), true);
  assert.deepEqual(errores, []);
  await page.close();
});

test("doble clic vuelve al valor por defecto: la cuarta banda HSL y el trío de sombras", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => { S.hsl[3] = 0.5; S.gradeSombras = [-0.15, 0, 0.5]; activarDisciplina("saturacion"); });
  assert.equal(await page.evaluate(() => document.getElementById("val_hsl_3").textContent), "50");
  await page.locator("#sl_hsl_3").dblclick();
  await page.locator("#sl_gs_b").dblclick();
  const r = await page.evaluate(() => ({ hsl: S.hsl, gs: S.gradeSombras, t: document.getElementById("val_gs_b").textContent,
    ultimo: historialUndo[historialIdx].label }));
  assert.deepEqual(r.hsl, [0, 0, 0, 0, 0, 0, 0, 0]);
  assert.deepEqual(r.gs.map((x) => x + 0), [0, 0, 0]);
  assert.equal(r.t, "0");
  assert.equal(r.ultimo, "SATURACIÓN & COLOR OKLCH");
  await page.close();
});

test("Alt al pulsar un deslizador de tono: clipping de su lado, que termina fuera del deslizador y al perder el foco", { skip }, async () => {
  const { page } = await e.pagina();
  const f = () => page.evaluate(() => [flags.clipBlancos, flags.clipNegros, flags.blinkies]);
  const b = await caja(page, "#sl_blancos");
  await page.keyboard.down("Alt");
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  assert.deepEqual(await f(), [true, false, true]);
  await page.mouse.move(b.x - 300, b.y + 200);
  await page.mouse.up();
  assert.deepEqual(await f(), [false, false, false]);
  const n = await caja(page, "#sl_negros");
  await page.mouse.move(n.x + n.width / 2, n.y + n.height / 2);
  await page.mouse.down();
  assert.deepEqual(await f(), [false, true, true]);
  await page.evaluate(() => window.dispatchEvent(new Event("blur")));
  assert.deepEqual(await f(), [false, false, false]);
  await page.mouse.up();
  await page.keyboard.up("Alt");
  // A clipping flag already on comes back after the preview; a slider of another side does nothing.
  await page.evaluate(() => { flags.clipNegros = true; flags.blinkies = true; onSliderAltClipStart("ev", { altKey: true }); });
  assert.deepEqual(await f(), [true, true, true]);
  await page.evaluate(() => onSliderAltClipEnd());
  assert.deepEqual(await f(), [false, true, true]);
  await page.evaluate(() => onSliderAltClipStart("temp", { altKey: true }));
  assert.equal(await page.evaluate(() => clipAltPrevio), null);
  await page.close();
});

// Each case: the state to set up (run in the page), the discipline, ids/texts that must and must not show.
const CUERPOS = [
  { nombre: "color con monocromía", prep: "S.bnActivo = true", disc: "saturacion", con: ["sl_bnRojo"], sin: ["sl_satOklch"],
    textos: ["Filtro Rojo (Cielos Dramáticos)"] },
  { nombre: "color sin monocromía", prep: "S.bnActivo = false", disc: "saturacion", con: ["sl_satOklch", "sl_hsl_7", "sl_gh_r"], sin: ["sl_bnRojo"] },
  { nombre: "brillo radial", prep: "S.brilloEstilo = 2", disc: "aura", con: ["sl_brilloFocoX", "sl_brilloFocoY"], sin: ["sl_brilloDir", "sl_brilloApertura"] },
  { nombre: "brillo suave", prep: "S.brilloEstilo = 0", disc: "aura", con: ["sl_brilloDir"], sin: ["sl_brilloApertura", "sl_brilloFocoX"] },
  { nombre: "brillo línea", prep: "S.brilloEstilo = 1; S.brilloApertura = 0.01", disc: "aura", con: ["sl_brilloDir", "sl_brilloApertura"],
    textos: ["0° Paralela"] },
  { nombre: "telemetría sin foto", prep: "", disc: "telemetria", con: ["histCanvas", "veedorAuditBox"],
    textos: ["Sin fotografía", "Lente estándar", "ISO — · f/— · — · —"], sinTextos: ["Obturador Verificado"] },
  { nombre: "telemetría con obturador", prep: "fotoActual.exif = {camara: 'Cam X', lente: 'L 50', iso: 200, apertura: 2, velocidad_texto: '1/250', focal_mm: 50.04, fecha: '2024:01:02', disparos_obturador: 50000, vida_util_ref: 200000}",
    disc: "telemetria", textos: ["Obturador Verificado (Offline)", "25.0% utilizado · 75.0% vida útil restante", "ISO 200 · f/2 · 1/250 · 50 mm", "Captura: 2024:01:02", "Cam X"] },
  { nombre: "telemetría f/5.6 y obturador gastado", prep: "fotoActual.exif = {apertura: 5.6, disparos_obturador: 150000, vida_util_ref: 100000}",
    disc: "telemetria", textos: ["f/5.6", "100.0% utilizado · 0.0% vida útil restante"] },
  { nombre: "accesos sin antes/después", prep: "flags.antesDespues = false", disc: "accesos", sin: ["valSplitPos"], sinTextos: ["Propiedades Antes / Después"] },
  { nombre: "accesos con antes/después", prep: "flags.antesDespues = true", disc: "accesos", con: ["valSplitPos"], textos: ["Propiedades Antes / Después", "50%"] },
  { nombre: "atelier de un estado nuevo", prep: "", disc: "quillmere", con: ["quillColorMapCanvas"], textos: ["210° · neutro"] },
  { nombre: "zonas a 0.6", prep: "S.zonas = 0.6", disc: "exposicion", marcadas: ["chkZonas"] },
  { nombre: "curvas", prep: "S.curvaCanal = 'g'", disc: "curvas", con: ["curveCanvas", "curvaCoords", "sl_curvaSat"], textos: ["Ent: — · Sal: —"] },
  { nombre: "guía que no es espiral", prep: "S.guia = 'tercios'", disc: "encuadre", con: ["sl_rotFino", "inpMesaW"], sin: ["chkGuiaSubdiv"] },
  { nombre: "un id sin cuerpo", prep: "", disc: "xyz", titulo: "xyz", vacio: true },
];

test("cuerpos condicionales de cada disciplina", { skip }, async () => {
  const { page, errores } = await e.pagina();
  for (const c of CUERPOS) {
    const r = await page.evaluate(([prep, disc]) => {
      S = estadoDefecto();
      flags.antesDespues = false;
      fotoActual = { ruta: "", nombre: "Sin fotografía", formato: "—", ancho: 1024, alto: 682, esRaw: false, exif: null };
      new Function(prep)();
      activarDisciplina(disc);
      const body = document.getElementById("panelBody");
      return { texto: body.textContent, ids: [...body.querySelectorAll("[id]")].map((x) => x.id),
        marcadas: [...body.querySelectorAll("input[type=checkbox]:checked")].map((x) => x.id),
        titulo: document.getElementById("panelTitle").textContent, hijos: body.children.length };
    }, [c.prep, c.disc]);
    for (const id of c.con || []) assert.ok(r.ids.includes(id), `${c.nombre}: falta ${id}`);
    for (const id of c.sin || []) assert.ok(!r.ids.includes(id), `${c.nombre}: sobra ${id}`);
    for (const t of c.textos || []) assert.ok(r.texto.includes(t), `${c.nombre}: falta «${t}» en «${r.texto}»`);
    for (const t of c.sinTextos || []) assert.ok(!r.texto.includes(t), `${c.nombre}: sobra «${t}»`);
    for (const id of c.marcadas || []) assert.ok(r.marcadas.includes(id), `${c.nombre}: ${id} sin marcar`);
    if (c.titulo) assert.equal(r.titulo, c.titulo);
    if (c.vacio) assert.equal(r.hijos, 0);
  }
  // The step list never shows more than 18 steps, newest first, the current one marked.
  const lista = await page.evaluate(() => {
    for (let i = 0; i < 30; i++) { S.ev = i / 100; registrarHistorial("p" + i); }
    activarDisciplina("accesos");
    return [...document.querySelectorAll("#panelBody .paso")].map((x) => x.textContent);
  });
  assert.equal(lista.length, 18);
  assert.match(lista[0], /^\d+\. p29 Actual$/);
  assert.deepEqual(errores, []);
  await page.close();
});

test("virados, monocromía y giros desde los botones", { skip }, async () => {
  const { page } = await e.pagina();
  const exacto = (t) => new RegExp("^" + t.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "$");
  const boton = (texto) => page.locator("#panelBody button", { hasText: exacto(texto) }).first();
  await page.evaluate(() => { S.bnViradoInt = 0.2; activarDisciplina("quillmere"); });
  await boton("Selenio").click();
  assert.deepEqual(await page.evaluate(() => [S.bnActivo, S.bnVirado, S.bnViradoInt, historialUndo[historialIdx].label]),
    [true, "selenio", 0.45, "Virado Selenio"]);
  await page.evaluate(() => { S.bnViradoInt = 0.7; renderPanelDerecho(); });
  await boton("Sepia").click();
  assert.equal(await page.evaluate(() => S.bnViradoInt), 0.7);
  // The atelier's second "Neutro" is the toning one (the first is the filter).
  await page.locator("#panelBody button", { hasText: /^Neutro$/ }).nth(1).click();
  assert.equal(await page.evaluate(() => S.bnViradoInt), 0);
  assert.equal(await page.evaluate(() => document.getElementById("btnQuillBN").classList.contains("active")), true);
  // The colour panel's toning leaves monochrome as it is (here: on, so the panel shows it).
  await page.evaluate(() => { S.bnActivo = true; S.bnViradoInt = 0.1; activarDisciplina("saturacion"); });
  await boton("Platino").click();
  assert.deepEqual(await page.evaluate(() => [S.bnActivo, S.bnViradoInt, historialUndo[historialIdx].label]),
    [true, 0.45, "SATURACIÓN & COLOR OKLCH"]);
  // Quarter turns: two presses of "↺ -90°" from 0 give 2, "↻ +90°" from 3 gives 0; the size line follows.
  await page.evaluate(() => { S = estadoDefecto(); refrescarTrasReemplazoDeS(); activarDisciplina("encuadre"); });
  const linea = () => page.evaluate(() => [...document.querySelectorAll("#panelBody .nota")].map((x) => x.textContent).find((t) => t.startsWith("Tamaño actual")));
  assert.equal(await linea(), "Tamaño actual de la foto (px): 1024 × 682 px");
  await boton("↺ -90°").click();
  assert.equal(await linea(), "Tamaño actual de la foto (px): 682 × 1024 px");
  await boton("↺ -90°").click();
  assert.equal(await page.evaluate(() => S.rot90), 2);
  await page.evaluate(() => { S.rot90 = 3; renderPanelDerecho(); });
  await boton("↻ +90°").click();
  assert.equal(await page.evaluate(() => S.rot90), 0);
  // The empty first entry of the curve presets does nothing.
  await page.evaluate(() => { activarDisciplina("curvas"); window.__presets = []; window.presetCurva = (p) => window.__presets.push(p); });
  await page.selectOption("#selPresetCurva", "s_suave");
  await page.selectOption("#selPresetCurva", "");
  assert.deepEqual(await page.evaluate(() => window.__presets), ["s_suave"]);
  await page.close();
});

