/* The one geometry of the stage. Canvas fractions (0,0 top-left, 1,1 bottom-right of the developed
 * picture) to photo fractions (the same corners of the photo texture) exactly as the develop
 * shader's geometria() does it, and back:
 *   RAW crop (centre, size, angle turned in pixel-aspect space) -> mirror -> clockwise quarter
 *   turns -> straightening with the zoom that keeps the turned photo filling the frame.
 * The crop bake's canvas-2D steps, the accumulated crop record, and the client -> drawing-buffer
 * pixel and client -> overlay fraction mappings of the tools derive from here. Pure: loads in
 * Node. Angles: `rotFino` in degrees, crop angles in radians; positive turns clockwise on screen. */

const UMBRAL_ANGULO = 0.0001;   // radians below which the shader skips a turn
const UMBRAL_CORTE = 0.001;     // a crop narrower than this fraction counts as none

function finitoO(v, d) { return typeof v === "number" && Number.isFinite(v) ? v : d; }

// Quarter turns as the shader reads them: int(x + 0.5) & 3.
function cuartosDe(rot90) { return Math.trunc(finitoO(rot90, 0) + 0.5) & 3; }

// Zoom of a straightening by th radians on a frame of aspect asp (symmetric in asp and 1/asp).
function zoomEnderezado(th, asp) {
  const c = Math.abs(Math.cos(th)), s = Math.abs(Math.sin(th));
  return Math.max(c + s / asp, c + s * asp);
}

/* The geometry a render uses: S's quarter turns, mirrors and straightening, the photo texture's
 * size (texAncho x texAlto, unturned) and the RAW crop (a `corteRaw` record, or null).
 * Both aspects come from the texture: the crop turns in the turned picture's aspect, the
 * straightening in the photo's own. */
function geometriaDe(S, texAncho, texAlto, corte) {
  const q = cuartosDe(S ? S.rot90 : 0);
  const aspFoto = Math.max(1, finitoO(texAncho, 1)) / Math.max(1, finitoO(texAlto, 1));
  const c = corte && typeof corte === "object" && finitoO(corte.w, 0) > UMBRAL_CORTE ? {
    cx: finitoO(corte.cx, 0.5), cy: finitoO(corte.cy, 0.5), w: finitoO(corte.w, 1), h: finitoO(corte.h, 1),
    ang: finitoO(corte.ang, 0),
  } : null;
  return {
    q, flipH: !!(S && S.flipH), flipV: !!(S && S.flipV),
    th: finitoO(S ? S.rotFino : 0, 0) * Math.PI / 180,
    aspFoto, aspGirado: (q & 1) ? 1 / aspFoto : aspFoto, corte: c,
  };
}

// v turned by a radians in a space whose x is stretched by asp (pixel-aspect rotation).
function girarEnAspecto(x, y, a, asp) {
  if (Math.abs(a) <= UMBRAL_ANGULO) return [x, y];
  const c = Math.cos(a), s = Math.sin(a);
  const px = x * asp;
  return [(px * c - y * s) / asp, px * s + y * c];
}

// Canvas fraction -> photo fraction (the shader's geometria()).
function lienzoAFoto(g, u, v) {
  if (g.corte) {
    const k = g.corte;
    const [px, py] = girarEnAspecto((u - 0.5) * k.w, (v - 0.5) * k.h, k.ang, g.aspGirado);
    u = k.cx + px;
    v = k.cy + py;
  }
  if (g.flipH) u = 1 - u;
  if (g.flipV) v = 1 - v;
  if (g.q === 1) [u, v] = [v, 1 - u];
  else if (g.q === 2) [u, v] = [1 - u, 1 - v];
  else if (g.q === 3) [u, v] = [1 - v, u];
  if (Math.abs(g.th) > UMBRAL_ANGULO) {
    const z = zoomEnderezado(g.th, g.aspFoto);
    const [x, y] = girarEnAspecto((u - 0.5) / z, (v - 0.5) / z, g.th, g.aspFoto);
    u = x + 0.5;
    v = y + 0.5;
  }
  return [u, v];
}

// Photo fraction -> canvas fraction (the inverse of lienzoAFoto).
function fotoALienzo(g, x, y) {
  let u = x, v = y;
  if (Math.abs(g.th) > UMBRAL_ANGULO) {
    const z = zoomEnderezado(g.th, g.aspFoto);
    const [a, b] = girarEnAspecto(u - 0.5, v - 0.5, -g.th, g.aspFoto);
    u = a * z + 0.5;
    v = b * z + 0.5;
  }
  if (g.q === 1) [u, v] = [1 - v, u];
  else if (g.q === 2) [u, v] = [1 - u, 1 - v];
  else if (g.q === 3) [u, v] = [v, 1 - u];
  if (g.flipH) u = 1 - u;
  if (g.flipV) v = 1 - v;
  if (g.corte) {
    const k = g.corte;
    const [px, py] = girarEnAspecto(u - k.cx, v - k.cy, -k.ang, g.aspGirado);
    u = px / k.w + 0.5;
    v = py / k.h + 0.5;
  }
  return [u, v];
}

/* The canvas-2D steps that bake a crop: the frame `marco` ({x, y, w, h, angle} as fractions of
 * the W x H stage) cut out of the photo under the geometry g (its crop is ignored: the source
 * is the photo the stage shows), into an outW x outH canvas. Steps are [name, ...args] for
 * translate, scale and rotate, ending with ["dibujar", x, y, w, h]: the source's whole area
 * into that box. Order: the frame (translate, rotate(-a), back to the stage centre), then the
 * photo's own geometry from the shared mapping: scale(zoom) -> mirror -> quarter turns ->
 * rotate(-straightening) -> draw. */
function pasosHorneadoCorte(g, marco, W, H, outW, outH) {
  const a = finitoO(marco.angle, 0);
  const cx = (marco.x + marco.w / 2) * W, cy = (marco.y + marco.h / 2) * H;
  const pasos = [["translate", outW / 2, outH / 2]];
  if (a !== 0) pasos.push(["rotate", -a]);
  pasos.push(["translate", W / 2 - cx, H / 2 - cy]);
  if (Math.abs(g.th) > UMBRAL_ANGULO) {
    const z = zoomEnderezado(g.th, W / Math.max(H, 1));
    pasos.push(["scale", z, z]);
  }
  if (g.flipH || g.flipV) pasos.push(["scale", g.flipH ? -1 : 1, g.flipV ? -1 : 1]);
  if (g.q) pasos.push(["rotate", g.q * Math.PI / 2]);
  if (Math.abs(g.th) > UMBRAL_ANGULO) pasos.push(["rotate", -g.th]);
  const bw = g.q & 1 ? H : W, bh = g.q & 1 ? W : H;
  pasos.push(["dibujar", -bw / 2, -bh / 2, bw, bh]);
  return pasos;
}

// The affine matrix [a, b, c, d, e, f] (canvas-2D order) of the steps before "dibujar".
function matrizDePasos(pasos) {
  let m = [1, 0, 0, 1, 0, 0];
  const por = (n) => [m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3], m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]];
  for (const [op, ...x] of pasos) {
    if (op === "translate") m = por([1, 0, 0, 1, x[0], x[1]]);
    else if (op === "scale") m = por([x[0], 0, 0, x[1], 0, 0]);
    else if (op === "rotate") m = por([Math.cos(x[0]), Math.sin(x[0]), -Math.sin(x[0]), Math.cos(x[0]), 0, 0]);
  }
  return m;
}

// Runs the steps on a 2-D context, drawing `fuente` at the last one.
function aplicarPasosHorneado(ctx, pasos, fuente) {
  for (const [op, ...x] of pasos) {
    if (op === "dibujar") ctx.drawImage(fuente, x[0], x[1], x[2], x[3]);
    else ctx[op](...x);
  }
}

/* The accumulated crop after framing `marco` on a W x H stage. Without a previous crop it is the
 * frame itself with the geometry it was made under; after a previous crop p the frame's centre
 * offset turns with p's angle in the full picture's pixel aspect (as the shader turns it) and
 * p's geometry stays. */
function componerCorteRaw(previo, marco, geo, W, H) {
  const ncx = marco.x + marco.w / 2, ncy = marco.y + marco.h / 2, a = finitoO(marco.angle, 0);
  if (!previo || typeof previo !== "object" || !(finitoO(previo.w, 0) > UMBRAL_CORTE)) {
    return { cx: ncx, cy: ncy, w: marco.w, h: marco.h, ang: a,
      rot90: geo.rot90, rotFino: geo.rotFino, flipH: geo.flipH, flipV: geo.flipV };
  }
  const p = previo;
  const asp = (W / p.w) / Math.max(H / p.h, 1e-9);
  const [dx, dy] = girarEnAspecto((ncx - 0.5) * p.w, (ncy - 0.5) * p.h, finitoO(p.ang, 0), asp);
  return { cx: p.cx + dx, cy: p.cy + dy, w: p.w * marco.w, h: p.h * marco.h, ang: finitoO(p.ang, 0) + a,
    rot90: p.rot90, rotFino: p.rotFino, flipH: p.flipH, flipV: p.flipV };
}

/* Client position -> drawing-buffer pixel {x, y} (rows counted from the bottom, as readPixels
 * wants them), clamped into the buffer; null while the displayed box or the buffer is empty.
 * caja: the canvas's client rectangle, which already carries the zoom and pan. */
function clienteAPixelBuffer(caja, clientX, clientY, anchoBuffer, altoBuffer) {
  if (!caja || !(caja.width > 0) || !(caja.height > 0) || !(anchoBuffer > 0) || !(altoBuffer > 0)) return null;
  const fx = (clientX - caja.left) / caja.width, fy = (clientY - caja.top) / caja.height;
  const x = Math.min(anchoBuffer - 1, Math.max(0, Math.floor(fx * anchoBuffer)));
  const y = Math.min(altoBuffer - 1, Math.max(0, Math.floor((1 - fy) * altoBuffer)));
  return { x, y };
}

// Client position -> fractions of a displayed element's box (unclamped); null while it has no size.
function clienteAFraccion(caja, clientX, clientY) {
  if (!caja || !(caja.width > 0) || !(caja.height > 0)) return null;
  return { x: (clientX - caja.left) / caja.width, y: (clientY - caja.top) / caja.height };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    cuartosDe, zoomEnderezado, geometriaDe, lienzoAFoto, fotoALienzo, girarEnAspecto,
    pasosHorneadoCorte, matrizDePasos, aplicarPasosHorneado, componerCorteRaw,
    clienteAPixelBuffer, clienteAFraccion,
  };
}
