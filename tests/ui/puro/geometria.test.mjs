// The stage geometry: canvas <-> photo fractions over every orientation, extra quarter turn,
// mirror, straightening and crop; the crop bake's canvas-2D steps against the same mapping; the
// accumulated crop record; client positions to drawing-buffer pixels.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const g = require(uiFuente("motor/js/geometria.js"));
const { orientacionDesdeExif } = require(uiFuente("js/puro/orientacion.js"));

const CORTES = [null, { cx: 0.6, cy: 0.42, w: 0.5, h: 0.4, ang: 0 }, { cx: 0.5, cy: 0.5, w: 0.45, h: 0.5, ang: 20 * Math.PI / 180 }];
const PUNTOS = [[0.5, 0.5], [0.1, 0.2], [0.9, 0.15], [0.3, 0.85], [0, 1]];
const cerca = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg}: ${a} frente a ${b}`);

// Every geometry of the table, as {S, corte, nombre}.
function* casos() {
  for (let ori = 1; ori <= 8; ori++) {
    const o = orientacionDesdeExif(ori);
    for (let extra = 0; extra < 4; extra++) {
      for (const flipV of [false, true]) {
        for (const rotFino of [0, 12, -12]) {
          for (const corte of CORTES) {
            yield { S: { rot90: (o.rot90 + extra) & 3, flipH: o.flipH, flipV, rotFino }, corte,
              nombre: `EXIF ${ori} +${extra} flipV ${flipV} rotFino ${rotFino} corte ${corte ? corte.cx : "no"}` };
          }
        }
      }
    }
  }
}

test("lienzo -> foto -> lienzo es la identidad en cada geometría", () => {
  let n = 0;
  for (const c of casos()) {
    const geo = g.geometriaDe(c.S, 48, 32, c.corte);
    for (const [u, v] of PUNTOS) {
      const [x, y] = g.lienzoAFoto(geo, u, v);
      const [u2, v2] = g.fotoALienzo(geo, x, y);
      cerca(u2, u, 1e-9, c.nombre + " u");
      cerca(v2, v, 1e-9, c.nombre + " v");
      n++;
    }
  }
  assert.equal(n, 8 * 4 * 2 * 3 * 3 * PUNTOS.length);
});

test("cuartos de vuelta y espejos llevan las esquinas de la foto a donde el sombreador las pone", () => {
  // Canvas top-left corner: which photo corner shows there.
  const tabla = [[0, false, [0, 0]], [1, false, [0, 1]], [2, false, [1, 1]], [3, false, [1, 0]], [0, true, [1, 0]], [1, true, [0, 0]]];
  for (const [rot90, flipH, esperado] of tabla) {
    const geo = g.geometriaDe({ rot90, flipH }, 48, 32, null);
    assert.deepEqual(g.lienzoAFoto(geo, 0, 0), esperado, `rot90 ${rot90} flipH ${flipH}`);
  }
  // Straightening zooms so that the canvas corners stay inside the photo.
  for (const rotFino of [12, -12, 45]) {
    const geo = g.geometriaDe({ rot90: 1, rotFino }, 48, 32, null);
    for (const [u, v] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
      const [x, y] = g.lienzoAFoto(geo, u, v);
      assert.ok(x >= -1e-9 && x <= 1 + 1e-9 && y >= -1e-9 && y <= 1 + 1e-9, `rotFino ${rotFino} esquina ${u},${v}`);
    }
  }
});

test("los pasos del horneado del recorte equivalen a la geometría compartida", () => {
  const W = 48, H = 32;
  const marcos = [{ x: 0.2, y: 0.25, w: 0.5, h: 0.5, angle: 0 }, { x: 0.25, y: 0.2, w: 0.5, h: 0.5, angle: 20 * Math.PI / 180 }];
  for (const c of casos()) {
    if (c.corte) continue;
    const turnos = c.S.rot90 & 1;
    const geo = g.geometriaDe(c.S, turnos ? H : W, turnos ? W : H, null);
    for (const marco of marcos) {
      const outW = marco.w * W, outH = marco.h * H;
      const pasos = g.pasosHorneadoCorte(geo, marco, W, H, outW, outH);
      const [a, b, cc, d, e, f] = g.matrizDePasos(pasos);
      const caja = pasos[pasos.length - 1];
      assert.equal(caja[0], "dibujar");
      // The frame as a crop record in the stage's aspect is what RAW mode will apply.
      const geoMarco = g.geometriaDe(c.S, turnos ? H : W, turnos ? W : H,
        { cx: marco.x + marco.w / 2, cy: marco.y + marco.h / 2, w: marco.w, h: marco.h, ang: marco.angle });
      for (const [u, v] of PUNTOS) {
        // Output pixel -> source box by the inverse of the matrix -> photo fraction.
        const ox = u * outW - e, oy = v * outH - f, det = a * d - b * cc;
        const sx = (d * ox - cc * oy) / det, sy = (-b * ox + a * oy) / det;
        const foto = [(sx - caja[1]) / caja[3], (sy - caja[2]) / caja[4]];
        const esperado = g.lienzoAFoto(geoMarco, u, v);
        cerca(foto[0], esperado[0], 1e-9, `${c.nombre} marco ${marco.angle} x`);
        cerca(foto[1], esperado[1], 1e-9, `${c.nombre} marco ${marco.angle} y`);
      }
    }
  }
});

test("el recorte acumulado compone centros, tamaños y ángulos", () => {
  const geo = { rot90: 1, rotFino: 3, flipH: true, flipV: false };
  const mitad = { x: 0.25, y: 0.25, w: 0.5, h: 0.5, angle: 0 };
  const p = g.componerCorteRaw(null, mitad, geo, 1000, 600);
  assert.deepEqual(p, { cx: 0.5, cy: 0.5, w: 0.5, h: 0.5, ang: 0, rot90: 1, rotFino: 3, flipH: true, flipV: false });
  const q = g.componerCorteRaw(p, mitad, { rot90: 0, rotFino: 0, flipH: false, flipV: false }, 500, 300);
  assert.deepEqual(q, { cx: 0.5, cy: 0.5, w: 0.25, h: 0.25, ang: 0, rot90: 1, rotFino: 3, flipH: true, flipV: false },
    "dos recortes centrados a la mitad dan un cuarto en el centro, con la geometría del primero");

  // A crop of a crop turned 20°: an off-centre second frame lands on the first crop's turned
  // x axis (in pixels of the full picture), not on the unturned one.
  const a = 20 * Math.PI / 180, Wf = 1200, Hf = 800;
  const girado = g.componerCorteRaw(null, { x: 0.25, y: 0.25, w: 0.5, h: 0.5, angle: a }, geo, Wf, Hf);
  const r = g.componerCorteRaw(girado, { x: 0.5, y: 0.25, w: 0.4, h: 0.5, angle: 0 }, geo, 600, 400);
  const dx = (r.cx - 0.5) * Wf, dy = (r.cy - 0.5) * Hf;
  cerca(Math.atan2(dy, dx), a, 1e-9, "el centro sigue el eje girado");
  cerca(Math.hypot(dx, dy), 0.2 * 600, 1e-9, "a la distancia del desplazamiento en píxeles");
  cerca(r.ang, a, 1e-12, "ángulo");
  // And the shader, through the shared mapping, shows there the picture point the first crop showed.
  const geo1 = g.geometriaDe({}, Wf, Hf, girado), geo2 = g.geometriaDe({}, Wf, Hf, r);
  const enPrimero = g.lienzoAFoto(geo1, 0.7, 0.5), enSegundo = g.lienzoAFoto(geo2, 0.5, 0.5);
  cerca(enSegundo[0], enPrimero[0], 1e-9, "x");
  cerca(enSegundo[1], enPrimero[1], 1e-9, "y");
});

test("posición del cliente a píxel del búfer y a fracción del lienzo", () => {
  const caja = { left: 100, top: 50, width: 200, height: 100 };
  const tabla = [
    [[100, 50], { x: 0, y: 31 }], [[300, 50], { x: 47, y: 31 }], [[299.9, 149.9], { x: 47, y: 0 }],
    [[350, 20], { x: 47, y: 31 }], [[50, 400], { x: 0, y: 0 }], [[200, 100], { x: 24, y: 16 }],
  ];
  for (const [[x, y], esperado] of tabla) assert.deepEqual(g.clienteAPixelBuffer(caja, x, y, 48, 32), esperado, `${x},${y}`);
  assert.equal(g.clienteAPixelBuffer({ left: 0, top: 0, width: 0, height: 100 }, 0, 0, 48, 32), null);
  assert.equal(g.clienteAPixelBuffer(caja, 0, 0, 0, 32), null);
  assert.deepEqual(g.clienteAFraccion(caja, 150, 75), { x: 0.25, y: 0.25 });
  assert.equal(g.clienteAFraccion({ left: 0, top: 0, width: 10, height: 0 }, 1, 1), null);
});
