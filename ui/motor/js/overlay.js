/* Overlay over the developed picture (crop mesh, brush ring, before/after curtain, composition
 * guides), the artboard's fit on the stage and the rulers. Strokes are scaled by the
 * canvas-to-screen factor so they stay hairline at any photo size. */

const ORO = "#d4af37";
const PHI = 1.61803398875;
const REGLA_GROSOR = 22;

const IC = (() => {
  const svg = (d) => `<svg class="ic" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">${d}</svg>`;
  return {
    pipeta: svg('<path d="M14.5 4.5l5 5"/><path d="M17 7l-9.5 9.5L5 19l-1-1 2.5-2.5L16 6"/><path d="M13 6l5 5"/>'),
    mira: svg('<circle cx="12" cy="12" r="7"/><path d="M12 2v3M12 19v3M2 12h3M19 12h3"/>'),
    pincel: svg('<path d="M19 4l1 1-9 9-2-2 9-9z"/><path d="M9 14c-2 0-4 1.5-4 4 0 1-1 2-2 2 3 1 7 0 7-3z"/>'),
    borrar: svg('<path d="M4 16l8-8 6 6-5 5H8z"/><path d="M13 19h7"/>'),
    limpiar: svg('<path d="M4 7h16"/><path d="M9 7V4h6v3"/><path d="M6 7l1 13h10l1-13"/>'),
    regla: svg('<rect x="2" y="8" width="20" height="8" rx="1"/><path d="M6 8v3M10 8v4M14 8v3M18 8v4"/>'),
    guia: svg('<rect x="3" y="3" width="18" height="18"/><path d="M9 3v18M15 3v18M3 9h18M3 15h18"/>'),
    mesa: svg('<rect x="3" y="3" width="18" height="18"/><rect x="7" y="7" width="10" height="10"/>'),
    lupa: svg('<circle cx="11" cy="11" r="6"/><path d="M20 20l-4.5-4.5"/>'),
  };
})();

// Globals of the canvas tools, which may not be in the document yet.
function posicionRatonRegla() { return typeof mouseRulerPos !== "undefined" && mouseRulerPos ? mouseRulerPos : { x: -1, y: -1 }; }
function modoArrastreCorte() { return typeof cropDragMode !== "undefined" ? cropDragMode : ""; }
function pincelActivo() { return typeof estaPintandoMascara === "function" && !!estaPintandoMascara(); }

// Fits the artboard and the photo into the stage area.
function sincronizarOverlay() {
  const wrap = document.getElementById("canvasWrap"), box = document.getElementById("artboardBox");
  if (!wrap || !box || !glCanvas || !glCanvas.width || !glCanvas.height) return;
  const margen = S.reglasActivas ? 68 : 48;
  const dispW = Math.max(80, wrap.clientWidth - margen), dispH = Math.max(80, wrap.clientHeight - margen);
  const cw = glCanvas.width, ch = glCanvas.height;
  if (!S.mesaPersonalizada) { S.mesaAnchoPx = cw; S.mesaAltoPx = ch; }
  const mw = Math.max(cw, Number(S.mesaAnchoPx) || 0), mh = Math.max(ch, Number(S.mesaAltoPx) || 0);
  const escala = Math.min(dispW / mw, dispH / mh);
  const vw = Math.max(16, Math.round(cw * escala)), vh = Math.max(16, Math.round(ch * escala));
  const padX = Math.max(0, Math.round(((mw - cw) / 2) * escala)), padY = Math.max(0, Math.round(((mh - ch) / 2) * escala));
  box.style.padding = `${padY}px ${padX}px`;
  glCanvas.style.width = vw + "px";
  glCanvas.style.height = vh + "px";
  if (overlayCanvas) {
    overlayCanvas.style.left = padX + "px";
    overlayCanvas.style.top = padY + "px";
    overlayCanvas.style.width = vw + "px";
    overlayCanvas.style.height = vh + "px";
  }
  actualizarMesaYReglas();
}

function actualizarMesaYReglas() {
  const box = document.getElementById("artboardBox");
  if (box) {
    const transparente = S.mesaFondoTipo === "transparente";
    box.classList.toggle("mesa-transparente", transparente);
    box.classList.toggle("mesa-cuadricula", S.mesaCuadricula === true);
    box.style.backgroundColor = transparente ? "#111115" : (S.mesaColor || "#080808");
  }
  const on = !!S.reglasActivas;
  for (const id of ["rulerTop", "rulerLeft"]) {
    const el = document.getElementById(id);
    if (el) el.style.display = on ? "block" : "none";
  }
  const esq = document.getElementById("rulerCorner");
  if (esq) {
    esq.style.display = on ? "flex" : "none";
    esq.textContent = S.unidadMedida || "px";
  }
  if (on) dibujarReglas();
}

function etiquetaRegla(u) { return String(Math.round(u * 10) / 10); }

function dibujarReglas() {
  if (!S.reglasActivas) return;
  const wrap = document.getElementById("canvasWrap"), box = document.getElementById("artboardBox");
  const top = document.getElementById("rulerTop"), left = document.getElementById("rulerLeft");
  if (!wrap || !box || !top || !left || !glCanvas) return;
  const anchoU = pxAUnidad(Math.max(glCanvas.width, Number(S.mesaAnchoPx) || 0));
  const altoU = pxAUnidad(Math.max(glCanvas.height, Number(S.mesaAltoPx) || 0));
  const rw = wrap.getBoundingClientRect(), rb = box.getBoundingClientRect();
  const raton = posicionRatonRegla();
  const estilo = (ctx) => { ctx.fillStyle = "#8b8880"; ctx.strokeStyle = "#3a3a44"; ctx.font = "9px sans-serif"; ctx.lineWidth = 1; };

  top.width = Math.max(10, Math.round(rw.width - REGLA_GROSOR));
  top.height = REGLA_GROSOR;
  let ctx = top.getContext("2d");
  ctx.clearRect(0, 0, top.width, top.height);
  estilo(ctx);
  let ox = rb.left - rw.left - REGLA_GROSOR;
  let escala = rb.width / Math.max(anchoU, 0.001);
  let paso = elegirPasoRegla(escala);
  ctx.beginPath();
  for (let u = 0; u <= anchoU + 1e-9; u += paso) {
    const x = Math.round(ox + u * escala) + 0.5;
    if (x < 0 || x > top.width) continue;
    ctx.moveTo(x, 11); ctx.lineTo(x, 22);
    ctx.fillText(etiquetaRegla(u), x + 2, 10);
  }
  ctx.stroke();
  if (raton && raton.x >= 0) { ctx.strokeStyle = ORO; ctx.beginPath(); ctx.moveTo(raton.x - REGLA_GROSOR + 0.5, 0); ctx.lineTo(raton.x - REGLA_GROSOR + 0.5, REGLA_GROSOR); ctx.stroke(); }

  left.width = REGLA_GROSOR;
  left.height = Math.max(10, Math.round(rw.height - REGLA_GROSOR));
  ctx = left.getContext("2d");
  ctx.clearRect(0, 0, left.width, left.height);
  estilo(ctx);
  const oy = rb.top - rw.top - REGLA_GROSOR;
  escala = rb.height / Math.max(altoU, 0.001);
  paso = elegirPasoRegla(escala);
  ctx.beginPath();
  for (let u = 0; u <= altoU + 1e-9; u += paso) {
    const y = Math.round(oy + u * escala) + 0.5;
    if (y < 0 || y > left.height) continue;
    ctx.moveTo(11, y); ctx.lineTo(22, y);
    ctx.save(); ctx.translate(9, y + 2); ctx.rotate(-Math.PI / 2); ctx.fillText(etiquetaRegla(u), 0, 0); ctx.restore();
  }
  ctx.stroke();
  if (raton && raton.y >= 0) { ctx.strokeStyle = ORO; ctx.beginPath(); ctx.moveTo(0, raton.y - REGLA_GROSOR + 0.5); ctx.lineTo(REGLA_GROSOR, raton.y - REGLA_GROSOR + 0.5); ctx.stroke(); }
}

function dibujarMallaCorte(ctx, W, H, sc) {
  const cr = cropRect;
  const cx = (cr.x + cr.w / 2) * W, cy = (cr.y + cr.h / 2) * H, cw = cr.w * W, ch = cr.h * H, a = cr.angle || 0;
  const esquina = (sx, sy) => {
    const x = sx * cw / 2, y = sy * ch / 2;
    return [cx + x * Math.cos(a) - y * Math.sin(a), cy + x * Math.sin(a) + y * Math.cos(a)];
  };
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, W, H);
  const e = [esquina(-1, -1), esquina(1, -1), esquina(1, 1), esquina(-1, 1)];
  ctx.moveTo(e[0][0], e[0][1]);
  for (let i = 1; i < 4; i++) ctx.lineTo(e[i][0], e[i][1]);
  ctx.closePath();
  ctx.fillStyle = "rgba(0,0,0,0.62)";
  ctx.fill("evenodd");
  ctx.translate(cx, cy);
  ctx.rotate(a);
  ctx.strokeStyle = ORO;
  ctx.fillStyle = ORO;
  ctx.lineWidth = Math.max(1.2, 1.3 * sc);
  ctx.strokeRect(-cw / 2, -ch / 2, cw, ch);
  const lado = Math.max(7, 8 * sc), ladoM = Math.max(5, 5.5 * sc);
  for (const [sx, sy] of [[-1, -1], [1, -1], [1, 1], [-1, 1]]) ctx.fillRect(sx * cw / 2 - lado / 2, sy * ch / 2 - lado / 2, lado, lado);
  for (const [sx, sy] of [[0, -1], [1, 0], [0, 1], [-1, 0]]) ctx.fillRect(sx * cw / 2 - ladoM / 2, sy * ch / 2 - ladoM / 2, ladoM, ladoM);
  ctx.lineWidth = Math.max(1, 1.2 * sc);
  ctx.beginPath(); ctx.moveTo(0, -ch / 2); ctx.lineTo(0, -ch / 2 - 15 * sc); ctx.stroke();
  ctx.beginPath(); ctx.arc(0, -ch / 2 - 22 * sc, 8 * sc, 0, 2 * Math.PI);
  ctx.fillStyle = "#0d0d0f"; ctx.fill(); ctx.stroke();
  ctx.beginPath(); ctx.arc(0, -ch / 2 - 22 * sc, 4 * sc, 0.3, 1.65 * Math.PI); ctx.stroke();
  const modo = modoArrastreCorte();
  if (modo === "rotate_crop" || modo === "rotate_photo") {
    ctx.strokeStyle = "rgba(212,175,55,0.26)";
    ctx.lineWidth = Math.max(0.8, 0.9 * sc);
    ctx.beginPath();
    for (let i = 1; i < 6; i++) {
      ctx.moveTo(-cw / 2 + (cw * i) / 6, -ch / 2); ctx.lineTo(-cw / 2 + (cw * i) / 6, ch / 2);
      ctx.moveTo(-cw / 2, -ch / 2 + (ch * i) / 6); ctx.lineTo(cw / 2, -ch / 2 + (ch * i) / 6);
    }
    ctx.stroke();
    const grados = modo === "rotate_crop" ? (a * 180) / Math.PI : Number(S.rotFino) || 0;
    const texto = (modo === "rotate_crop" ? "Malla " : "Foto ") + (grados >= 0 ? "+" : "") + grados.toFixed(1) + "°";
    ctx.fillStyle = "rgba(10,10,12,0.90)";
    ctx.strokeStyle = ORO;
    ctx.fillRect(-48 * sc, -12 * sc, 96 * sc, 24 * sc);
    ctx.strokeRect(-48 * sc, -12 * sc, 96 * sc, 24 * sc);
    ctx.fillStyle = ORO;
    ctx.font = `bold ${Math.round(11 * sc)}px sans-serif`;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(texto, 0, 0);
  }
  ctx.restore();
}

function dibujarAnilloPincel(ctx, W, H) {
  const cur = typeof cursorPincel !== "undefined" ? cursorPincel : null;
  if (!pincelActivo() || !cur || !cur.visible) return;
  ctx.beginPath();
  ctx.arc(cur.x * W, cur.y * H, ((Number(S.maskTam) || 64) / 1024) * W / 2, 0, 2 * Math.PI);
  ctx.strokeStyle = S.maskModo === "borrar" ? "#60a5fa" : ORO;
  ctx.lineWidth = Math.max(1.5, W / 650);
  ctx.stroke();
}

function insignia(ctx, x, y, s, texto) {
  const despues = texto === "DESPUÉS";
  ctx.fillStyle = "rgba(8,8,10,0.72)";
  ctx.fillRect(x, y, 58 * s, 18 * s);
  ctx.lineWidth = 0.9 * s;
  ctx.strokeStyle = despues ? "rgba(212,175,55,0.55)" : "rgba(255,255,255,0.16)";
  ctx.strokeRect(x, y, 58 * s, 18 * s);
  ctx.fillStyle = despues ? ORO : "#b8b4aa";
  ctx.font = `600 ${Math.round(10 * s)}px sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(texto, x + 29 * s, y + 9 * s);
}

function dibujarCortina(ctx, W, H, s) {
  const sp = splitState;
  const horiz = sp.orient === "h";
  const pos = Number(sp.pos) || 0;
  const activo = sp.hover || sp.dragging;
  const r = (sp.dragging ? 17 : sp.hover ? 15.5 : 13.5) * s;
  const cx = horiz ? W / 2 : pos * W, cy = horiz ? pos * H : H / 2;
  ctx.save();
  const linea = (ancho, color) => {
    ctx.lineWidth = ancho;
    ctx.strokeStyle = color;
    ctx.beginPath();
    if (horiz) { ctx.moveTo(0, cy); ctx.lineTo(cx - r, cy); ctx.moveTo(cx + r, cy); ctx.lineTo(W, cy); }
    else { ctx.moveTo(cx, 0); ctx.lineTo(cx, cy - r); ctx.moveTo(cx, cy + r); ctx.lineTo(cx, H); }
    ctx.stroke();
  };
  linea(2.2 * s, "rgba(0,0,0,0.48)");
  linea(1.0 * s, activo ? "rgba(212,175,55,0.95)" : "rgba(236,234,228,0.62)");
  if (activo) {
    ctx.beginPath(); ctx.arc(cx, cy, r + 4 * s, 0, 2 * Math.PI);
    ctx.fillStyle = "rgba(212,175,55,0.12)"; ctx.fill();
  }
  ctx.beginPath(); ctx.arc(cx, cy, r, 0, 2 * Math.PI);
  ctx.fillStyle = "rgba(10,10,13,0.78)"; ctx.fill();
  ctx.lineWidth = (sp.dragging ? 1.8 : 1.25) * s;
  ctx.strokeStyle = activo ? ORO : "rgba(212,175,55,0.82)";
  ctx.stroke();
  ctx.strokeStyle = "#eceae4";
  ctx.lineWidth = 1.3 * s;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  const o = 4.2 * s, l = 3.2 * s;
  ctx.beginPath();
  if (horiz) {
    ctx.moveTo(cx - l, cy - o + l / 2); ctx.lineTo(cx, cy - o - l / 2); ctx.lineTo(cx + l, cy - o + l / 2);
    ctx.moveTo(cx - l, cy + o - l / 2); ctx.lineTo(cx, cy + o + l / 2); ctx.lineTo(cx + l, cy + o - l / 2);
  } else {
    ctx.moveTo(cx - o + l / 2, cy - l); ctx.lineTo(cx - o - l / 2, cy); ctx.lineTo(cx - o + l / 2, cy + l);
    ctx.moveTo(cx + o - l / 2, cy - l); ctx.lineTo(cx + o + l / 2, cy); ctx.lineTo(cx + o - l / 2, cy + l);
  }
  ctx.stroke();
  if (sp.etiquetas) {
    const primero = sp.invert ? "DESPUÉS" : "ANTES", segundo = sp.invert ? "ANTES" : "DESPUÉS";
    if (pos > 0.08) insignia(ctx, 12 * s, 12 * s, s, primero);
    if (pos < 0.92) insignia(ctx, horiz ? 12 * s : W - 70 * s, horiz ? H - 30 * s : 12 * s, s, segundo);
  }
  ctx.restore();
}

// Line segments (and crosses, circles, arcs) of a composition guide in a gw x gh frame.
// Returns [{sec: secondary?, tipo: "l"|"x"|"c"|"e", ...}]; pure.
function trazosGuia(guia, gw, gh, orient, subdiv) {
  const t = (gh * gh) / (gw * gw + gh * gh);
  const out = [];
  const L = (x0, y0, x1, y1, sec) => out.push({ tipo: "l", x0, y0, x1, y1, sec: !!sec });
  const X = (x, y) => out.push({ tipo: "x", x, y, sec: false });
  switch (guia) {
    case "tercios":
    case "phi": {
      const a = guia === "phi" ? 1 / (2 + 1 / PHI) : 1 / 3;
      for (const f of [a, 1 - a]) { L(f * gw, 0, f * gw, gh); L(0, f * gh, gw, f * gh); }
      for (const fx of [a, 1 - a]) for (const fy of [a, 1 - a]) X(fx * gw, fy * gh);
      break;
    }
    case "triangulos":
      if ((orient & 1) === 0) {
        L(0, gh, gw, 0); L(0, 0, gw * t, gh * (1 - t)); L(gw, gh, gw * (1 - t), gh * t);
      } else {
        L(0, 0, gw, gh); L(gw, 0, gw * (1 - t), gh * (1 - t)); L(0, gh, gw * t, gh * t);
      }
      break;
    case "simetria_dinamica":
      L(0, 0, gw, gh); L(0, gh, gw, 0);
      L(0, 0, gw * t, gh * (1 - t), true); L(gw, gh, gw * (1 - t), gh * t, true);
      L(gw, 0, gw * (1 - t), gh * (1 - t), true); L(0, gh, gw * t, gh * t, true);
      L(gw / 2, 0, gw / 2, gh, true); L(0, gh / 2, gw, gh / 2, true);
      break;
    case "diagonal_45": {
      const m = Math.min(gw, gh);
      L(0, 0, m, m); L(0, gh, m, gh - m); L(gw, 0, gw - m, m); L(gw, gh, gw - m, gh - m);
      break;
    }
    case "centro_cruz":
      L(gw / 2, 0, gw / 2, gh); L(0, gh / 2, gw, gh / 2);
      L(0, 0, gw, gh, true); L(0, gh, gw, 0, true);
      out.push({ tipo: "c", x: gw / 2, y: gh / 2, r: Math.min(gw, gh) / 4, sec: true });
      break;
    case "piramide":
      L(0, gh, gw / 2, 0); L(gw / 2, 0, gw, gh); L(0, gh, gw, gh);
      L(0, gh / PHI, gw, gh / PHI, true); L(gw / 2, 0, gw / 2, gh, true);
      break;
    case "arquitectura":
      for (const i of [1, 2, 3, 5, 6, 7]) { L((i / 8) * gw, 0, (i / 8) * gw, gh, true); L(0, (i / 8) * gh, gw, (i / 8) * gh, true); }
      L(gw / 2, 0, gw / 2, gh); L(0, gh / 2, gw, gh / 2);
      break;
    case "cine_redes": {
      const w45 = Math.min(gw, 0.8 * gh), x0 = (gw - w45) / 2;
      L(x0, 0, x0 + w45, 0); L(x0 + w45, 0, x0 + w45, gh); L(x0 + w45, gh, x0, gh); L(x0, gh, x0, 0);
      const hb = Math.min(gh, gw / 2.39);
      L(0, (gh - hb) / 2, gw, (gh - hb) / 2, true); L(0, gh - (gh - hb) / 2, gw, gh - (gh - hb) / 2, true);
      break;
    }
    default: trazosEspiral(out, gw, gh, orient, subdiv);
  }
  return out;
}

function trazosEspiral(out, gw, gh, orient, subdiv) {
  const mx = (orient & 3) === 1 || (orient & 3) === 3, my = (orient & 3) >= 2;
  const fx = (x) => (mx ? gw - x : x), fy = (y) => (my ? gh - y : y);
  let x = 0, y = 0, w = gw, h = gh;
  const arcos = [];
  for (let k = 0; k < 9; k++) {
    const lado = k % 4;
    let s;
    if (lado === 0) {
      s = w / PHI;
      if (subdiv && k < 7) out.push({ tipo: "l", x0: fx(x + s), y0: fy(y), x1: fx(x + s), y1: fy(y + h), sec: true });
      arcos.push({ cx: x + s, cy: y + h, rx: s, ry: h, a0: Math.PI, a1: 1.5 * Math.PI });
      x += s; w -= s;
    } else if (lado === 1) {
      s = h / PHI;
      if (subdiv && k < 7) out.push({ tipo: "l", x0: fx(x), y0: fy(y + s), x1: fx(x + w), y1: fy(y + s), sec: true });
      arcos.push({ cx: x, cy: y + s, rx: w, ry: s, a0: 1.5 * Math.PI, a1: 2 * Math.PI });
      y += s; h -= s;
    } else if (lado === 2) {
      s = w / PHI;
      if (subdiv && k < 7) out.push({ tipo: "l", x0: fx(x + w - s), y0: fy(y), x1: fx(x + w - s), y1: fy(y + h), sec: true });
      arcos.push({ cx: x + w - s, cy: y, rx: s, ry: h, a0: 0, a1: 0.5 * Math.PI });
      w -= s;
    } else {
      s = h / PHI;
      if (subdiv && k < 7) out.push({ tipo: "l", x0: fx(x), y0: fy(y + h - s), x1: fx(x + w), y1: fy(y + h - s), sec: true });
      arcos.push({ cx: x + w, cy: y + h - s, rx: w, ry: s, a0: 0.5 * Math.PI, a1: Math.PI });
      h -= s;
    }
  }
  out.push({ tipo: "e", arcos, mx, my, gw, gh, sec: false });
}

function trazarGuia(ctx, tr) {
  ctx.beginPath();
  if (tr.tipo === "l") { ctx.moveTo(tr.x0, tr.y0); ctx.lineTo(tr.x1, tr.y1); }
  else if (tr.tipo === "c") ctx.arc(tr.x, tr.y, tr.r, 0, 2 * Math.PI);
  else if (tr.tipo === "x") {
    const d = tr.d;
    ctx.moveTo(tr.x - d, tr.y); ctx.lineTo(tr.x + d, tr.y); ctx.moveTo(tr.x, tr.y - d); ctx.lineTo(tr.x, tr.y + d);
  } else if (tr.tipo === "e") {
    ctx.save();
    ctx.translate(tr.mx ? tr.gw : 0, tr.my ? tr.gh : 0);
    ctx.scale(tr.mx ? -1 : 1, tr.my ? -1 : 1);
    for (const a of tr.arcos) ctx.ellipse(a.cx, a.cy, a.rx, a.ry, 0, a.a0, a.a1);
    ctx.restore();
  }
}

function dibujarGuias(ctx, W, H, p) {
  let gw = W, gh = H;
  ctx.save();
  if (cropRect.activo) {
    const cx = (cropRect.x + cropRect.w / 2) * W, cy = (cropRect.y + cropRect.h / 2) * H;
    gw = cropRect.w * W;
    gh = cropRect.h * H;
    ctx.translate(cx, cy);
    ctx.rotate(cropRect.angle || 0);
    ctx.translate(-gw / 2, -gh / 2);
  }
  const op = Number.isFinite(Number(S.guiaOpacidad)) ? Number(S.guiaOpacidad) : 0.82;
  const color = S.guiaColor || ORO;
  const principal = Math.max(1, 1.15 * p), secundaria = Math.max(0.8, 0.75 * p);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (const tr of trazosGuia(S.guia, gw, gh, Number(S.espiralOrient) || 0, S.guiaSubdiv === true)) {
    if (tr.tipo === "x") tr.d = 4.2 * p;
    const ancho = tr.sec ? secundaria : principal;
    trazarGuia(ctx, tr);
    ctx.strokeStyle = "rgba(0,0,0,0.92)";
    ctx.globalAlpha = op * (tr.sec ? 0.35 : 0.65);
    ctx.lineWidth = ancho + 1.4 * p;
    ctx.stroke();
    ctx.strokeStyle = color;
    ctx.globalAlpha = op * 0.96 * (tr.sec ? 0.45 : 1);
    ctx.lineWidth = ancho;
    ctx.stroke();
  }
  ctx.restore();
}

// Redraws the whole overlay canvas.
function dibujarOverlayGuias() {
  if (!overlayCanvas) return;
  const ctx = overlayCanvas.getContext("2d");
  if (!ctx) return;
  const W = overlayCanvas.width, H = overlayCanvas.height;
  contadoresMotor.overlays = (contadoresMotor.overlays || 0) + 1;
  ctx.clearRect(0, 0, W, H);
  const anchoPantalla = overlayCanvas.getBoundingClientRect().width;
  const sc = anchoPantalla > 10 ? W / anchoPantalla : 1;
  if (cropRect.activo) dibujarMallaCorte(ctx, W, H, sc);
  dibujarAnilloPincel(ctx, W, H);
  if (flags.antesDespues) dibujarCortina(ctx, W, H, sc);
  if (flags.espiral === true) dibujarGuias(ctx, W, H, sc);
}
