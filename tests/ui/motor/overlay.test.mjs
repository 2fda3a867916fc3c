// Overlay and artboard: the fit of a portrait photo and of a larger artboard on the stage, the
// curtain's labels by position, composition guides on and off, the ruler step in centimetres,
// and every guide drawing without error.
import test from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirArnes } from "./comun.mjs";

let nav, page;
test.before(async () => {
  nav = await abrirNavegador();
  ({ page } = await abrirArnes(nav, {
    antesDeCargar: (p) => p.addInitScript(() => {
      window.textosDibujados = [];
      const orig = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (t, ...r) { window.textosDibujados.push({ lienzo: this.canvas.id, t: String(t) }); return orig.call(this, t, ...r); };
    }),
  }));
});
test.after(async () => { await nav.cerrar(); });

test("una foto vertical 9:16 entra entera y centrada; la mesa mayor agrega relleno", async () => {
  const r = await page.evaluate(() => {
    S = estadoDefecto();
    fijarTamanoLienzos(90, 160);
    sincronizarOverlay();
    const a = { mesa: [S.mesaAnchoPx, S.mesaAltoPx], css: [glCanvas.style.width, glCanvas.style.height], pad: document.getElementById("artboardBox").style.padding,
      ov: [overlayCanvas.style.left, overlayCanvas.style.width] };
    S.mesaPersonalizada = true; S.mesaAnchoPx = 300; S.mesaAltoPx = 160;
    sincronizarOverlay();
    const b = { css: [glCanvas.style.width, glCanvas.style.height], pad: document.getElementById("artboardBox").style.padding, ov: overlayCanvas.style.left, mesa: [S.mesaAnchoPx, S.mesaAltoPx] };
    S.mesaFondoTipo = "transparente"; S.mesaCuadricula = true;
    actualizarMesaYReglas();
    const box = document.getElementById("artboardBox");
    return { a, b, clases: [...box.classList].sort(), fondo: box.style.backgroundColor };
  });
  // Stage 900 x 600 less the 48 px margin: 852 x 552; the height limits the scale.
  assert.deepEqual(r.a.mesa, [90, 160], "la mesa sigue al lienzo");
  assert.deepEqual(r.a.css, ["311px", "552px"]);
  assert.equal(r.a.pad, "0px");
  assert.deepEqual(r.a.ov, ["0px", "311px"]);
  // A 300-wide artboard: scale 852 / 300, photo 256 x 454 with 298 px each side.
  assert.deepEqual(r.b.css, ["256px", "454px"]);
  assert.equal(r.b.pad, "0px 298px");
  assert.equal(r.b.ov, "298px");
  assert.deepEqual(r.b.mesa, [300, 160], "una mesa a mano no se toca");
  assert.deepEqual(r.clases, ["mesa-cuadricula", "mesa-transparente"]);
  assert.equal(r.fondo, "rgb(17, 17, 21)");
});

test("etiquetas de la cortina según la posición y guías apagadas", async () => {
  const r = await page.evaluate(() => {
    S = estadoDefecto();
    fijarTamanoLienzos(200, 100);
    flags.antesDespues = true; flags.espiral = false;
    const etiquetas = (pos, invert) => {
      splitState.pos = pos; splitState.invert = invert;
      textosDibujados.length = 0;
      dibujarOverlayGuias();
      return textosDibujados.filter((x) => x.lienzo === "overlayCanvas").map((x) => x.t);
    };
    const out = { p05: etiquetas(0.05, false), p95: etiquetas(0.95, false), p50: etiquetas(0.5, false), inv: etiquetas(0.5, true) };
    const d = overlayCanvas.getContext("2d").getImageData(0, 0, 200, 100).data;
    let pintados = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i]) pintados++;
    out.pintados = pintados;
    flags.antesDespues = false;
    dibujarOverlayGuias();
    const d2 = overlayCanvas.getContext("2d").getImageData(0, 0, 200, 100).data;
    out.vacio = d2.every((v, i) => i % 4 !== 3 || v === 0);
    return out;
  });
  assert.deepEqual(r.p05, ["DESPUÉS"]);
  assert.deepEqual(r.p95, ["ANTES"]);
  assert.deepEqual(r.p50, ["ANTES", "DESPUÉS"]);
  assert.deepEqual(r.inv, ["DESPUÉS", "ANTES"]);
  assert.ok(r.pintados > 100, "la cortina se dibuja con las guías apagadas");
  assert.ok(r.vacio, "sin cortina, malla, pincel ni guías el overlay queda vacío");
});

test("cada guía de composición se dibuja, también dentro de una malla girada", async () => {
  const r = await page.evaluate(() => {
    S = estadoDefecto();
    fijarTamanoLienzos(300, 200);
    flags.antesDespues = false; flags.espiral = true;
    const out = {};
    for (const guia of ["espiral", "tercios", "phi", "triangulos", "simetria_dinamica", "diagonal_45", "centro_cruz", "piramide", "arquitectura", "cine_redes"]) {
      for (const conCorte of [false, true]) {
        S.guia = guia; S.espiralOrient = 3;
        cropRect.activo = conCorte; cropRect.angle = conCorte ? (10 * Math.PI) / 180 : 0;
        dibujarOverlayGuias();
        const d = overlayCanvas.getContext("2d").getImageData(0, 0, 300, 200).data;
        let n = 0;
        for (let i = 3; i < d.length; i += 4) if (d[i]) n++;
        out[guia + (conCorte ? "+malla" : "")] = n;
      }
    }
    cropRect.activo = false; cropRect.angle = 0; flags.espiral = false;
    return out;
  });
  for (const [k, n] of Object.entries(r)) assert.ok(n > 200, `${k}: ${n} píxeles`);
});

test("reglas en centímetros a 300 ppp: paso 2 para 30 píxeles por unidad", async () => {
  const r = await page.evaluate(() => {
    S = estadoDefecto();
    S.reglasActivas = true; S.unidadMedida = "cm"; S.dpiTrabajo = 300; S.mesaPersonalizada = true; S.mesaAnchoPx = 0; S.mesaAltoPx = 0;
    glCanvas.width = 3000; glCanvas.height = 2000;
    const box = document.getElementById("artboardBox");
    box.style.padding = "0px";
    glCanvas.style.width = "762px"; glCanvas.style.height = "508px";
    textosDibujados.length = 0;
    actualizarMesaYReglas();
    const esq = document.getElementById("rulerCorner");
    return { arriba: textosDibujados.filter((x) => x.lienzo === "rulerTop").map((x) => x.t), esquina: esq.textContent,
      visibles: ["rulerTop", "rulerLeft"].map((id) => document.getElementById(id).style.display) };
  });
  assert.equal(r.esquina, "cm");
  assert.deepEqual(r.visibles, ["block", "block"]);
  assert.ok(r.arriba.length >= 5);
  const nums = r.arriba.map(Number);
  for (let i = 1; i < nums.length; i++) assert.equal(nums[i] - nums[i - 1], 2, r.arriba.join(" "));
});
