// The develop shader against an independent CPU reference written here from the published sRGB
// and OKLab definitions and the develop arithmetic (curves module off: its lookup clips at 1 and
// samples half a texel off), geometry as exact pixel permutations, and the RAW path on float
// frames (headroom above 1 and the gamut mapping's worked values).
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

const aLin = (b) => { const c = b / 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
const aSrgb = (l) => { const c = Math.min(1, Math.max(0, l)); return c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055; };
const aByte = (l) => Math.round(255 * aSrgb(l));
const luma = ([r, g, b]) => 0.2126 * r + 0.7152 * g + 0.0722 * b;
// OKLab lightness of linear sRGB (Ottosson's published matrices).
function oklabL([r, g, b]) {
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
}
function contrasteRef(rgb, c) {
  const y = luma(rgb), lp = Math.max(y, 0) ** (1 / 2.4);
  if (!(y > 1e-5 && Math.abs(c) > 1e-4 && lp < 1)) return rgb;
  const nuevo = Math.min(1, Math.max(0, lp - 0.135 * c * Math.sin(6.2831853 * lp)));
  return rgb.map((v) => (v * nuevo ** 2.4) / y);
}
// Over-range colours move toward their softly compressed luma along a straight line.
function gamaRef(rgb) {
  const mx = Math.max(...rgb);
  if (mx <= 1) return rgb;
  const y = luma(rgb), ys = Math.min(y / (1 + 0.45 * Math.max(y - 0.85, 0)), 0.999);
  const razon = Math.min(1, Math.max(0, (1 - ys) / Math.max(mx - y, 1e-4)));
  return rgb.map((v) => Math.max(ys + (v - ys) * razon, 0));
}
function maxDif(a, b) { let m = 0; for (let i = 0; i < a.length; i++) if (i % 4 !== 3) m = Math.max(m, Math.abs(a[i] - b[i])); return m; }

let nav, page;
test.before(async () => { nav = await abrirNavegador(); ({ page } = await abrirArnes(nav)); });
test.after(async () => { await nav.cerrar(); });

// Renders a 1-row picture of the given bytes with the state changes, curves module off.
async function renderFila(bytes, cambios) {
  return page.evaluate(([bytes, cambios]) => {
    S = estadoDefecto();
    S.modActivos.curvas = false;
    for (const [k, v] of Object.entries(cambios)) { if (k.startsWith("mod.")) S.modActivos[k.slice(4)] = v; else S[k] = v; }
    arnes.subirBytes(bytes.length / 4, 1, bytes);
    return arnes.render().px;
  }, [bytes, cambios]);
}

const RAMPA = [];
for (let v = 0; v < 256; v += 5) RAMPA.push(v, v, v, 255);

test("exposición, balance de blancos y contraste sobre una rampa de grises", async () => {
  const casos = [
    [{ ev: 1.3 }, (l) => l.map((v) => v * 2 ** 1.3)],
    [{ ev: -2 }, (l) => l.map((v) => v * 2 ** -2)],
    [{ temp: 0.8 }, ([r, g, b]) => [r * (1 + 0.22 * 0.8), g, b * (1 - 0.22 * 0.8)]],
    [{ matiz: -0.9 }, ([r, g, b]) => [r, g * (1 + 0.16 * 0.9), b]],
    [{ contraste: 0.8 }, (l) => contrasteRef(l, 0.8)],
    [{ contraste: -0.6 }, (l) => contrasteRef(l, -0.6)],
  ];
  for (const [cambios, ref] of casos) {
    const px = await renderFila(RAMPA, cambios);
    const esperado = [];
    for (let i = 0; i < RAMPA.length; i += 4) {
      const lin = ref([aLin(RAMPA[i]), aLin(RAMPA[i + 1]), aLin(RAMPA[i + 2])]);
      esperado.push(...gamaRef(lin).map(aByte), 255);
    }
    assert.ok(maxDif(px, esperado) <= 1, `${JSON.stringify(cambios)}: diferencia ${maxDif(px, esperado)}`);
  }
});

test("saturación OKLCH 0 da el gris de la luminosidad OKLab; los grises siguen grises", async () => {
  const colores = [255, 0, 0, 255, 0, 200, 40, 255, 30, 60, 220, 255, 250, 180, 90, 255, 128, 20, 160, 255];
  const px = await renderFila(colores, { satOklch: 0 });
  const esperado = [];
  for (let i = 0; i < colores.length; i += 4) {
    const L = oklabL([aLin(colores[i]), aLin(colores[i + 1]), aLin(colores[i + 2])]);
    const g = aByte(L ** 3);
    esperado.push(g, g, g, 255);
  }
  assert.ok(maxDif(px, esperado) <= 1, `diferencia ${maxDif(px, esperado)}`);
  const grises = await renderFila(RAMPA, { satOklch: 2.2, vibrance: 1, hsl: [1, 1, 1, 1, 1, 1, 1, 1] });
  for (let i = 0; i < grises.length; i += 4) {
    assert.ok(grises[i] === grises[i + 1] && grises[i + 1] === grises[i + 2], `gris ${RAMPA[i]} → ${grises.slice(i, i + 3)}`);
    assert.ok(Math.abs(grises[i] - RAMPA[i]) <= 1);
  }
});

test("geometría: cuartos de giro × espejo y volteo vertical como permutaciones exactas", async () => {
  const r = await page.evaluate(() => {
    const px = [];
    for (let i = 0; i < 8; i++) px.push(30 * i + 10, 255 - 25 * i, (i * 97) % 256, 255);
    const casos = [];
    for (let rot = 0; rot < 4; rot++) for (const flipH of [false, true]) casos.push({ rot, flipH, flipV: false });
    casos.push({ rot: 0, flipH: false, flipV: true });
    casos.push({ rot: 1, flipH: false, flipV: true });
    const out = [];
    for (const c of casos) {
      S = estadoDefecto();
      S.modActivos = { exposicion: false, saturacion: false, curvas: false, nitidez: false, aura: false, mascara: false };
      S.rot90 = c.rot; S.flipH = c.flipH; S.flipV = c.flipV;
      arnes.subirBytes(4, 2, px);
      out.push({ ...c, ...arnes.render(), lienzo: [glCanvas.width, glCanvas.height] });
    }
    return { fuente: px, out };
  });
  for (const c of r.out) {
    const W = c.rot & 1 ? 2 : 4, H = c.rot & 1 ? 4 : 2;
    assert.deepEqual([c.w, c.h, ...c.lienzo], [W, H, W, H], `tamaño rot ${c.rot}`);
    const esperado = [];
    for (let cy = 0; cy < H; cy++) for (let cx = 0; cx < W; cx++) {
      let u = (cx + 0.5) / W, v = (cy + 0.5) / H;
      if (c.flipH) u = 1 - u;
      if (c.flipV) v = 1 - v;
      [u, v] = [[u, v], [v, 1 - u], [1 - u, 1 - v], [1 - v, u]][c.rot];
      const i = (Math.floor(v * 2) * 4 + Math.floor(u * 4)) * 4;
      esperado.push(...r.fuente.slice(i, i + 4));
    }
    assert.deepEqual(c.px, esperado, `rot ${c.rot} flipH ${c.flipH} flipV ${c.flipV}`);
  }
});

// Steps 1-4 on a uniform grey g (every neighbour equals the pixel) with highlights `luces`.
function lucesRef(g, luces, techo) {
  const ss = (a, b, x) => { const t = Math.min(1, Math.max(0, (x - a) / (b - a))); return t * t * (3 - 2 * t); };
  let v = g;
  if (v > 0.85 && luces < -0.001) {
    const rec = -luces, roll = ss(0.85, techo, v);
    const comp = v / (1 + Math.max(v - 0.85, 0) * rec * 1.55);
    const gris = Math.min(v / (1 + 0.4 * v), 1);
    v = v + (comp + (gris - comp) * 0.45 * roll - v) * rec;
  }
  const lp = v ** (1 / 2.4);
  let wLuc = ss(0.44, 0.62, lp) * (1 - ss(0.80, 0.98, lp));
  if (luces < 0) wLuc = Math.max(wLuc, 0.85 * ss(0.60, 0.95, lp));
  const wSom = ss(0.02, 0.18, lp) * (1 - ss(0.32, 0.56, lp));
  return v * 2 ** (1.45 * 0 * wSom) * 2 ** (1.25 * luces * wLuc);
}

test("RAW: el margen sobre 1 sobrevive, las luces usan el techo 4.5 y el mapeo de gama", async () => {
  const r = await page.evaluate(() => {
    const frame = (w, h, rgb) => { const f = []; for (let i = 0; i < w * h; i++) f.push(...rgb, 1); return f; };
    const correr = (rgb, cambios, modOff) => {
      S = estadoDefecto();
      S.modActivos.curvas = false;
      if (modOff) S.modActivos = { exposicion: false, saturacion: false, curvas: false, nitidez: false, aura: false, mascara: false };
      Object.assign(S, cambios);
      arnes.subirFloat(4, 4, frame(4, 4, rgb));
      return arnes.render().px.slice(20, 23);
    };
    return {
      seis: correr([6, 6, 6], { ev: -3 }),
      seisSinMargen: correr([1, 1, 1], { ev: -3 }),
      luces2: correr([2, 2, 2], { luces: -1 }),
      luces6: correr([6, 6, 6], { luces: -0.5 }),
      gama: correr([2, 0.5, 0.5], {}, true),
      gris15: correr([1.5, 1.5, 1.5], {}, true),
      raw: raw14Activo,
    };
  });
  assert.ok(r.raw);
  assert.ok(Math.abs(r.seis[0] - aByte(0.75)) <= 1, `6.0 a −3 EV da 0.75: ${r.seis}`);
  assert.ok(Math.abs(r.seisSinMargen[0] - aByte(0.125)) <= 1);
  for (const [px, g, l] of [[r.luces2, 2, -1], [r.luces6, 6, -0.5]]) {
    const esperado = aByte(lucesRef(g, l, 4.5));
    assert.ok(Math.abs(px[0] - esperado) <= 1, `gris ${g} con luces ${l}: ${px[0]} frente a ${esperado}`);
    assert.ok(Math.abs(px[0] - aByte(lucesRef(g, l, 1.40))) > 1 || g === 6, "el techo de 8 bits daría otro valor");
  }
  // Worked values: (2.0, 0.5, 0.5) has luma 0.8189 and maps to (1.0, 0.770, 0.770).
  assert.deepEqual(r.gama.map((v, i) => Math.abs(v - [255, aByte(0.770), aByte(0.770)][i]) <= 1), [true, true, true], `(2, 0.5, 0.5) → ${r.gama}`);
  assert.deepEqual(r.gris15, [255, 255, 255]);
});
