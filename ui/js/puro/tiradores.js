/* Handles of the radial and linear sub-masks: where they sit, what dragging one does, and the
 * radial outline. Positions are fractions of the developed picture (0,0 top-left), the frame the
 * shader's masks use; the ellipse is turned in those fractions exactly as the shader turns it,
 * so on a non-square picture the drawn outline is the mask's own edge. Pure: loads in Node. */

const RADIO_MIN_TIRADOR = 0.04, RADIO_MAX_TIRADOR = 0.95;
const SEPARACION_TIRADOR_GIRO = 0.075;

function acotarT(v, lo, hi) { return Math.min(hi, Math.max(lo, v)); }
function numT(v, d) { return typeof v === "number" && Number.isFinite(v) ? v : d; }

function geometriaRadial(sm) {
  return { cx: numT(sm.rcx, 0.5), cy: numT(sm.rcy, 0.5), rx: numT(sm.rrx, 0.30), ry: numT(sm.rry, 0.30),
    r: numT(sm.rot, 0) * Math.PI / 180 };
}

function geometriaLineal(sm) {
  return { x0: numT(sm.gx0, 0.5), y0: numT(sm.gy0, 0.15), x1: numT(sm.gx1, 0.5), y1: numT(sm.gy1, 0.75) };
}

// Handle points of a radial sub-mask (centre plus an offset turned by rot).
function puntosRadial(sm) {
  const g = geometriaRadial(sm);
  const c = Math.cos(g.r), s = Math.sin(g.r);
  const p = (dx, dy) => ({ x: g.cx + dx * c - dy * s, y: g.cy + dx * s + dy * c });
  return { rcenter: { x: g.cx, y: g.cy }, rrx: p(g.rx, 0), rry: p(0, g.ry),
    rrot: p(0, -(g.ry + SEPARACION_TIRADOR_GIRO)), tope: p(0, -g.ry) };
}

function puntosLineal(sm) {
  const g = geometriaLineal(sm);
  return { g0: { x: g.x0, y: g.y0 }, gmid: { x: (g.x0 + g.x1) / 2, y: (g.y0 + g.y1) / 2 }, g1: { x: g.x1, y: g.y1 } };
}

// The radial outline as n points: (rrx·cos t, rry·sin t) turned by rot about the centre.
function contornoRadial(sm, n = 96) {
  const g = geometriaRadial(sm);
  const c = Math.cos(g.r), s = Math.sin(g.r);
  const puntos = [];
  for (let k = 0; k < n; k++) {
    const t = 2 * Math.PI * k / n;
    const a = g.rx * Math.cos(t), b = g.ry * Math.sin(t);
    puntos.push({ x: g.cx + a * c - b * s, y: g.cy + a * s + b * c });
  }
  return puntos;
}

// The shader's distance of a point from a radial sub-mask (1 on its edge).
function distanciaRadial(sm, x, y) {
  const g = geometriaRadial(sm);
  const c = Math.cos(g.r), s = Math.sin(g.r);
  const px = x - g.cx, py = y - g.cy;
  const qx = px * c + py * s, qy = -px * s + py * c;
  return Math.hypot(qx / Math.max(g.rx, 0.02), qy / Math.max(g.ry, 0.02));
}

/* The fields a drag of handle `nombre` writes, for the pointer at (u, v) (clamped to 0..1).
 * inicio: {a, b, gx0, gy0, gx1, gy1}, the pointer and the gradient ends when the drag began. */
function arrastrarTirador(sm, nombre, u0, v0, inicio) {
  const u = acotarT(u0, 0, 1), v = acotarT(v0, 0, 1);
  const g = geometriaRadial(sm);
  const c = Math.cos(g.r), s = Math.sin(g.r);
  const dx = u - g.cx, dy = v - g.cy;
  switch (nombre) {
    case "rcenter": return { rcx: u, rcy: v };
    case "rrx": return { rrx: acotarT(Math.abs(dx * c + dy * s), RADIO_MIN_TIRADOR, RADIO_MAX_TIRADOR) };
    case "rry": return { rry: acotarT(Math.abs(-dx * s + dy * c), RADIO_MIN_TIRADOR, RADIO_MAX_TIRADOR) };
    case "rrot": {
      let grados = Math.round(Math.atan2(dy, dx) * 180 / Math.PI + 90);
      if (grados > 180) grados -= 360;
      if (grados < -180) grados += 360;
      return { rot: grados };
    }
    case "g0": return { gx0: u, gy0: v };
    case "g1": return { gx1: u, gy1: v };
    case "gmid": {
      const mx = u - inicio.a, my = v - inicio.b;
      return { gx0: acotarT(inicio.gx0 + mx, 0, 1), gy0: acotarT(inicio.gy0 + my, 0, 1),
        gx1: acotarT(inicio.gx1 + mx, 0, 1), gy1: acotarT(inicio.gy1 + my, 0, 1) };
    }
    default: return {};
  }
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { puntosRadial, puntosLineal, contornoRadial, distanciaRadial, arrastrarTirador, geometriaLineal };
}
