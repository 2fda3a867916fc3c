// The JavaScript geometry against the develop shader: a 48 x 32 photo of 8 x 8 blocks, each its own
// colour, rendered under every EXIF orientation x further quarter turn x vertical mirror x
// straightening x RAW crop; at every canvas pixel the block the render shows is the block the
// JS mapping names (pixels within a pixel of a block edge are skipped: the texture filters).
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

let nav, page, errores;
test.before(async () => {
  nav = await abrirNavegador();
  ({ page, errores } = await abrirArnes(nav));
});
test.after(async () => { await nav.cerrar(); });

const CORTES = [null, { cx: 0.6, cy: 0.42, w: 0.5, h: 0.5, ang: 0 }, { cx: 0.5, cy: 0.5, w: 0.45, h: 0.5, ang: 20 * Math.PI / 180 }];

async function tabla(modo) {
  return page.evaluate(({ modo, CORTES }) => {
    const W = 48, H = 32, B = 8, NX = W / B, NY = H / B;
    const bloque = (x, y) => Math.floor(y / B) * NX + Math.floor(x / B);
    // Block colours far apart: red by column, green by row, blue by parity.
    const color = (k) => [((k % NX) + 1) / (NX + 1), (Math.floor(k / NX) + 1) / (NY + 1), (k % 2) ? 0.85 : 0.1];
    if (modo === "raw") {
      const f = new Float32Array(W * H * 4);
      for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) { f.set([...color(bloque(x, y)).map((c) => c * c), 1], (y * W + x) * 4); }
      arnes.subirFloat(W, H, Array.from(f));
    } else {
      const b = [];
      for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) b.push(...color(bloque(x, y)).map((c) => Math.round(c * 255)), 255);
      arnes.subirBytes(W, H, b);
    }
    const pintar = (Sx, corte) => {
      S = estadoDefecto();
      Object.assign(S, Sx);
      S.corteRaw = corte;
      const t = tamanoLienzoRevelado(W, H, S.rot90, modo === "raw" ? corte : null);
      fijarTamanoLienzos(t.w, t.h);
      return arnes.render();
    };
    // Palette: each block's colour as rendered under the identity geometry.
    const id = pintar({ rot90: 0, flipH: false, flipV: false, rotFino: 0 }, null);
    const paleta = [];
    for (let k = 0; k < NX * NY; k++) {
      const x = (k % NX) * B + B / 2, y = Math.floor(k / NX) * B + B / 2, i = (y * id.w + x) * 4;
      paleta.push([id.px[i], id.px[i + 1], id.px[i + 2]]);
    }
    let separacion = Infinity;
    for (let a = 0; a < paleta.length; a++) for (let c = a + 1; c < paleta.length; c++) {
      separacion = Math.min(separacion, Math.hypot(...paleta[a].map((v, j) => v - paleta[c][j])));
    }
    const masCercano = (p) => {
      let mejor = -1, d = Infinity;
      paleta.forEach((q, k) => { const e = Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]); if (e < d) { d = e; mejor = k; } });
      return mejor;
    };
    const fallos = [];
    let comprobados = 0, casos = 0;
    for (let ori = 1; ori <= 8; ori++) {
      const o = orientacionDesdeExif(ori);
      for (let extra = 0; extra < 4; extra++) for (const flipV of [false, true]) for (const rotFino of [0, 12, -12]) {
        for (const corte of modo === "raw" ? CORTES : [null]) {
          const Sx = { rot90: (o.rot90 + extra) & 3, flipH: o.flipH, flipV, rotFino };
          const r = pintar(Sx, corte);
          const geo = geometriaDe(Sx, W, H, corte);
          casos++;
          for (let py = 0; py < r.h; py++) for (let px = 0; px < r.w; px++) {
            const [fx, fy] = lienzoAFoto(geo, (px + 0.5) / r.w, (py + 0.5) / r.h);
            const x = fx * W, y = fy * H;
            if (x < 1 || y < 1 || x > W - 1 || y > H - 1) continue;
            const bx = x % B, by = y % B;
            if (bx < 1 || bx > B - 1 || by < 1 || by > B - 1) continue;
            comprobados++;
            const i = (py * r.w + px) * 4;
            const visto = masCercano([r.px[i], r.px[i + 1], r.px[i + 2]]), nombrado = bloque(Math.floor(x), Math.floor(y));
            if (visto !== nombrado && fallos.length < 8) fallos.push({ ori, extra, flipV, rotFino, corte: !!corte && corte.ang, px, py, visto, nombrado });
          }
        }
      }
    }
    return { separacion, fallos, comprobados, casos };
  }, { modo, CORTES });
}

test("vista previa de 8 bits: cada píxel muestra el bloque que nombra la geometría", async () => {
  const r = await tabla("8bit");
  assert.ok(r.separacion > 20, `los bloques se distinguen (${r.separacion})`);
  assert.equal(r.casos, 8 * 4 * 2 * 3);
  assert.ok(r.comprobados > r.casos * 400, `píxeles comprobados: ${r.comprobados}`);
  assert.deepEqual(r.fallos, []);
});

test("modo RAW con recortes (también girado): cada píxel muestra el bloque que nombra la geometría", async () => {
  const r = await tabla("raw");
  assert.ok(r.separacion > 20, `los bloques se distinguen (${r.separacion})`);
  assert.equal(r.casos, 8 * 4 * 2 * 3 * 3);
  assert.deepEqual(r.fallos, []);
  assert.deepEqual(errores, []);
});
