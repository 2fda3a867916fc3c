// The canvas tools and colour instruments in the whole page: what is framed is what the crop
// makes (every EXIF orientation, straightening, turned frames, under zoom and pan), the crop in
// RAW mode, undo of a crop, the curtain before the crop tool, the pickers, the brush, the scopes'
// read-back budget and timing, the mini histogram's undo steps and the monochrome block.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { fotoCargada, exifVacio } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

// Page helpers: a 48 x 32 photo of 8 x 8 blocks, each its own colour, as a data URL; the block a
// rendered pixel shows (nearest colour of the identity render); a photo load that waits.
const AYUDAS = () => {
  window.bloques = {
    W: 48, H: 32, B: 8,
    color(k) { return [40 + (k % 6) * 36, 40 + Math.floor(k / 6) * 50, (k % 2) ? 220 : 30]; },
    dataUrl(w = 48, h = 32) {
      const c = document.createElement("canvas");
      c.width = w; c.height = h;
      const x = c.getContext("2d");
      for (let k = 0; k < 24; k++) { x.fillStyle = `rgb(${this.color(k).join(",")})`; x.fillRect((k % 6) * 8 * w / 48, Math.floor(k / 6) * 8 * h / 32, 8 * w / 48, 8 * h / 32); }
      return c.toDataURL("image/png");
    },
    // The block under photo fractions, or -1 within a pixel of a block edge.
    nombrado(fx, fy) {
      const x = fx * 48, y = fy * 32;
      if (x < 1 || y < 1 || x > 47 || y > 31 || x % 8 < 1 || x % 8 > 7 || y % 8 < 1 || y % 8 > 7) return -1;
      return Math.floor(y / 8) * 6 + Math.floor(x / 8);
    },
    // The rendered frame once, then pixels of it (rows from the top).
    captura() {
      const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight, d = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, d);
      return { w, h, d };
    },
    en(c, px, py) { const i = ((c.h - 1 - py) * c.w + px) * 4; return [c.d[i], c.d[i + 1], c.d[i + 2]]; },
    paleta() { const c = this.captura(), p = []; for (let k = 0; k < 24; k++) p.push(this.en(c, (k % 6) * 8 + 4, Math.floor(k / 6) * 8 + 4)); return p; },
    visto(p, paleta) {
      let mejor = -1, d = Infinity;
      paleta.forEach((q, k) => { const e = Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]); if (e < d) { d = e; mejor = k; } });
      return mejor;
    },
  };
};

async function abrir(opciones) {
  const r = await e.pagina(opciones);
  await r.page.evaluate(AYUDAS);
  return r;
}

async function cargarBloques(page, orientacion = 1, ancho = 48, alto = 32) {
  const url = await page.evaluate(([w, h]) => bloques.dataUrl(w, h), [ancho, alto]);
  const ruta = `/tmp/quill/bloques_${orientacion}_${ancho}.png`;
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta, ancho, alto, formato: "PNG", data_url: url, exif: exifVacio({ orientacion }) }));
  await page.waitForFunction((r) => fotoMostrada.ruta === r && imagenOriginalFuente, ruta);
}

test("recorte: lo enmarcado es la nueva foto en cada orientación, con enderezado, marco girado, zoom y pan", { skip }, async () => {
  const { page, errores } = await abrir();
  await cargarBloques(page);
  const r = await page.evaluate(async () => {
    const fallos = [];
    let comprobados = 0;
    const casos = [];
    for (let ori = 1; ori <= 8; ori++) for (const extra of [0, 1]) for (const [rotFino, angulo, flipV] of [[0, 0, false], [12, 0.35, false], [-12, -0.2, true]]) casos.push({ ori, extra, rotFino, angulo, flipV });
    for (const c of casos) {
      // Photo as opened with this EXIF orientation; palette from the untouched render.
      const o = orientacionDesdeExif(c.ori);
      S = estadoDefecto(); S.rot90 = 0; S.flipH = false; S.flipV = false;
      imagenOriginalFuente = imagenOriginalBase;
      fotoActual.ancho = 48; fotoActual.alto = 32;
      subirImagenAGPU(imagenOriginalBase, 48, 32);
      const paleta = bloques.paleta();
      Object.assign(S, { rot90: (o.rot90 + c.extra) & 3, flipH: o.flipH, flipV: c.flipV, rotFino: c.rotFino });
      aplicarDimensionesRotacion();
      sincronizarOverlay();
      const W = glCanvas.width, H = glCanvas.height;
      const geo = geometriaDe(S, 48, 32, null);
      // Zoom 2.1 with pan: the pixel under a client point is the block the geometry names.
      zoomNivel = 2.1; panX = 37; panY = -21; aplicarTransformacionVista();
      const caja = glCanvas.getBoundingClientRect();
      for (const [u, v] of [[0.3, 0.4], [0.55, 0.62], [0.7, 0.3]]) {
        const px = pixelRenderBajoCliente(caja.left + u * caja.width, caja.top + v * caja.height);
        const n = bloques.nombrado(...lienzoAFoto(geo, (Math.floor(u * W) + 0.5) / W, (Math.floor(v * H) + 0.5) / H));
        if (n < 0) continue;
        comprobados++;
        if (bloques.visto(px, paleta) !== n) fallos.push({ ...c, zoom: true, u, v });
      }
      resetearZoomPan();
      // The frame: turned, off-centre; its corners hit-test as corners at their client positions.
      fijarProporcionCrop(0);
      Object.assign(cropRect, { x: 0.22, y: 0.2, w: 0.5, h: 0.55, angle: c.angulo });
      ajustarMallaDentroDeFoto();
      const marco = Object.assign({}, cropRect);
      const cajaOv = overlayCanvas.getBoundingClientRect();
      const mcx = (marco.x + marco.w / 2) * W, mcy = (marco.y + marco.h / 2) * H;
      for (const [z, sx, sy] of [["tl", -1, -1], ["tr", 1, -1], ["bl", -1, 1], ["br", 1, 1]]) {
        const lx = sx * marco.w * W / 2, ly = sy * marco.h * H / 2;
        const x = mcx + lx * Math.cos(marco.angle) - ly * Math.sin(marco.angle), y = mcy + lx * Math.sin(marco.angle) + ly * Math.cos(marco.angle);
        const f = clienteAFraccion(cajaOv, cajaOv.left + (x / W) * cajaOv.width, cajaOv.top + (y / H) * cajaOv.height);
        if (detectarZonaRecorte(f.x, f.y) !== z) fallos.push({ ...c, esquina: z, zona: detectarZonaRecorte(f.x, f.y) });
      }
      aplicarRecorteActual();
      const out = { w: glCanvas.width, h: glCanvas.height }, cap = bloques.captura();
      for (let py = 0; py < out.h; py++) for (let px = 0; px < out.w; px++) {
        // Output pixel -> stage pixel through the frame -> photo through the geometry.
        const ox = px + 0.5 - out.w / 2, oy = py + 0.5 - out.h / 2;
        const gx = mcx + ox * Math.cos(marco.angle) - oy * Math.sin(marco.angle), gy = mcy + ox * Math.sin(marco.angle) + oy * Math.cos(marco.angle);
        const n = bloques.nombrado(...lienzoAFoto(geo, gx / W, gy / H));
        if (n < 0) continue;
        // Two pixels in from the new picture's edge: its border pixels blend with the outside.
        if (px < 1 || py < 1 || px > out.w - 2 || py > out.h - 2) continue;
        comprobados++;
        const visto = bloques.visto(bloques.en(cap, px, py), paleta);
        if (visto !== n && fallos.length < 10) fallos.push({ ...c, px, py, visto, n });
      }
      deshacerPaso();
      await new Promise((ok) => setTimeout(ok, 0));
      if (imagenOriginalFuente !== imagenOriginalBase || fotoActual.ancho !== 48 || fotoActual.alto !== 32) fallos.push({ ...c, deshacer: [fotoActual.ancho, fotoActual.alto] });
      const t = tamanoLienzoRevelado(48, 32, S.rot90, null);
      if (glCanvas.width !== t.w || glCanvas.height !== t.h) fallos.push({ ...c, lienzoTrasDeshacer: [glCanvas.width, glCanvas.height] });
    }
    return { fallos, comprobados, casos: casos.length };
  });
  assert.deepEqual(r.fallos, []);
  assert.ok(r.comprobados > r.casos * 100, `píxeles comprobados: ${r.comprobados}`);
  assert.deepEqual(errores, []);
});

test("recorte en modo RAW: dos recortes, el segundo de uno girado, y vuelta a la vista previa", { skip }, async () => {
  const { page, errores } = await abrir();
  await cargarBloques(page, 6);
  const r = await page.evaluate(() => {
    // The same blocks as a linear float frame, uploaded as RAW activation does.
    const flotantes = new Float32Array(48 * 32 * 4);
    for (let y = 0; y < 32; y++) for (let x = 0; x < 48; x++) {
      const c = bloques.color(Math.floor(y / 8) * 6 + Math.floor(x / 8));
      flotantes.set([srgb8ToLin(c[0]), srgb8ToLin(c[1]), srgb8ToLin(c[2]), 1], (y * 48 + x) * 4);
    }
    const entrarRaw = () => {
      subirFrameRawAGPU(flotantes, 48, 32);
      raw14Activo = true;
      fotoActual.ancho = 48; fotoActual.alto = 32;
      if (S.corteRaw) restaurarGeometriaCorte(S.corteRaw);
      const t = tamanoLienzoRevelado(48, 32, S.rot90, S.corteRaw || null);
      fijarTamanoLienzos(t.w, t.h);
      renderGPU();
    };
    const foto = () => ({ W: glCanvas.width, H: glCanvas.height });
    // Palettes: each block as the preview and as RAW mode render it, with no geometry.
    const paleta = () => bloques.paleta();
    const geoGuardada = { rot90: S.rot90, flipH: S.flipH };
    S.rot90 = 0; S.flipH = false; aplicarDimensionesRotacion();
    const palPrev = paleta();
    entrarRaw();
    const palRaw = paleta();
    volverAVistaPrevia();
    Object.assign(S, geoGuardada, { rotFino: 8 });
    aplicarDimensionesRotacion();
    // What the stage shows as blocks at a grid of canvas fractions (skipping blended edges).
    const mapa = (pal) => {
      const { W, H } = foto(), out = [], cap = bloques.captura();
      for (let i = 1; i < 10; i++) for (let j = 1; j < 10; j++) out.push(bloques.visto(bloques.en(cap, Math.floor(i / 10 * W), Math.floor(j / 10 * H)), pal));
      return out;
    };
    const nombres = () => {
      const g = geometriaDe(S, 48, 32, raw14Activo ? S.corteRaw : null), { W, H } = foto(), out = [];
      for (let i = 1; i < 10; i++) for (let j = 1; j < 10; j++) out.push(bloques.nombrado(...lienzoAFoto(g, (Math.floor(i / 10 * W) + 0.5) / W, (Math.floor(j / 10 * H) + 0.5) / H)));
      return out;
    };
    const coincide = (vistos, esperados) => esperados.every((n, k) => n < 0 || vistos[k] === n);
    fijarProporcionCrop(0);
    Object.assign(cropRect, { x: 0.15, y: 0.2, w: 0.6, h: 0.55, angle: 20 * Math.PI / 180 });
    ajustarMallaDentroDeFoto();
    aplicarRecorteActual();
    fijarProporcionCrop(0);
    Object.assign(cropRect, { x: 0.35, y: 0.2, w: 0.5, h: 0.5, angle: 0 });
    ajustarMallaDentroDeFoto();
    aplicarRecorteActual();
    const previa = mapa(palPrev), tamPrevia = [glCanvas.width, glCanvas.height];
    entrarRaw();
    const enRaw = mapa(palRaw), tamRaw = [glCanvas.width, glCanvas.height], nombRaw = nombres();
    // A third crop made in RAW mode, then back on the preview.
    fijarProporcionCrop(0);
    Object.assign(cropRect, { x: 0.2, y: 0.25, w: 0.6, h: 0.5, angle: -0.15 });
    ajustarMallaDentroDeFoto();
    entrarRaw();
    const enmarcado = (() => {
      const { W, H } = foto(), g = geometriaDe(S, 48, 32, S.corteRaw), out = [], m = cropRect;
      const cx = (m.x + m.w / 2) * W, cy = (m.y + m.h / 2) * H, ow = Math.round(m.w * W), oh = Math.round(m.h * H);
      for (let i = 1; i < 10; i++) for (let j = 1; j < 10; j++) {
        const ox = Math.floor(i / 10 * ow) + 0.5 - ow / 2, oy = Math.floor(j / 10 * oh) + 0.5 - oh / 2;
        const gx = cx + ox * Math.cos(m.angle) - oy * Math.sin(m.angle), gy = cy + ox * Math.sin(m.angle) + oy * Math.cos(m.angle);
        out.push(bloques.nombrado(...lienzoAFoto(g, gx / W, gy / H)));
      }
      return out;
    })();
    cropRect.activo = true;
    aplicarRecorteActual();
    const trasRaw = { raw: raw14Activo, vistos: mapa(palPrev) };
    return { previa, enRaw, tamPrevia, tamRaw, nombRaw, okRaw: coincide(enRaw, nombRaw), enmarcado, trasRaw, ok3: coincide(trasRaw.vistos, enmarcado),
      validos: nombRaw.filter((n) => n >= 0).length };
  });
  assert.ok(r.validos > 40, `puntos comprobados: ${r.validos}`);
  assert.ok(r.okRaw, `el modo RAW muestra los bloques que nombra la geometría: ${JSON.stringify(r)}`);
  assert.deepEqual(r.tamRaw.map((v, i) => Math.abs(v - r.tamPrevia[i]) <= 1), [true, true], "mismo tamaño en los dos modos");
  const iguales = r.previa.filter((v, k) => r.nombRaw[k] >= 0 && v === r.enRaw[k]).length;
  assert.equal(iguales, r.validos, "la vista previa horneada y el modo RAW muestran los mismos bloques");
  assert.equal(r.trasRaw.raw, false, "el recorte vuelve a la vista previa");
  assert.ok(r.ok3, `tras recortar en modo RAW la vista previa muestra lo enmarcado: ${JSON.stringify(r.trasRaw)} ${JSON.stringify(r.enmarcado)}`);
  assert.deepEqual(errores, []);
});

test("cortina antes que el recorte; soltar el giro de la foto es un paso; sin foto el recorte no hace nada", { skip }, async () => {
  const { page, errores } = await abrir();
  const sinFoto = await page.evaluate(() => {
    cropRect.activo = true;
    const antes = [glCanvas.width, historialUndo.length];
    aplicarRecorteActual();
    cropRect.activo = false;
    return [glCanvas.width, historialUndo.length].join() === antes.join();
  });
  assert.ok(sinFoto, "sin foto abierta no se hornea el escenario");
  await cargarBloques(page, 1, 480, 320);
  const caja = await page.evaluate(() => {
    flags.antesDespues = true; splitState.pos = 0.5; splitState.orient = "v";
    fijarProporcionCrop(0);
    const r = glCanvas.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  await page.mouse.move(caja.left + caja.width / 2 + 8, caja.top + caja.height * 0.15);
  await page.mouse.down();
  const durante = await page.evaluate(() => ({ cortina: splitState.dragging, corte: cropDragMode }));
  await page.mouse.move(caja.left + caja.width * 0.7, caja.top + caja.height * 0.15);
  await page.mouse.up();
  const pos = await page.evaluate(() => splitState.pos);
  assert.deepEqual(durante, { cortina: true, corte: "" }, "a 8 px de la línea arrastra la cortina, no el recorte");
  assert.ok(Math.abs(pos - 0.7) < 0.01, `la cortina sigue al puntero: ${pos}`);

  // The straightening handle 22 px above the frame's top edge.
  const asa = await page.evaluate(() => {
    flags.antesDespues = false;
    const pasos = historialUndo.length, r = overlayCanvas.getBoundingClientRect(), W = glCanvas.width;
    const s = W / r.width;
    return { pasos, x: r.left + (cropRect.x + cropRect.w / 2) * r.width, y: r.top + cropRect.y * r.height - 22, r: { left: r.left, width: r.width }, s };
  });
  await page.mouse.move(asa.x, asa.y);
  await page.mouse.down();
  const zona = await page.evaluate(() => cropDragMode);
  await page.mouse.move(asa.x + 60, asa.y + 25, { steps: 3 });
  await page.mouse.up();
  const tras = await page.evaluate(() => ({ rotFino: S.rotFino, pasos: historialUndo.length, modo: cropDragMode }));
  assert.equal(zona, "rotate_photo");
  assert.ok(tras.rotFino > 1, `enderezado: ${tras.rotFino}`);
  assert.equal(tras.pasos, asa.pasos + 1, "soltar el giro registra un paso");
  assert.equal(tras.modo, "");
  assert.deepEqual(errores, []);
});

test("cuentagotas, selector de tono y pincel", { skip }, async () => {
  const { page, errores } = await abrir();
  const url = await page.evaluate(() => {
    const c = document.createElement("canvas");
    c.width = 40; c.height = 30;
    const x = c.getContext("2d");
    x.fillStyle = "rgb(100,110,130)"; x.fillRect(0, 0, 40, 30);
    x.fillStyle = "rgb(0,0,0)"; x.fillRect(0, 20, 10, 10);
    x.fillStyle = "rgb(200,60,60)"; x.fillRect(39, 0, 1, 1);
    return c.toDataURL("image/png");
  });
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/quill/gris.png", ancho: 40, alto: 30, data_url: url }));
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/quill/gris.png" && imagenOriginalFuente);
  const caja = await page.evaluate(() => { const r = glCanvas.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; });
  const clic = async (fx, fy) => { await page.mouse.click(caja.left + fx * caja.width, caja.top + fy * caja.height); };
  const armar = () => page.evaluate(() => { S.temp = 0; S.matiz = 0; renderGPU(); toggleCuentagotas(); });

  await armar();
  const pixel = await page.evaluate(() => Array.from(pixelRenderBajoCliente(glCanvas.getBoundingClientRect().left + 20, glCanvas.getBoundingClientRect().top + 5)).slice(0, 3));
  assert.deepEqual(pixel, [100, 110, 130], "el revelado neutro deja el gris tal cual");
  await clic(0.5, 0.2);
  const gris = await page.evaluate(() => ({ temp: S.temp, matiz: S.matiz, armado: modoCuentagotas }));
  assert.ok(Math.abs(gris.temp - 0.119) < 0.001 && Math.abs(gris.matiz + 0.024) < 0.001, JSON.stringify(gris));
  assert.equal(gris.armado, false);

  await armar();
  await clic(0.9999, 0);
  const esquina = await page.evaluate(() => ({ temp: S.temp, matiz: S.matiz }));
  const esperado = await page.evaluate(() => ajusteCuentagotas(200, 60, 60, 0, 0));
  assert.ok(Math.abs(esquina.temp - esperado.temp) < 1e-9 && Math.abs(esquina.matiz - esperado.matiz) < 1e-9, "el borde superior derecho lee ese píxel");

  await armar();
  await clic(0.1, 0.9);
  assert.deepEqual(await page.evaluate(() => [S.temp, S.matiz]), [0, 0], "negro no cambia nada");

  // Tone picker: a point within 0.05 of the picked tone is lifted, none added.
  const tono = await page.evaluate(() => {
    S.curvaCanal = "rgb";
    const t = tonoDeCanal(100, 110, 130, "rgb");
    S.curvas.rgb = [[0, 0], [t + 0.03, t + 0.03], [1, 1]];
    actualizarLutCurvas(); renderGPU();
    modoSelectorCurva = true;
    return { t, pasos: historialUndo.length };
  });
  await page.mouse.move(caja.left + caja.width * 0.5, caja.top + caja.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(caja.left + caja.width * 0.5, caja.top + caja.height * 0.3 - 90, { steps: 3 });
  await page.mouse.up();
  const curva = await page.evaluate(() => ({ pts: S.curvas.rgb.map((p) => p.slice()), pasos: historialUndo.length }));
  assert.equal(curva.pts.length, 3, "no se agrega un punto");
  assert.ok(Math.abs(curva.pts[1][1] - (tono.t + 0.03 + 0.5)) < 0.02, `el punto sube 90 px = media escala: ${curva.pts[1][1]}`);
  assert.equal(curva.pasos, tono.pasos + 1);

  // Brush dabs on the mask canvas.
  const pincel = await page.evaluate(() => {
    modoSelectorCurva = false;
    const alfa = (x, y) => maskCtx.getImageData(x, y, 1, 1).data[3];
    const radio = () => { let r = 0; while (r < 60 && alfa(256 + r, 170) > 0) r++; return r; };
    const out = {};
    Object.assign(S, { maskDureza: 1, maskFlujo: 1 });
    for (const t of [64, 12]) { maskCtx.clearRect(0, 0, 512, 341); S.maskTam = t; pintarPuntoMascara(0.5, 170.5 / 341, false); out[t] = radio(); }
    maskCtx.clearRect(0, 0, 512, 341); S.maskTam = 200;
    pintarPuntoMascara(0.5, 170.5 / 341, false);
    const r = 200 / 1024 * 512 * 0.5;
    out.opaco = alfa(Math.round(256 + 0.8 * r), 170);
    out.borde = alfa(Math.round(256 + 0.98 * r), 170);
    disciplinaActual = "mascara";
    sincronizarPointerOverlay();
    S.maskModo = "pintar";
    const ov = overlayCanvas.getBoundingClientRect();
    return { ...out, ov: { left: ov.left, top: ov.top, width: ov.width, height: ov.height } };
  });
  assert.equal(pincel[64], 16, "maskTam 64: radio 16");
  assert.equal(pincel[12], 4, "maskTam 12: radio mínimo 4");
  assert.equal(pincel.opaco, 255, "dureza 1 y flujo 1: opaco hasta el 85 % del radio");
  assert.ok(pincel.borde < 80, `se desvanece en el borde: ${pincel.borde}`);
  await page.keyboard.down("Alt");
  await page.mouse.move(pincel.ov.left + pincel.ov.width / 2, pincel.ov.top + pincel.ov.height * (170.5 / 341));
  await page.mouse.down();
  await page.mouse.up();
  await page.keyboard.up("Alt");
  assert.equal(await page.evaluate(() => maskCtx.getImageData(256, 170, 1, 1).data[3]), 0, "Alt borra aunque el modo sea pintar");
  assert.deepEqual(errores, []);
});

test("scopes: lectura por filas, una actualización tras renders seguidos, sin foto solo el fondo, pasos del mini histograma", { skip }, async () => {
  const { page, errores } = await abrir({ reloj: true });
  await page.evaluate(() => {
    window.lecturas = { bytes: 0, llamadas: 0 };
    const orig = WebGL2RenderingContext.prototype.readPixels;
    WebGL2RenderingContext.prototype.readPixels = function (x, y, w, h, ...r) {
      lecturas.bytes += w * h * 4; lecturas.llamadas++;
      return orig.call(this, x, y, w, h, ...r);
    };
    const hc = document.createElement("canvas");
    hc.id = "histCanvas"; hc.width = 260; hc.height = 86;
    document.body.append(hc);
  });
  // Without a photo the vectorscope draws its background and reads no frame.
  const vacio = await page.evaluate(() => {
    imagenOriginalFuente = null;
    cambiarScope("vect");
    lecturas.bytes = 0;
    dibujarVectorscopioOKLCH();
    return { bytes: lecturas.bytes, imagen: !!vectState.lastImg, cifras: document.getElementById("vectStats").textContent };
  });
  assert.deepEqual(vacio, { bytes: 0, imagen: true, cifras: "" });

  // The scopes read at most 86 rows (the vectorscope's grid): within a sixteenth of any frame
  // from about 1400 rows up (24 MP photos have 4000). A narrow tall photo keeps renders cheap.
  const url = await page.evaluate(() => bloques.dataUrl(64, 1600));
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/quill/grande.png", ancho: 64, alto: 1600, data_url: url }));
  await page.clock.runFor(200);
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/quill/grande.png" && imagenOriginalFuente);
  const bytes = await page.evaluate(() => {
    const frame = gl.drawingBufferWidth * gl.drawingBufferHeight * 4, out = { frame };
    for (const [n, f] of [["mini", dibujarMiniHistograma], ["vect", dibujarVectorscopioOKLCH], ["rgb", dibujarHistogramaRGB]]) {
      lecturas.bytes = 0; f(); out[n] = lecturas.bytes;
    }
    lecturas.bytes = 0;
    vectState.probe = { a: 0.05, b: 0.02 };
    dibujarProbeVectorscopio();
    out.probe = lecturas.bytes;
    const r = glCanvas.getBoundingClientRect();
    lecturas.bytes = 0;
    pixelRenderBajoCliente(r.left + 10, r.top + 10);
    out.pixel = lecturas.bytes;
    return out;
  });
  for (const n of ["mini", "vect", "rgb"]) {
    assert.ok(bytes[n] > 0 && bytes[n] <= bytes.frame / 16, `${n}: ${bytes[n]} bytes de ${bytes.frame}`);
  }
  assert.equal(bytes.probe, 0, "la sonda redibuja sin leer el frame");
  assert.equal(bytes.pixel, 4, "un píxel por movimiento");

  await page.evaluate(() => cambiarScope("hist"));
  await page.clock.runFor(100);
  await page.evaluate(() => { lecturas.llamadas = 0; });
  for (let i = 0; i < 5; i++) { await page.evaluate(() => renderGPU()); await page.clock.runFor(16); }
  const antes = await page.evaluate(() => lecturas.llamadas);
  await page.clock.runFor(100);
  const filas = await page.evaluate(() => ({ llamadas: lecturas.llamadas, filas: indicesMuestreo(gl.drawingBufferHeight, pasoMuestreo(gl.drawingBufferHeight, 56)).length }));
  assert.equal(antes, 0, "ninguna lectura mientras siguen los renders");
  assert.equal(filas.llamadas, filas.filas, "una actualización: una lectura por fila muestreada");

  // Mini histogram: a drag that moved is one step; a press and release none.
  const cv = await page.evaluate(() => { const r = document.getElementById("miniHistCanvas").getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height, pasos: historialUndo.length }; });
  const x = cv.left + cv.width * 0.5, y = cv.top + cv.height / 2;
  await page.mouse.move(x, y); await page.mouse.down(); await page.mouse.up();
  const sinMover = await page.evaluate(() => historialUndo.length);
  await page.mouse.move(x, y); await page.mouse.down();
  await page.mouse.move(x + 50, y, { steps: 2 }); await page.mouse.up();
  const movido = await page.evaluate(() => ({ pasos: historialUndo.length, ev: S.ev, label: historialUndo[historialUndo.length - 1].label }));
  assert.equal(sinMover, cv.pasos, "presionar y soltar no registra");
  assert.deepEqual(movido, { pasos: cv.pasos + 1, ev: 0.7, label: "Histograma: Exposición" });
  assert.deepEqual(errores, []);
});

test("bloque de monocromía con colores hostiles: ningún elemento ni atributo de más", { skip }, async () => {
  const { page, errores } = await abrir();
  const r = await page.evaluate(() => {
    const forma = (estado) => {
      S = Object.assign(estadoDefecto(), { monoCapaAbierta: true, monoCapaModo: 1 }, estado);
      const d = document.createElement("div");
      d.innerHTML = renderBloqueCapaMonocromo();
      return { forma: [...d.querySelectorAll("*")].map((el) => el.tagName + "[" + [...el.attributes].map((a) => a.name).join(",") + "]"), color: d.querySelector("#monoCapaHex2").value };
    };
    const limpio = forma({});
    const hostil = forma({ monoCapaHex: '#fff" onmouseover="alert(1)', monoCapaHex2: "<img src=x onerror=alert(1)>" });
    const hostil2 = forma({ monoCapaHex2: '#fff" onmouseover="alert(1)', monoCapaHex: "<img src=x onerror=alert(1)>" });
    return { limpio, hostil, hostil2 };
  });
  assert.deepEqual(r.hostil.forma, r.limpio.forma);
  assert.deepEqual(r.hostil2.forma, r.limpio.forma);
  assert.equal(r.hostil.color, "#ffffff");
  assert.deepEqual(errores, []);
});
