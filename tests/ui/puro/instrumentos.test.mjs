// Arithmetic of the canvas tools and colour instruments in Node: zoom, view switches, curtain,
// crop frame (presets, fit, minimum side, ratio lock, handles), mini histogram zones, curve
// points, pickers, histogram grids, gamut envelopes, vectorscope figures and the monochrome
// pickers and block markup.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import vm from "node:vm";
import { uiFuente } from "../kit/rutas.mjs";

const ctx = vm.createContext({ console, Math });
for (const f of ["js/puro/colores.js", "js/puro/texto.js", "js/puro/validar.js", "motor/js/uniformes.js", "motor/js/curvas_lut.js",
  "js/puro/histogramas.js", "js/puro/vectorscopio.js", "js/puro/vista.js", "js/puro/recorte.js",
  "js/puro/curvas_y_selectores.js", "js/puro/monocromo.js"]) {
  vm.runInContext(fs.readFileSync(uiFuente(f), "utf8").replace(/^const /gm, "var ").replace(/^let /gm, "var "), ctx, { filename: f });
}
const $ = (expr) => vm.runInContext(expr, ctx);
const js = (expr) => JSON.parse(JSON.stringify($(expr)));
const cerca = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg}: ${a} frente a ${b}`);

test("zoom: rueda, clics de lupa y el punto bajo el puntero", () => {
  const z = (zoom, f, c) => js(`calcularZoom(${zoom}, 30, -20, ${f}, ${c ? JSON.stringify(c) : "null"})`);
  assert.deepEqual(z(1.2, "1 / FACTOR_RUEDA"), { zoom: 1, panX: 0, panY: 0 }, "de 1.2 la rueda abajo llega a 1 y centra");
  assert.equal(z(1, "1 / FACTOR_RUEDA").zoom, 1, "y no baja de 1");
  const clics = [];
  let v = 1;
  for (let i = 0; i < 5; i++) { v = z(v, "FACTOR_LUPA").zoom; clics.push(v); }
  assert.deepEqual(clics, [1.45, 2.1, 3.04, 4.41, 6]);
  assert.deepEqual(z(2, "FACTOR_RUEDA", { x: 0, y: 0 }), { zoom: 2.4, panX: 36, panY: -24 }, "sin puntero dado, el pan escala con el centro del escenario");
  const p = z(2, "FACTOR_RUEDA", { x: 100, y: 50 });
  // The picture point under the pointer: (c - pan) / zoom stays the same.
  cerca((100 - p.panX) / p.zoom, (100 - 30) / 2, 1e-9, "x bajo el puntero");
  cerca((50 - p.panY) / p.zoom, (50 + 20) / 2, 1e-9, "y bajo el puntero");
});

test("interruptores de vista", () => {
  const f = (flags, k) => js(`flagsTrasCambio(${JSON.stringify(flags)}, "${k}")`);
  const base = { antesDespues: false, blinkies: false, clipBlancos: false, clipNegros: false, espiral: false };
  assert.deepEqual(f({ ...base, clipBlancos: true, blinkies: true }, "blinkies"), base, "J con una alerta encendida apaga las dos");
  assert.deepEqual(f(base, "blinkies"), { ...base, blinkies: true, clipBlancos: true, clipNegros: true });
  assert.deepEqual(f(base, "clipNegros"), { ...base, clipNegros: true, blinkies: true });
  assert.deepEqual(f({ ...base, clipNegros: true, blinkies: true }, "clipNegros"), base);
  assert.deepEqual(f(base, "espiral"), { ...base, espiral: true });
});

test("cortina: línea a 10 px, asa a 22 px, fuera del lienzo nada", () => {
  const en = (orient, mx, my) => $(`puntoEnCortina({ pos: 0.5, orient: "${orient}" }, ${mx}, ${my}, 400, 200)`);
  assert.equal(en("v", 0.5 + 8 / 400, 0.1), true, "8 px al lado de la línea vertical");
  assert.equal(en("v", 0.5 + 12 / 400, 0.1), false);
  assert.equal(en("v", 0.5 + 15 / 400, 0.5 + 15 / 200), true, "dentro del asa");
  assert.equal(en("h", 0.1, 0.5 + 9 / 200), true);
  assert.equal(en("v", 0.5, 1.05), false);
  assert.equal($(`puntoEnCortina({ pos: 0.5 }, 0.5, 0.5, 0, 200)`), false);
  assert.deepEqual([0, 0.5, 1].map((p) => $(`limitarCortina(${p})`)), [0.02, 0.5, 0.98]);
});

test("marco de recorte: proporciones, ajuste girado, lado mínimo, bloqueo 1:1 y asas", () => {
  const W = 1500, H = 1000;
  const m169 = js(`marcoDePreset(16 / 9, ${W}, ${H})`);
  cerca(m169.w, 0.92, 1e-12, "16:9 ancho"); cerca(m169.h, 0.92 * 1.5 / (16 / 9), 1e-12, "16:9 alto"); cerca(m169.y, (1 - m169.h) / 2, 1e-12, "centrado");
  const story = js(`marcoDePreset(9 / 16, ${W}, ${H})`);
  cerca(story.h, 0.92, 1e-12, "story alto"); cerca(story.w, 0.92 * 0.5625 / 1.5, 1e-12, "story ancho");
  assert.deepEqual(js(`marcoDePreset(0, ${W}, ${H})`), { x: 0.06, y: 0.06, w: 0.88, h: 0.88 });

  // Turned 30°, a frame of the whole picture shrinks until its corners are inside.
  const a = Math.PI / 6;
  const g = js(`ajustarMarco({ x: 0, y: 0, w: 1, h: 1, angle: ${a} }, ${W}, ${H})`);
  const cx = (g.x + g.w / 2) * W, cy = (g.y + g.h / 2) * H;
  for (const [sx, sy] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) {
    const x = sx * g.w * W / 2, y = sy * g.h * H / 2;
    const px = cx + x * Math.cos(a) - y * Math.sin(a), py = cy + x * Math.sin(a) + y * Math.cos(a);
    assert.ok(px >= -1e-6 && px <= W + 1e-6 && py >= -1e-6 && py <= H + 1e-6, `esquina ${sx},${sy}`);
  }
  assert.ok(g.w < 1 && g.h < 1);
  const movido = js(`arrastrarMarco("move", ${JSON.stringify(g)}, 0.5, 0.5, ${W}, ${H}, 0)`);
  assert.ok((movido.x + movido.w / 2) * W < W - 1 && (movido.y + movido.h / 2) * H < H - 1, "no sale de la foto al moverlo");

  const ini = { x: 0.3, y: 0.3, w: 0.4, h: 0.4, angle: 0 };
  const min = Math.max(32, 0.08 * 1000);
  for (const [zona, dx, dy] of [["r", -1, 0], ["l", 1, 0], ["t", 0, 1], ["b", 0, -1], ["br", -1, -1]]) {
    const r = js(`arrastrarMarco("${zona}", ${JSON.stringify(ini)}, ${dx}, ${dy}, ${W}, ${H}, 0)`);
    assert.ok(Math.min(r.w * W, r.h * H) >= min - 1e-9, `${zona}: lado mínimo ${min}`);
  }
  const cuadrado = { x: 0.4, y: 0.3, w: 400 / W, h: 400 / H, angle: 0 };
  const r = js(`arrastrarMarco("r", ${JSON.stringify(cuadrado)}, ${60 / W}, 0, ${W}, ${H}, 1)`);
  cerca(r.w * W, 460, 1e-9, "1:1 ancho"); cerca(r.h * H, 460, 1e-9, "1:1 alto");
  cerca((r.y + r.h / 2) * H, (cuadrado.y + cuadrado.h / 2) * H, 1e-9, "crece sobre su línea media horizontal");
  cerca(r.x * W, cuadrado.x * W, 1e-9, "el borde izquierdo queda");

  // Handles, in screen pixels at scale 1, on a frame turned 20°.
  const mg = { x: 0.3, y: 0.3, w: 0.4, h: 0.4, angle: 20 * Math.PI / 180 };
  const local = (lx, ly) => {
    const c = [(mg.x + mg.w / 2) * W, (mg.y + mg.h / 2) * H], an = mg.angle;
    return [(c[0] + lx * Math.cos(an) - ly * Math.sin(an)) / W, (c[1] + lx * Math.sin(an) + ly * Math.cos(an)) / H];
  };
  const hw = mg.w * W / 2, hh = mg.h * H / 2;
  const tabla = [[[-hw, -hh], "tl"], [[hw + 5, -hh], "tr"], [[-hw, hh], "bl"], [[hw, hh - 5], "br"], [[0, -hh - 22], "rotate_photo"],
    [[hw + 20, hh + 20], "rotate_crop"], [[0, -hh + 6], "t"], [[0, hh], "b"], [[-hw - 8, 0], "l"], [[hw, 30], "r"], [[10, 10], "move"], [[hw + 60, 0], ""]];
  for (const [[lx, ly], zona] of tabla) {
    const [mx, my] = local(lx, ly);
    assert.equal($(`zonaDelMarco(${JSON.stringify(mg)}, ${mx}, ${my}, ${W}, ${H}, 1)`), zona, `${lx},${ly}`);
  }
  assert.equal($(`cursorDeZona("tr")`), "nesw-resize");
  assert.equal($(`cursorDeZona("")`), "default");
  cerca($(`anguloMarcoTrasGiro(0.1, 2 * Math.PI + 0.2)`), 0.3, 1e-12, "giro envuelto");
  assert.equal($(`anguloMarcoTrasGiro(0.7, 0.5)`), Math.PI / 4, "a lo sumo 45°");
  assert.equal($(`enderezadoTrasGiro(3, 0.1)`), 8.7);
  assert.equal($(`enderezadoTrasGiro(40, 0.2)`), 45);
});

test("mini histograma: zonas y arrastres", () => {
  const zonas = [[0, "negros"], [0.18, "sombras"], [0.5, "ev"], [0.62, "luces"], [0.82, "blancos"], [1, "blancos"], [-3, "negros"], ["x", "negros"]];
  for (const [x, k] of zonas) assert.equal($(`zonaHistEnX(${JSON.stringify(x)}).key`), k, String(x));
  const arr = (k, v, dx) => $(`valorArrastreZona(HIST_ZONAS.find((z) => z.key === "${k}"), ${v}, ${dx})`);
  assert.equal(arr("ev", 0, 100), 1.4);
  assert.equal(arr("ev", 0, 300), 3);
  assert.equal(arr("negros", 0, -50), -0.3);
  assert.equal($(`textoZona(HIST_ZONAS[0], -0.3)`), "-30");
  assert.equal($(`textoZona(HIST_ZONAS[4], 0.25)`), "+25");
  assert.equal($(`textoZona(HIST_ZONAS[2], 0)`), "+0.00 EV");
  assert.deepEqual(js(`alertasDeZona("luces")`), { clipBlancos: false, clipNegros: false });
  assert.deepEqual(js(`alertasDeZona("ev")`), { clipBlancos: true, clipNegros: true });
});

test("puntos de curva: tocar, agregar con separación, arrastrar y quitar", () => {
  const pts = js(`(() => { const p = [[0, 0], [0.5, 0.6], [1, 1]]; const i = puntoCercano(p, 0.53, 0.62); return { i, p }; })()`);
  assert.equal(pts.i, 1, "a menos de 0.07 toma el punto");
  // A click at the x of a point but farther than 0.07 must not stack a second point there.
  const r = js(`(() => { const p = [[0, 0], [0.5, 0.6], [1, 1]]; const i = agregarPuntoCurva(p, 0.5, 0.2); return { i, p }; })()`);
  assert.deepEqual(r.p.map((q) => q[0]), [0, 0.5, 0.52, 1], "x llevado al hueco, a 0.02 del vecino");
  assert.equal(r.i, 2);
  const angosto = js(`(() => { const p = [[0, 0], [0.5, 0.5], [0.53, 0.5], [1, 1]]; return [agregarPuntoCurva(p, 0.515, 0.9), p.length]; })()`);
  assert.deepEqual(angosto, [-1, 4], "en un hueco de menos de 0.04 no se agrega");
  const mov = js(`(() => { const p = [[0, 0], [0.3, 0.3], [0.6, 0.6], [1, 1]]; moverPuntoCurva(p, 1, 0.9, 1.4); moverPuntoCurva(p, 0, 0.4, 0.2); moverPuntoCurva(p, 3, 0.2, 0.7); return p; })()`);
  assert.deepEqual(mov, [[0, 0.2], [0.58, 1], [0.6, 0.6], [1, 0.7]]);
  const apretado = js(`(() => { const p = [[0, 0], [0.5, 0.5], [0.52, 0.5], [0.54, 0.5], [1, 1]]; moverPuntoCurva(p, 2, 0.9, 0.3); return p[2]; })()`);
  assert.deepEqual(apretado, [0.52, 0.3], "entre vecinos a menos de 0.04 el punto no salta");
  assert.deepEqual(js(`(() => { const p = [[0, 0], [0.5, 0.5], [1, 1]]; return [quitarPuntoCurva(p, 0, 0), quitarPuntoCurva(p, 0.52, 0.5), p.length]; })()`), [false, true, 2]);
  // Tone picker: within 0.05 lifts that point, otherwise one goes on the curve.
  assert.equal($(`puntoParaTono([[0, 0], [0.4, 0.5], [1, 1]], 0.44, (x) => x)`), 1);
  assert.deepEqual(js(`(() => { const p = [[0, 0], [0.4, 0.5], [1, 1]]; const i = puntoParaTono(p, 0.7, (x) => evaluarSpline(p, x)); return [i, p[i], p.length]; })()`),
    [2, [0.7, $(`evaluarSpline([[0, 0], [0.4, 0.5], [1, 1]], 0.7)`)], 4], "insertado sobre la curva");
  assert.equal($(`puntoParaTono([[0, 0], [0.4, 0.5], [1, 1]], 0.99, (x) => x)`), 2, "0.99 se toma como 0.97: levanta el extremo");
  assert.equal($(`salidaTrasArrastreTono(0.5, 300, 210)`), 1);
  assert.equal($(`salidaTrasArrastreTono(0.5, 300, 345)`), 0.25);
});

test("cuentagotas y pincel", () => {
  const a = js(`ajusteCuentagotas(100, 110, 130, 0, 0)`);
  cerca(a.temp, 0.119, 0.0005, "temperatura"); cerca(a.matiz, -0.024, 0.0005, "matiz");
  assert.deepEqual(js(`ajusteCuentagotas(0, 0, 0, 0.2, -0.1)`), { temp: 0.2, matiz: -0.1 }, "negro no cambia nada");
  const rojo = js(`ajusteCuentagotas(255, 0, 0, -0.9, 0)`);
  assert.equal(rojo.temp, -1, "limitada a -1");
  cerca(rojo.matiz, -0.825, 1e-12, "matiz del rojo");
  assert.deepEqual([64, 12].map((t) => $(`radioPincel(${t}, 512)`)), [16, 4]);
  assert.equal($(`tonoDeCanal(10, 200, 30, "g")`), 200 / 255);
  cerca($(`tonoDeCanal(255, 255, 255, "rgb")`), 1, 1e-12, "luminancia");
});

test("histogramas: rejillas de muestreo y bins", () => {
  const gris = js(`(() => { const d = new Uint8Array(40 * 4).fill(128); return histograma64({ n: 40, data: d }); })()`);
  assert.equal(gris.r[32], 40); assert.equal(gris.g[32], 40); assert.equal(gris.b[32], 40); assert.equal(gris.max, 40);
  assert.equal(gris.r.reduce((s, v) => s + v, 0), 40);
  assert.equal($(`histograma64({ n: 0, data: [] }).max`), 1);
  assert.deepEqual(js(`indicesMuestreo(95, pasoMuestreo(95, 96))`).length, 95, "95 px: cada columna");
  assert.deepEqual(js(`indicesMuestreo(192, pasoMuestreo(192, 96))`), Array.from({ length: 96 }, (_, i) => 2 * i), "192 px: una de cada dos");
  assert.deepEqual(js(`puntosHistograma([0, 5, 10].concat(new Array(61).fill(0)), 10, 63, 64, 4)`).slice(0, 3), [[0, 64], [1, 34], [2, 4]]);
});

test("gamut: sRGB entra en todo espacio salvo CMYK; ProPhoto con el blanco adaptado", () => {
  const esquinas = [[1, 1, 1], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 0], [0, 1, 1], [1, 0, 1], [0.9, 0.95, 1], [0.5, 0.5, 0.5]];
  for (const id of ["srgb", "display_p3", "adobe_rgb", "rec2020", "prophoto"]) {
    for (const c of esquinas) assert.equal($(`estaFueraDeGamut(${c.join(",")}, "${id}")`), false, `${id} ${c}`);
  }
  assert.equal($(`estaFueraDeGamut(1, 0, 0, "cmyk")`), true, "rojo puro fuera de CMYK");
  assert.equal($(`estaFueraDeGamut(0, 0, 0, "cmyk")`), false);
  assert.equal($(`estaFueraDeGamut(1.2, 0, 0, "desconocido")`), true, "id desconocido prueba con sRGB");
  assert.equal($(`espacioDibujo("desconocido")`), "adobe_rgb");
});

test("vectorscopio: centroide neutro, piel y cifras", () => {
  const n = js(`ajusteNeutral(0, 0, { a: 0.01, b: -0.02, valido: true })`);
  assert.deepEqual(n, { temp: 0.084, matiz: -0.042 });
  const saturado = js(`(() => { const d = new Uint8Array([255, 0, 0, 255, 0, 0, 255, 255]); const a = analizarVectorscopio({ n: 2, data: d }, "srgb", 2.85); return [a.wb.valido, a.total, a.fuera]; })()`);
  assert.deepEqual(saturado, [false, 2, 0], "sin gris no hay centroide");
  const gris = js(`(() => { const d = new Uint8Array([255, 0, 0, 255, 128, 128, 128, 255]); return analizarVectorscopio({ n: 2, data: d }, "cmyk", 2.85); })()`);
  assert.equal(gris.wb.valido, true, "un píxel gris alcanza");
  assert.equal(gris.fuera, 1);
  assert.equal($(`textoFueraGamut(1, 3)`), "33.3");
  assert.equal($(`textoFueraGamut(0, 0)`), "0.0");
  assert.equal($(`textoPiel(2.5, 1)`), "Sin piel");
  assert.equal($(`textoPiel(3, 0)`), "En eje (+0.0°)");
  assert.equal($(`textoPiel(3, 0.3)`), "+5.7° oliva");
  assert.equal($(`textoPiel(3, -0.3)`), "-5.7° magenta");
});

test("monocromo: rueda, mapa, umbrales y segundo color", () => {
  assert.deepEqual(js(`ruedaDesdePuntero(0, 0, 84)`), { hue: 0, sat: 0 });
  assert.deepEqual(js(`ruedaDesdePuntero(0, 40, 80)`), { hue: 90, sat: 0.5 }, "recto abajo es 90°");
  assert.deepEqual(js(`ruedaDesdePuntero(-200, 0, 80)`), { hue: 180, sat: 1 }, "fuera del borde satura a 1");
  assert.deepEqual(js(`mapaDesdePuntero(0.5, 1)`), { hue: 180, s: 0, hex: "#b8b8b8" }, "borde inferior: sin saturación, luminosidad 0.72");
  assert.equal($(`mapaDesdePuntero(1, 0).hue`), 0);
  assert.deepEqual([[0.3, 0.2], [0.1, 0.2], [0.16, 0.15], [0.14, 0.15], [undefined, 0.15]].map(([v, u]) => $(`intensidadElevada(${v}, ${u}, 0.85)`)),
    [0.3, 0.85, 0.16, 0.85, 0.85]);
  assert.equal($(`segundoColorMono({ monoCapaModo: 1, monoCapaHex2: "#f6ead4" })`), "#f6ead4");
  assert.equal($(`segundoColorMono({ monoCapaModo: 1, monoCapaHex2: "rojo" })`), "#ffffff");
  assert.equal($(`segundoColorMono({ monoCapaModo: 2, monoCapaH: 220, monoCapaS: 0.9 })`), $(`hslToHexQuill(40, 0.765, 0.68)`));
});

test("monocromo: el bloque con colores hostiles no inyecta marcado", () => {
  const deslizador = `(id, et, v) => '<input type="range" id="sl_' + id + '" value="' + v + '">'`;
  const html = $(`marcadoBloqueMonocromo({ monoCapaAbierta: true, monoCapaActiva: true, monoCapaModo: 3,
    monoCapaHex: '#fff" onmouseover="alert(1)', monoCapaHex2: '<img src=x onerror=alert(1)>', monoCapaH: "<b>", monoCapaInt: NaN }, ${deslizador})`);
  assert.ok(!/onmouseover|onerror|<img|<b>/.test(html), html);
  assert.match(html, /id="monoCapaHex2" value="#ffffff"/, "la entrada de color muestra el color por defecto");
  assert.match(html, /220° · #0B44CC/);
  assert.match(html, /id="sl_monoCapaInt" value="0.85"/, "solo números finitos");
  assert.ok(!/NaN|undefined/.test(html));
  const plegado = $(`marcadoBloqueMonocromo({ monoCapaAbierta: false }, ${deslizador})`);
  assert.ok(!plegado.includes("monoWheelCanvas") && plegado.includes("▸"));
});
