// Worked cases of single develop steps: the radial sub-mask's extent, the zone view, the
// clipping alerts' order, the before/after curtain, the vignette and its floor, the brush mask's
// invert under its module switch, and the curves step clipping a RAW value of 2.0.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

const aSrgb = (l) => { const c = Math.min(1, Math.max(0, l)); return c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055; };
const aByte = (l) => Math.round(255 * aSrgb(l));
const cerca = (a, b, tol = 1) => Math.abs(a - b) <= tol;

let nav, page;
test.before(async () => { nav = await abrirNavegador(); ({ page } = await abrirArnes(nav)); });
test.after(async () => { await nav.cerrar(); });

const TODO_APAGADO = { exposicion: false, saturacion: false, curvas: false, nitidez: false, aura: false, mascara: false };

// A w x h solid picture of the byte colour, developed with the changes; the rendered bytes.
function revelar(w, h, color, cambios, preparar) {
  return page.evaluate(([w, h, color, cambios, preparar]) => {
    S = estadoDefecto();
    Object.assign(S, cambios);
    flags = { antesDespues: false, blinkies: false, clipBlancos: false, clipNegros: false, espiral: false };
    splitState = { pos: 0.5, target: 0.5, orient: "v", invert: false, etiquetas: true, hover: false, dragging: false, animId: 0 };
    maskCtx.clearRect(0, 0, 512, 341); maskTieneTrazos = false; subirMascaraAGPU();
    if (preparar) (0, eval)(preparar);
    const px = [];
    for (let i = 0; i < w * h; i++) px.push(...color, 255);
    arnes.subirBytes(w, h, px);
    actualizarLutCurvas();
    return arnes.render().px;
  }, [w, h, color, cambios, preparar || null]);
}

test("submáscara radial: plena hasta 0.55 radios, se apaga hacia 1.1125 y nada más allá", async () => {
  const capa = { tipo: "color", visible: true, opacidad: 0.7, blend: 0, color: "#ffffff",
    mascaras: [{ tipo: "radial", op: 0, invert: false, feather: 0.45, rot: 0, rcx: 0.5, rcy: 0.5, rrx: 0.3, rry: 0.3 }] };
  const W = 400;
  const px = await revelar(W, 1, [0, 0, 0], { modActivos: TODO_APAGADO, capas: [capa] });
  const en = (d) => px[Math.floor((0.5 + d * 0.3) * W) * 4];
  const pleno = aByte(0.7);
  for (const d of [0, 0.3, 0.54]) assert.ok(cerca(en(d), pleno), `d ${d}: ${en(d)}`);
  assert.ok(en(0.8) > 0 && en(0.8) < pleno, `d 0.8 a medias: ${en(0.8)}`);
  for (const d of [1.12, 1.4]) assert.equal(en(d), 0, `d ${d}`);
  // The same sub-mask subtracted on its own gives the inverse shape.
  const inv = await revelar(W, 1, [0, 0, 0], { modActivos: TODO_APAGADO, capas: [{ ...capa, mascaras: [{ ...capa.mascaras[0], op: 1 }] }] });
  assert.equal(inv[Math.floor(0.5 * W) * 4], 0);
  assert.ok(cerca(inv[(W - 1) * 4], pleno));
});

test("vista de zonas, alertas de recorte y su orden", async () => {
  // Encoded luma 0.55 (byte 140) is zone 5: 0.28 of its value plus 0.72 x 5/9.
  const z = await revelar(2, 1, [140, 140, 140], { modActivos: TODO_APAGADO, zonas: 1 });
  assert.ok(cerca(z[0], Math.round(255 * (0.28 * (140 / 255) + 0.72 * (5 / 9)))), `zona: ${z[0]}`);
  const alertas = "flags.clipBlancos = true; flags.clipNegros = true;";
  const casos = [[[0, 0, 0], [31, 133, 255]], [[255, 255, 255], [255, 41, 31]], [[255, 0, 0], [255, 41, 31]], [[128, 128, 128], [128, 128, 128]]];
  for (const [color, esperado] of casos) {
    const a = await revelar(2, 1, color, { modActivos: TODO_APAGADO }, alertas);
    assert.deepEqual(a.slice(0, 3).map((v, i) => cerca(v, esperado[i])), [true, true, true], `${color} → ${a.slice(0, 3)}`);
  }
});

test("cortina antes/después: mitad izquierda sin revelar, derecha revelada", async () => {
  const px = await revelar(8, 2, [100, 100, 100], { ev: 1 }, "flags.antesDespues = true;");
  assert.ok(cerca(px[0], 100, 1), `izquierda ${px[0]}`);
  assert.ok(px[7 * 4] > 120, `derecha ${px[7 * 4]}`);
  const inv = await revelar(8, 2, [100, 100, 100], { ev: 1 }, "flags.antesDespues = true; splitState.invert = true;");
  assert.ok(inv[0] > 120 && cerca(inv[7 * 4], 100, 1));
});

test("viñeta: 1 − 0.82 en la esquina y nunca menos del 4 %; la máscara invertida sólo actúa con su módulo", async () => {
  const lin = ((200 / 255 + 0.055) / 1.055) ** 2.4;
  for (const [cant, factor] of [[1, 0.18], [2, 0.04]]) {
    const v = await revelar(64, 64, [200, 200, 200], { vineteo: cant, vigMid: 0, vigFeather: 0.05, vigLuces: 0, modActivos: { ...TODO_APAGADO, nitidez: true } });
    assert.ok(cerca(v[0], aByte(factor * lin)), `viñeta ${cant}: esquina ${v[0]} frente a ${aByte(factor * lin)}`);
    assert.ok(cerca(v[(32 * 64 + 32) * 4], 200), "el centro queda igual");
  }
  const conModulo = await revelar(4, 4, [100, 100, 100], { maskInvertir: true, maskEv: 1, modActivos: { ...TODO_APAGADO, mascara: true } });
  const sinModulo = await revelar(4, 4, [100, 100, 100], { maskInvertir: true, maskEv: 1, modActivos: TODO_APAGADO });
  assert.ok(conModulo[0] > 120, "máscara sin pintar e invertida: ajuste en toda la imagen");
  assert.ok(cerca(sinModulo[0], 100), "con el módulo apagado la máscara no actúa");
});

test("curvas identidad: un valor RAW de 2.0 sale como 1.0 del paso de curvas", async () => {
  const r = await page.evaluate(() => {
    const correr = (curvas) => {
      S = estadoDefecto();
      S.modActivos = { exposicion: false, saturacion: false, curvas, nitidez: false, aura: false, mascara: false };
      // A light layer at −1 EV after the curves halves what they leave.
      S.capas = [{ tipo: "exposicion", visible: true, opacidad: 1, blend: 0, ev: -1, contraste: 0, mascaras: [] }];
      arnes.subirFloat(2, 2, [2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2, 1]);
      actualizarLutCurvas();
      return arnes.render().px[0];
    };
    return { con: correr(true), sin: correr(false) };
  });
  assert.ok(cerca(r.con, aByte(0.5)), `con curvas ${r.con}`);
  assert.equal(r.sin, 255, "sin curvas el 2.0 sigue y la capa deja 1.0");
});
