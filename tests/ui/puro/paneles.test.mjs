// Develop panel arithmetic in Node: validators, slider ranges and their S mapping, value
// texts and neutral points, fold-state reading and shutter figures.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { uiFuente } from "../kit/rutas.mjs";

const require = createRequire(import.meta.url);
const v = require(uiFuente("js/puro/validar.js"));
const r = require(uiFuente("js/puro/rangos.js"));
const f = require(uiFuente("js/puro/formatos.js"));
const p = require(uiFuente("js/puro/pliegues.js"));
const o = require(uiFuente("js/puro/obturador.js"));
const { estadoDefecto } = require(uiFuente("js/puro/estado_defecto.js"));

test("validadores: colores, números y copias", () => {
  for (const [c, ok] of [["#a0B1c2", true], ["#fff", false], ["a0b1c2", false], ['red" onmouseover="x', false],
    ["#a0b1c2 ", false], [null, false], [0xffffff, false]]) {
    assert.equal(v.esColorHex(c), ok, String(c));
    assert.equal(v.colorSeguro(c, "#000000"), ok ? c : "#000000");
  }
  for (const [n, ok] of [[0, true], [-1.5, true], [NaN, false], [Infinity, false], ["3", false], [true, false], [null, false]]) {
    assert.equal(v.numFinito(n, 7), ok ? n : 7, String(n));
  }
  const a = { x: [1, { y: 2 }] };
  const b = v.clonar(a);
  assert.deepEqual(b, a);
  b.x[1].y = 3;
  assert.equal(a.x[1].y, 2);
  assert.equal(v.clonar(undefined), undefined);
});

test("cada deslizador tiene su rango, y su valor por defecto es el del estado por defecto", () => {
  const def = estadoDefecto();
  for (const [id, g] of Object.entries(r.RANGOS_SLIDERS)) {
    assert.ok(g.min < g.max && g.step > 0 && g.def >= g.min && g.def <= g.max, id);
    const esperado = r.bandaHsl(id) >= 0 || id === "gs_b" || id === "gh_r" ? 0 : def[id];
    assert.equal(g.def, esperado, id);
  }
  // The brush size runs 12..240 wherever it shows.
  assert.deepEqual([r.RANGOS_SLIDERS.maskTam.min, r.RANGOS_SLIDERS.maskTam.max], [12, 240]);
  assert.equal(r.acotarDeslizador("ev", 9), 4);
  assert.equal(r.acotarDeslizador("desconocido", 9), 9);
});

test("los deslizadores leen y escriben S: bandas HSL, tríos de virado y valores raros", () => {
  const S = estadoDefecto();
  r.escribirDeslizador(S, "gs_b", 0.5);
  assert.deepEqual(S.gradeSombras, [-0.15, 0, 0.5]);
  r.escribirDeslizador(S, "gh_r", 0.5);
  assert.deepEqual(S.gradeLuces, [0.5, 0.325, -0.1]);
  r.escribirDeslizador(S, "hsl_3", -0.4);
  assert.deepEqual(S.hsl, [0, 0, 0, -0.4, 0, 0, 0, 0]);
  assert.equal(r.valorDeslizador(S, "gs_b"), 0.5);
  assert.equal(r.valorDeslizador(S, "gh_r"), 0.5);
  assert.equal(r.valorDeslizador(S, "hsl_3"), -0.4);
  const raro = { hsl: "x", ev: "2", satOklch: NaN, gradeLuces: null };
  assert.equal(r.valorDeslizador(raro, "hsl_1"), 0);
  assert.equal(r.valorDeslizador(raro, "ev"), 0);
  assert.equal(r.valorDeslizador(raro, "satOklch"), 1);
  assert.equal(r.valorDeslizador(raro, "gh_r"), 0);
  r.escribirDeslizador(raro, "hsl_7", 0.2);
  assert.deepEqual(raro.hsl, [0, 0, 0, 0, 0, 0, 0, 0.2]);
  assert.equal(r.bandaHsl("hsl_8"), -1);
});

test("textos de valor y punto neutro", () => {
  const F = f.FORMATOS;
  const tabla = [
    [F.porcentaje, 0.555, "56%"], [F.porcentaje, 0.29, "29%"], [F.centesimas, -0.025, "-2"],
    [F.centesimasSigno, 0.25, "+25"], [F.centesimasSigno, 0, "0"], [F.centesimasSignoDesdeCero, 0, "+0"],
    [F.ev, 0, "+0.00 EV"], [F.ev, -1.5, "-1.50 EV"], [F.grados1, 2.25, "2.3°"], [F.grados, 42.5, "43°"],
    [F.pixeles, 63, "63 px"], [F.multiplicador, 1, "1.00×"],
    [F.haz, 0.01, "0° Paralela"], [F.haz, 0.5, "+50 Abierta"], [F.haz, -0.5, "-50 Cerrada"], [F.haz, -0.02, "0° Paralela"],
  ];
  for (const [fmt, x, t] of tabla) assert.equal(fmt(x), t, `${x} → ${t}`);
  // While dragging the framework's own texts apply: contrast shows "25" (no sign).
  assert.equal(f.textoAlMover("contraste", 0.25), "25");
  assert.equal(f.textoAlMover("ev", 0.25), "+0.25 EV");
  assert.equal(f.textoAlMover("satOklch", 1.2), "120%");
  assert.equal(f.textoAlMover("brilloApertura", -0.5), "-50 Cerrada");
  assert.equal(f.textoAlMover("maskTam", 64), "64 px");
  assert.equal(f.textoAlMover("vibrance", 0.3), "30");
  for (const [id, x, neutro] of [["satOklch", 1.003, true], ["ev", 1.003, false], ["ev", 0.0004, true], ["ev", 0.0005, false],
    ["granoTam", 0.994, false], ["contraste", 0.25, false], ["curvaSat", 1, true], ["maskSat", 0, false]]) {
    assert.equal(f.esNeutro(id, x), neutro, `${id} ${x}`);
  }
});

test("estado de pliegues: solo un true literal pliega, lo demás arranca desplegado", () => {
  for (const texto of ['"x"', "null", "[]", '{"secs":null}', '{"secs":5}', '{"secs":{"k":"sí"}}', "{roto", null, '{"secs":[true]}']) {
    const fs = p.leerFoldState(texto);
    assert.equal(fs.scope, false, texto);
    assert.equal(fs.perfil, false, texto);
    assert.equal(p.seccionPlegada(fs, "k"), false, texto);
    assert.ok(fs.secs && typeof fs.secs === "object" && !Array.isArray(fs.secs), texto);
  }
  const fs = p.leerFoldState('{"scope":true,"perfil":1,"secs":{"exposicion::Balance de Blancos":true,"curvas::x":"true"}}');
  assert.equal(fs.scope, true);
  assert.equal(fs.perfil, false);
  assert.equal(p.seccionPlegada(fs, p.claveSeccion("exposicion", "  Balance de Blancos \n")), true);
  assert.equal(p.seccionPlegada(fs, "curvas::x"), false);
  assert.equal(p.seccionPlegada(fs, "constructor"), false);
});

test("cifras del obturador: la píldora en bruto, la ficha acotada", () => {
  const tabla = [
    [{ disparos_obturador: 150000, vida_util_ref: 100000 }, "150.0", "100.0", "0.0", 100000],
    [{ disparos_obturador: 50000, vida_util_ref: 200000 }, "25.0", "25.0", "75.0", 200000],
    [{ disparos_obturador: 50000, vida_util_ref: 0 }, "50.0", "50.0", "50.0", 100000],
    [{ disparos_obturador: 50000 }, "50.0", "50.0", "50.0", 100000],
    [{ disparos_obturador: 50000, vida_util_ref: null }, "50.0", "50.0", "50.0", 100000],
    [{ disparos_obturador: 123456, vida_util_ref: 300000 }, "41.2", "41.2", "58.8", 300000],
  ];
  for (const [ex, pct, usado, restante, vida] of tabla) {
    const c = o.cifrasObturador(ex, "en-US");
    assert.deepEqual([c.tiene, c.pct, c.usado, c.restante, c.vida], [true, pct, usado, restante, vida], JSON.stringify(ex));
  }
  assert.equal(o.cifrasObturador({ disparos_obturador: 50000 }, "en-US").nTexto, "50,000");
  assert.equal(o.cifrasObturador({ disparos_obturador: 1, vida_util_ref: 200000 }, "en-US").vidaTexto, "200,000");
  for (const ex of [null, {}, { disparos_obturador: 0 }, { disparos_obturador: null }]) assert.equal(o.cifrasObturador(ex).tiene, false);
});
