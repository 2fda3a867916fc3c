// A slider in the product's own engine: the real program under Xvfb with WebKitGTK. The box of
// sl_ev comes from the same document laid out in headless chromium at the window's inner size;
// xdotool clicks at 90 % of its track, and screenshots show the start-up chart brighter.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { programa } from "../kit/rutas.mjs";
import { abrirNavegador, esperarHandshake } from "../kit/navegador.mjs";
import { dormir, arrancarXvfb, capturar as capturarCon, ventana, XVFB, arrancarProgramaReal, documentoVisible, guardarCaptura } from "../kit/x11.mjs";

const captura = process.env.QUILL_CAPTURA_X11 || "";
const XDOTOOL = "/usr/bin/xdotool";
const TOKEN = "deslizador0webkit0token";
const capturar = (display) => capturarCon(captura, display);

function motivoSkip() {
  if (!programa || !fs.existsSync(programa)) return "falta el programa (QUILL_PROGRAMA)";
  if (!fs.existsSync(XVFB)) return "falta Xvfb";
  if (!fs.existsSync(XDOTOOL)) return "falta xdotool";
  if (!captura || !fs.existsSync(captura)) return "falta captura_x11 (QUILL_CAPTURA_X11)";
  return false;
}

// Mean grey level of a box of a screenshot.
function brillo(img, c) {
  let s = 0, n = 0;
  for (let y = Math.round(c.y0); y < Math.round(c.y1); y++) {
    for (let x = Math.round(c.x0); x < Math.round(c.x1); x++) {
      const o = (y * img.w + x) * 3;
      s += img.px[o] + img.px[o + 1] + img.px[o + 2];
      n += 3;
    }
  }
  return n ? s / n : 0;
}

// The middle row of the slider thumb (a light disc) nearest to y in column x, within 60 px.
function pulgarMasCercano(img, x, y) {
  const claro = (yy) => { const o = (yy * img.w + x) * 3; return img.px[o] > 200 && img.px[o + 1] > 200 && img.px[o + 2] > 200; };
  let mejor = null;
  for (let yy = Math.max(0, y - 60); yy < Math.min(img.h, y + 60); yy++) {
    if (!claro(yy) || (yy > 0 && claro(yy - 1))) continue;
    let fin = yy;
    while (fin + 1 < img.h && claro(fin + 1)) fin++;
    const medio = Math.round((yy + fin) / 2);
    if (fin - yy >= 4 && fin - yy <= 16 && (mejor === null || Math.abs(medio - y) < Math.abs(mejor - y))) mejor = medio;
  }
  return mejor;
}

// Boxes of sl_ev and of the picture in the document as chromium lays it out at w × h.
async function cajasEnChromium(url, w, h) {
  const nav = await abrirNavegador();
  try {
    const page = await nav.contexto.newPage();
    await page.setViewportSize({ width: w, height: h });
    await page.goto(url, { waitUntil: "load" });
    await esperarHandshake(page);
    return await page.evaluate(() => {
      const caja = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
      return { ev: caja("sl_ev"), foto: caja("glCanvas") };
    });
  } finally {
    await nav.cerrar();
  }
}

test("sl_ev pulsado al 90 % en WebKitGTK aclara la carta de arranque", { skip: motivoSkip(), timeout: 140000 }, async () => {
  const xvfb = await arrancarXvfb();
  const real = arrancarProgramaReal(programa, xvfb.display, TOKEN);
  let ultima = null;
  try {
    const puerto = await real.puerto();
    assert.ok(puerto, "el programa no dejó su puerto: " + real.salida());
    let v = null, listo = false;
    for (const t0 = Date.now(); Date.now() - t0 < 90000 && !listo;) {
      await dormir(500);
      assert.equal(real.prog.exitCode, null, "el programa terminó: " + real.salida());
      ultima = capturar(xvfb.display);
      v = ventana(xvfb.display, ultima);
      listo = documentoVisible(ultima, v).handshake;
    }
    assert.ok(listo, "el documento no terminó su handshake en la ventana");
    const cajas = await cajasEnChromium(`http://127.0.0.1:${puerto}/?k=${TOKEN}`, v.w, v.h);
    const f = cajas.foto;
    const centro = { x0: v.x + f.x + f.w * 0.3, x1: v.x + f.x + f.w * 0.7, y0: v.y + f.y + f.h * 0.3, y1: v.y + f.y + f.h * 0.7 };
    const antes = brillo(ultima, centro);
    // Text may wrap a line differently in the two engines: the height is refined on the
    // screenshot, at the thumb (ev 0: the middle of the track) nearest to chromium's place.
    const x = Math.round(v.x + cajas.ev.x + cajas.ev.w * 0.9);
    const y = pulgarMasCercano(ultima, Math.round(v.x + cajas.ev.x + cajas.ev.w / 2), Math.round(v.y + cajas.ev.y + cajas.ev.h / 2));
    assert.ok(y !== null, `no se ve el pulgar de sl_ev cerca de donde chromium lo pone: ventana ${JSON.stringify(v)}, caja ${JSON.stringify(cajas.ev)}`);
    execFileSync(XDOTOOL, ["mousemove", String(x), String(y), "click", "1"], { env: { DISPLAY: xvfb.display } });
    let despues = antes;
    for (const t0 = Date.now(); Date.now() - t0 < 20000 && despues < antes + 30;) {
      await dormir(300);
      ultima = capturar(xvfb.display);
      despues = brillo(ultima, centro);
    }
    assert.ok(despues > antes + 30, `la carta no se aclaró: ${antes.toFixed(1)} → ${despues.toFixed(1)}`);
  } finally {
    if (ultima) guardarCaptura(ultima, "webkit_deslizador");
    real.cerrar();
    xvfb.proceso.kill("SIGTERM");
  }
});
