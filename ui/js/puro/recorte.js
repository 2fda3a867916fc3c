/* Crop-frame arithmetic: fitting the turned frame inside the picture, ratio presets, the hit
 * test of its handles and the drags. A frame is {x, y, w, h, angle, ratioLock}: top-left corner
 * and size as fractions of the W x H picture before its turn, angle in radians about its centre.
 * Pure: no DOM; loads in Node too. */

const PRESETS_RECORTE = [["Libre", 0], ["IG 4:5", 4 / 5], ["Story 9:16", 9 / 16], ["1:1", 1], ["16:9", 16 / 9], ["Pin 2:3", 2 / 3], ["3:4", 3 / 4]];
const ANGULO_MARCO_MAX = Math.PI / 4;

function limitar(v, a, b) { return Math.min(b, Math.max(a, v)); }

// The frame shrunk and moved until its four turned corners lie inside the picture.
function ajustarMarco(m, W, H) {
  let pw = Math.max(24, m.w * W), ph = Math.max(24, m.h * H);
  let cx = (m.x + m.w / 2) * W, cy = (m.y + m.h / 2) * H;
  const c = Math.abs(Math.cos(m.angle || 0)), s = Math.abs(Math.sin(m.angle || 0));
  let ex = pw / 2 * c + ph / 2 * s, ey = pw / 2 * s + ph / 2 * c;
  if (ex > W / 2 || ey > H / 2) {
    const k = Math.min((W / 2) / Math.max(ex, 0.0001), (H / 2) / Math.max(ey, 0.0001));
    pw *= k; ph *= k; ex *= k; ey *= k;
  }
  cx = limitar(cx, ex, W - ex);
  cy = limitar(cy, ey, H - ey);
  return Object.assign({}, m, { x: (cx - pw / 2) / W, y: (cy - ph / 2) / H, w: pw / W, h: ph / H });
}

// The centred frame of a ratio preset (width / height in pixels; 0 or less: free).
function marcoDePreset(ratio, W, H) {
  if (!(ratio > 0)) return { x: 0.06, y: 0.06, w: 0.88, h: 0.88 };
  const R = W / Math.max(H, 1);
  let w = 0.92, h = 0.92 * R / ratio;
  if (h > 0.92) { h = 0.92; w = 0.92 * ratio / R; }
  return { x: (1 - w) / 2, y: (1 - h) / 2, w, h };
}

// A point (pixels) in the frame's own axes: origin at its centre, turned back by its angle.
function enEjesDelMarco(m, px, py, W, H) {
  const a = m.angle || 0, dx = px - (m.x + m.w / 2) * W, dy = py - (m.y + m.h / 2) * H;
  return [dx * Math.cos(a) + dy * Math.sin(a), -dx * Math.sin(a) + dy * Math.cos(a)];
}

/* The handle under the pointer (fractions mx, my of the picture), tolerances in screen pixels
 * (s = picture pixels per screen pixel): "tl", "tr", "bl", "br", "rotate_photo", "rotate_crop",
 * "t", "b", "l", "r", "move", or "". */
function zonaDelMarco(m, mx, my, W, H, s) {
  const [lx, ly] = enEjesDelMarco(m, mx * W, my * H, W, H);
  const hw = m.w * W / 2, hh = m.h * H / 2;
  const esquinas = [["tl", -hw, -hh], ["tr", hw, -hh], ["bl", -hw, hh], ["br", hw, hh]];
  for (const [z, x, y] of esquinas) if (Math.hypot(lx - x, ly - y) <= 12 * s) return z;
  if (Math.hypot(lx, ly + hh + 22 * s) <= 14 * s) return "rotate_photo";
  const dentro = Math.abs(lx) <= hw && Math.abs(ly) <= hh;
  const cerca = Math.min(...esquinas.map(([, x, y]) => Math.hypot(lx - x, ly - y)));
  if (!dentro && cerca > 12 * s && cerca <= 38 * s) return "rotate_crop";
  const entreX = Math.abs(lx) <= hw, entreY = Math.abs(ly) <= hh;
  if (entreX && Math.abs(ly + hh) <= 12 * s) return "t";
  if (entreX && Math.abs(ly - hh) <= 12 * s) return "b";
  if (entreY && Math.abs(lx + hw) <= 12 * s) return "l";
  if (entreY && Math.abs(lx - hw) <= 12 * s) return "r";
  return dentro ? "move" : "";
}

const CURSORES_ZONA = { tl: "nwse-resize", br: "nwse-resize", tr: "nesw-resize", bl: "nesw-resize", t: "ns-resize", b: "ns-resize",
  l: "ew-resize", r: "ew-resize", move: "move", rotate_crop: "grab", rotate_photo: "grab" };
function cursorDeZona(z) { return CURSORES_ZONA[z] || "default"; }

function envolverAngulo(d, medio) {
  let x = d;
  while (x > medio) x -= 2 * medio;
  while (x < -medio) x += 2 * medio;
  return x;
}

/* A move, edge or corner drag: ini the frame at the press, dx, dy the pointer's displacement in
 * fractions; bloqueo the ratio kept (the preset's, or the starting one while Alt or Shift is
 * held, else 0). Returns the fitted frame. */
function arrastrarMarco(zona, ini, dx, dy, W, H, bloqueo) {
  if (zona === "move") return ajustarMarco(Object.assign({}, ini, { x: ini.x + dx, y: ini.y + dy }), W, H);
  const a = ini.angle || 0, cs = Math.cos(a), sn = Math.sin(a);
  const ldx = dx * W * cs + dy * H * sn, ldy = -dx * W * sn + dy * H * cs;
  const min = Math.max(32, 0.08 * Math.min(W, H));
  const w0 = ini.w * W, h0 = ini.h * H, L = bloqueo > 0 ? bloqueo : 0;
  let nw = w0, nh = h0, sx = 0, sy = 0;
  if (zona === "r" || zona === "l") {
    const sg = zona === "r" ? 1 : -1;
    nw = Math.max(min, w0 + sg * ldx);
    sx = sg * (nw - w0) / 2;
    if (L) nh = Math.max(min, nw / L);
  } else if (zona === "b" || zona === "t") {
    const sg = zona === "b" ? 1 : -1;
    nh = Math.max(min, h0 + sg * ldy);
    sy = sg * (nh - h0) / 2;
    if (L) nw = Math.max(min, nh * L);
  } else {
    const sgx = zona === "tr" || zona === "br" ? 1 : -1, sgy = zona === "bl" || zona === "br" ? 1 : -1;
    nw = Math.max(min, w0 + sgx * ldx);
    nh = Math.max(min, h0 + sgy * ldy);
    if (L) { nh = Math.max(min, nw / L); nw = nh * L; }
    sx = sgx * (nw - w0) / 2;
    sy = sgy * (nh - h0) / 2;
  }
  const cx = (ini.x + ini.w / 2) * W + sx * cs - sy * sn, cy = (ini.y + ini.h / 2) * H + sx * sn + sy * cs;
  return ajustarMarco(Object.assign({}, ini, { x: (cx - nw / 2) / W, y: (cy - nh / 2) / H, w: nw / W, h: nh / H }), W, H);
}

// The frame's angle after a "rotate_crop" drag whose pointer turned by d radians about its centre.
function anguloMarcoTrasGiro(anguloIni, d) {
  return limitar(anguloIni + envolverAngulo(d, Math.PI), -ANGULO_MARCO_MAX, ANGULO_MARCO_MAX);
}

// The straightening after a "rotate_photo" drag turned by d radians (degrees, one decimal, ±45).
function enderezadoTrasGiro(rotFinoIni, d) {
  const g = envolverAngulo(d * 180 / Math.PI, 180);
  return limitar(Math.round(((Number(rotFinoIni) || 0) + g) * 10) / 10, -45, 45);
}

// Output size of a bake: the frame's pixels, at least 16 a side.
function tamanoRecorte(m, W, H) {
  return { w: Math.max(16, Math.round(m.w * W)), h: Math.max(16, Math.round(m.h * H)) };
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = {
    PRESETS_RECORTE, ajustarMarco, marcoDePreset, zonaDelMarco, cursorDeZona, arrastrarMarco,
    anguloMarcoTrasGiro, enderezadoTrasGiro, tamanoRecorte, enEjesDelMarco,
  };
}
