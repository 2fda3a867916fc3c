// The layers and masks panel in the page: cards dragged to reorder, the older single mask as
// the renderer receives it, the radial outline on the mask's real edge, the rotation handle,
// and the brush sub-mask keeping pointer input on the photo across a discipline change.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { fotoCargada } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

async function fotoGris(page, ancho = 600, alto = 400) {
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/q/gris.png", ancho, alto, color: [128, 128, 128] }));
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/q/gris.png" && glCanvas.width === 600);
}

// Opening the panel re-fits the artboard a moment later and redraws the handles, replacing their
// elements. Fit and draw now (both are idempotent, so the pending redraw lands on the same spots)
// and read the handles' boxes in one go once they are drawn.
async function cajasTiradores(page, nombres) {
  await page.evaluate(() => { sincronizarOverlay(); renderTiradoresMascara(); });
  const h = await page.waitForFunction((ns) => {
    const r = {};
    for (const n of ns) {
      const el = document.querySelector(`#maskHandlesSvg [data-tirador="${n}"]`);
      if (!el) return null;
      const b = el.getBoundingClientRect();
      r[n] = { x: b.x, y: b.y, width: b.width, height: b.height };
    }
    return r;
  }, nombres);
  return h.jsonValue();
}

test("tres capas: límites, nombres, arrastre real de la de abajo sobre la de arriba y borrar la seleccionada", { skip }, async () => {
  const { page, errores } = await e.pagina();
  await page.evaluate(() => togglePanelIzquierdo(true));
  assert.match(await page.locator("#leftPanelBody").textContent(), /^Sin capas extra\./);
  for (const b of ["+ Capa Color", "+ Capa Luz", "+ Capa Color"]) await page.locator(".left-panel-foot button", { hasText: b }).click();
  const nombres = () => page.evaluate(() => S.capas.map((c) => c.nombre));
  assert.deepEqual(await nombres(), ["Capa Color 1", "Capa Luz/Contraste 2", "Capa Color 3"]);
  const tarjetas = page.locator("#leftPanelBody .capa-card[draggable=true]");
  assert.equal(await tarjetas.count(), 3);
  // Cards are top layer first: the last card is the bottom layer.
  await tarjetas.nth(2).dragTo(tarjetas.nth(0));
  assert.deepEqual(await nombres(), ["Capa Luz/Contraste 2", "Capa Color 3", "Capa Color 1"]);
  assert.equal(await page.evaluate(() => historialUndo[historialIdx].label), "Reordenar Capas");
  assert.equal(await page.evaluate(() => document.querySelectorAll("#leftPanelBody .arrastrando, #leftPanelBody .destino").length), 0);
  // Selected = the last one added; deleting it selects the new top layer.
  await page.evaluate(() => capaEliminar(S.capaSelId));
  assert.deepEqual(await page.evaluate(() => [S.capas.length, S.capaSelId === S.capas[S.capas.length - 1].id]), [2, true]);
  await page.evaluate(() => { while (S.capas.length < 8) capaAgregar("color"); capaAgregar("color"); });
  assert.equal(await page.locator("#toast").textContent(), "Máximo 8 capas simultáneas en tiempo real");
  assert.equal(await page.evaluate(() => S.capas.length), 8);
  assert.deepEqual(errores, []);
  await page.close();
});

test("la máscara única de un estado viejo llega igual al motor antes y después de convertirla, y vacía no vuelve", { skip }, async () => {
  const { page } = await e.pagina();
  const capturado = () => page.evaluate(() => {
    let v = null;
    const orig = gl.uniform4fv.bind(gl);
    gl.uniform4fv = (loc, datos) => { if (loc === ubicacionesUniformes.uCapasC) v = Array.from(datos).slice(0, 4); return orig(loc, datos); };
    renderGPU();
    gl.uniform4fv = orig;
    return v;
  });
  await page.evaluate(() => {
    S.capas = [{ id: "viejo", nombre: "Vieja", tipo: "color", visible: true, opacidad: 1, blend: 0, color: "#ff0000",
      mascara: "radial", maskInvert: true, rcx: 0.3, rcy: 0.4, rrx: 0.2, rry: 0.2 }];
    S.capaSelId = "viejo";
  });
  const antes = await capturado();
  assert.deepEqual(antes, [0, 1, 0, 0]);
  await page.evaluate(() => togglePanelIzquierdo(true));
  assert.deepEqual(await page.evaluate(() => [S.capas[0].mascaras.length, S.capas[0].mascaras[0].invert, S.capas[0].maskInvert, S.capas[0].mascara]),
    [1, true, false, "global"]);
  assert.deepEqual(await capturado(), antes);
  await page.locator("#leftPanelBody button", { hasText: "Limpiar máscaras" }).click();
  assert.deepEqual(await capturado(), [0, 0, 0, 0]);
  assert.match(await page.locator("#leftPanelBody").textContent(), /Aplica a toda la foto/);
  await page.close();
});

test("el contorno dibujado es el borde de la máscara: 4 px dentro coloreado, 4 px fuera gris", { skip }, async () => {
  const { page } = await e.pagina();
  await fotoGris(page);
  await page.evaluate(() => {
    S.capas = [{ id: "c_1_1", nombre: "Roja", tipo: "color", visible: true, opacidad: 1, blend: 0, color: "#ff0000", ev: 0, contraste: 0,
      maskInvert: false, subMaskSel: 0, mascaras: [{ id: "sm_1_1", tipo: "radial", op: 0, invert: false, feather: 0.02, rot: 30,
        rcx: 0.5, rcy: 0.5, rrx: 0.3, rry: 0.3 }] }];
    S.capaSelId = "c_1_1";
    togglePanelIzquierdo(true);
    renderGPU();
  });
  await page.waitForFunction(() => document.querySelector("#contornoMascara"));
  const r = await page.evaluate(() => {
    const path = document.getElementById("contornoMascara");
    const largo = path.getTotalLength();
    const ox = glCanvas.offsetLeft, oy = glCanvas.offsetTop, ow = glCanvas.offsetWidth, oh = glCanvas.offsetHeight;
    const c = { x: ox + ow / 2, y: oy + oh / 2 };
    const leer = (p) => {
      const x = Math.floor((p.x - ox) / ow * glCanvas.width), y = Math.floor((p.y - oy) / oh * glCanvas.height);
      const px = new Uint8Array(4);
      gl.readPixels(x, glCanvas.height - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
      return [px[0], px[1], px[2]];
    };
    const out = [];
    for (let k = 0; k < 24; k++) {
      const p = path.getPointAtLength(largo * k / 24);
      const dx = p.x - c.x, dy = p.y - c.y, d = Math.hypot(dx, dy);
      out.push({ dentro: leer({ x: p.x - 4 * dx / d, y: p.y - 4 * dy / d }), fuera: leer({ x: p.x + 4 * dx / d, y: p.y + 4 * dy / d }) });
    }
    return out;
  });
  for (const [k, m] of r.entries()) {
    assert.ok(m.dentro[0] - m.dentro[1] > 60, `punto ${k}: dentro ${m.dentro}`);
    assert.ok(Math.abs(m.fuera[0] - m.fuera[1]) < 6 && Math.abs(m.fuera[0] - 128) < 12, `punto ${k}: fuera ${m.fuera}`);
  }
  await page.close();
});

test("el tirador de giro arrastrado a la derecha del centro deja 90° y un paso «Ajustar Máscara»", { skip }, async () => {
  const { page } = await e.pagina();
  await fotoGris(page);
  await page.evaluate(() => {
    togglePanelIzquierdo(true);
    const capa = capaAgregar("color");
    capaAnadirSubMascara(capa.id, "radial");
  });
  const { rrot: giro, rcenter: centro } = await cajasTiradores(page, ["rrot", "rcenter"]);
  await page.mouse.move(giro.x + giro.width / 2, giro.y + giro.height / 2);
  await page.mouse.down();
  await page.mouse.move(centro.x + 200, centro.y + centro.height / 2, { steps: 4 });
  await page.mouse.up();
  const r = await page.evaluate(() => ({ rot: S.capas[0].mascaras[0].rot, sl: document.getElementById("sl_subMaskRot").value,
    label: historialUndo[historialIdx].label }));
  assert.deepEqual(r, { rot: 90, sl: "90", label: "Ajustar Máscara" });
  // From the left of the centre (the layers panel covers the right side) straight above it: 0.
  await page.evaluate(() => { S.capas[0].mascaras[0].rot = -90; });
  const { rrot: g2 } = await cajasTiradores(page, ["rrot"]);
  await page.mouse.move(g2.x + g2.width / 2, g2.y + g2.height / 2);
  await page.mouse.down();
  await page.mouse.move(centro.x + centro.width / 2, centro.y - 150, { steps: 4 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => S.capas[0].mascaras[0].rot), 0);
  await page.close();
});

test("una submáscara de pincel seleccionada conserva la entrada del puntero al cambiar de disciplina; Ctrl+I invierte", { skip }, async () => {
  const { page } = await e.pagina();
  const eventos = () => page.evaluate(() => getComputedStyle(overlayCanvas).pointerEvents);
  assert.equal(await eventos(), "none");
  await page.evaluate(() => {
    togglePanelIzquierdo(true);
    const capa = capaAgregar("exposicion");
    capaAnadirSubMascara(capa.id, "pincel", 1);
  });
  assert.equal(await page.locator("#toast").textContent(), "Borrador (−) activo sobre Capa Luz/Contraste 1 · Pintá directo en la foto");
  assert.equal(await eventos(), "auto");
  await page.evaluate(() => activarDisciplina("curvas"));
  assert.equal(await eventos(), "auto");
  await page.evaluate(() => { invertirMascaraActiva(); });
  assert.equal(await page.evaluate(() => S.capas[0].mascaras[0].invert), true);
  await page.evaluate(() => { togglePanelIzquierdo(); invertirMascaraActiva(); });
  assert.deepEqual(await page.evaluate(() => [S.maskInvertir, historialUndo[historialIdx].label]), [true, "Invertir Máscara (Ctrl+I)"]);
  assert.equal(await eventos(), "none");
  await page.close();
});
