/* The OKLCH vectorscope on miniVectCanvas: background, skin corridor, the reference space's
 * envelope, the density of the sampled picture, the neutral centroid, the figures under it and
 * the probe mark (redrawn from the stored scope, never resampled). Its controls live here too. */

let vectState = { modo: "hist", lupa: false, original: false, probe: null, wbSug: { a: 0, b: 0, valido: false },
  origCacheSrc: null, origCacheData: null, lastImg: null };
let temporizadorTamanoVect = 0;

function dprScope() { return Math.min(2, (typeof window !== "undefined" && window.devicePixelRatio) || 1); }

// Backing size = on-screen size x device pixel ratio; false (and nothing done) below 10 x 10.
function sincronizarTamanoVectorscopio() {
  const cv = document.getElementById("miniVectCanvas");
  if (!cv) return false;
  const r = cv.getBoundingClientRect();
  if (r.width < 10 || r.height < 10) return false;
  const d = dprScope(), w = Math.round(r.width * d), h = Math.round(r.height * d);
  if (cv.width === w && cv.height === h) return false;
  cv.width = w;
  cv.height = h;
  return true;
}

function fondoVectorscopio(ctx, cx, cy, R, d) {
  ctx.beginPath(); ctx.arc(cx, cy, R, 0, 2 * Math.PI);
  ctx.fillStyle = "#070709"; ctx.fill();
  ctx.lineWidth = 1; ctx.strokeStyle = "rgba(212,175,55,0.22)"; ctx.stroke();
  ctx.strokeStyle = "rgba(255,255,255,0.06)";
  for (const f of [0.25, 0.5, 0.75]) { ctx.beginPath(); ctx.arc(cx, cy, f * R, 0, 2 * Math.PI); ctx.stroke(); }
  // Skin corridor (angles run counter-clockwise on screen: y points up on the disc).
  ctx.beginPath(); ctx.moveTo(cx, cy);
  ctx.arc(cx, cy, R, -(EJE_PIEL + ANCHO_PIEL), -(EJE_PIEL - ANCHO_PIEL));
  ctx.closePath(); ctx.fillStyle = "rgba(224, 178, 128, 0.11)"; ctx.fill();
  const ex = Math.cos(EJE_PIEL), ey = -Math.sin(EJE_PIEL);
  ctx.beginPath(); ctx.moveTo(cx, cy); ctx.lineTo(cx + R * ex, cy + R * ey);
  ctx.lineWidth = 1.1; ctx.strokeStyle = "rgba(245, 208, 138, 0.55)"; ctx.stroke();
  const px = cx + (R + 11 * d) * ex, py = cy + (R + 11 * d) * ey;
  ctx.fillStyle = "rgba(245,208,138,0.85)";
  ctx.beginPath(); ctx.arc(px, py - 2.5 * d, 2.1 * d, 0, 2 * Math.PI); ctx.fill();
  ctx.beginPath(); ctx.arc(px, py + 3.2 * d, 3.6 * d, Math.PI, 2 * Math.PI); ctx.fill();
}

function envolventeVectorscopio(ctx, cx, cy, R, kappa, d) {
  const esq = esquinasGamut(S.espacioColor).map((e) => ({ ...e, p: posicionVector(e.a, e.b, R, kappa, cx, cy) }));
  ctx.save();
  ctx.setLineDash([3 * d, 3 * d]);
  ctx.lineWidth = d; ctx.strokeStyle = "rgba(212, 175, 55, 0.45)";
  ctx.beginPath();
  esq.forEach((e, i) => (i ? ctx.lineTo(e.p[0], e.p[1]) : ctx.moveTo(e.p[0], e.p[1])));
  ctx.closePath(); ctx.stroke();
  ctx.restore();
  ctx.font = Math.round(8.5 * d) + "px Inter, sans-serif";
  ctx.textAlign = "center"; ctx.textBaseline = "middle";
  for (const e of esq) {
    ctx.strokeStyle = "rgba(255,255,255,0.06)"; ctx.lineWidth = 1;
    ctx.beginPath(); ctx.moveTo(cx, cy); ctx.lineTo(e.p[0], e.p[1]); ctx.stroke();
    ctx.fillStyle = e.color; ctx.beginPath(); ctx.arc(e.p[0], e.p[1], 2.8 * d, 0, 2 * Math.PI); ctx.fill();
    const th = Math.atan2(e.b, e.a);
    ctx.fillStyle = "rgba(200,197,188,0.65)";
    ctx.fillText(e.letra, cx + (R + 10 * d) * Math.cos(th), cy - (R + 10 * d) * Math.sin(th));
  }
}

// The photo as opened, drawn once per photo path into 160 x 112 pixels.
function muestrasOriginal() {
  const img = typeof imagenOriginalBase !== "undefined" ? imagenOriginalBase : null;
  if (!img) return null;
  const clave = fotoActual.ruta || fotoActual.nombre;
  if (vectState.origCacheSrc !== clave || !vectState.origCacheData) {
    const c = document.createElement("canvas");
    c.width = 160; c.height = 112;
    const ctx = c.getContext("2d");
    ctx.drawImage(img, 0, 0, 160, 112);
    vectState.origCacheData = { w: 160, h: 112, data: ctx.getImageData(0, 0, 160, 112).data };
    vectState.origCacheSrc = clave;
  }
  const o = vectState.origCacheData;
  return { n: o.w * o.h, data: o.data };
}

function pintarDensidad(ctx, W, H, cx, cy, R, a) {
  const img = ctx.getImageData(0, 0, W, H), px = img.data;
  const ln = Math.log(1 + a.maxCuenta);
  for (let gy = 0; gy < CELDAS_VECTOR; gy++) for (let gx = 0; gx < CELDAS_VECTOR; gx++) {
    const k = gy * CELDAS_VECTOR + gx, n = a.cuenta[k];
    if (!n) continue;
    const x = Math.round(cx + (2 * gx / 127 - 1) * R), y = Math.round(cy + (2 * gy / 127 - 1) * R);
    if (x < 1 || y < 1 || x >= W - 1 || y >= H - 1) continue;
    const dens = Math.log(1 + n) / ln;
    const col = oklabToSrgb8JS(Math.min(0.92, Math.max(0.45, 0.50 + 0.42 * dens)), a.sumA[k] / n, a.sumB[k] / n);
    const al = Math.min(1, 0.35 + 0.65 * dens), i = (y * W + x) * 4;
    for (let c = 0; c < 3; c++) px[i + c] = Math.round(px[i + c] * (1 - al) + col[c] * al);
    px[i + 3] = 255;
  }
  ctx.putImageData(img, 0, 0);
}

function escribirCifrasVector(a) {
  const el = document.getElementById("vectStats");
  if (!el) return;
  const piel = document.createElement("span"), gam = document.createElement("span");
  const b1 = document.createElement("b"), b2 = document.createElement("b");
  b1.textContent = textoPiel(a ? a.pesoPiel : 0, a ? a.anguloPiel : 0);
  b2.textContent = textoFueraGamut(a ? a.fuera : 0, a ? a.total : 0) + "%";
  piel.append("Piel: ", b1);
  gam.append("Fuera Gamut: ", b2);
  el.replaceChildren(piel, gam);
}

function dibujarVectorscopioOKLCH() {
  const cv = document.getElementById("miniVectCanvas");
  if (!cv || !gl || !glCanvas || !glCanvas.width || !glCanvas.height) return;
  sincronizarTamanoVectorscopio();
  const ctx = cv.getContext("2d"), W = cv.width, H = cv.height;
  const cx = W / 2, cy = H / 2, R = 0.42 * Math.min(W, H), d = dprScope();
  const kappa = vectState.lupa ? KAPPA_LUPA : KAPPA_NORMAL;
  ctx.clearRect(0, 0, W, H);
  fondoVectorscopio(ctx, cx, cy, R, d);
  envolventeVectorscopio(ctx, cx, cy, R, kappa, d);
  const guardar = () => { vectState.lastImg = ctx.getImageData(0, 0, W, H); };
  if (!hayFotoAbierta()) { guardar(); return; }
  const m = vectState.original ? muestrasOriginal() : leerMuestrasDelRender(110, 82);
  if (!m) { guardar(); return; }
  const a = analizarVectorscopio(m, S.espacioColor, kappa);
  pintarDensidad(ctx, W, H, cx, cy, R, a);
  vectState.wbSug = a.wb;
  if (a.wb.valido) {
    const [x, y] = posicionVector(a.wb.a, a.wb.b, R, kappa, cx, cy);
    ctx.strokeStyle = "rgba(255,255,255,0.85)"; ctx.lineWidth = 1;
    ctx.beginPath(); ctx.moveTo(x - 4, y); ctx.lineTo(x + 4, y); ctx.moveTo(x, y - 4); ctx.lineTo(x, y + 4); ctx.stroke();
  }
  guardar();
  dibujarProbeVectorscopio();
  escribirCifrasVector(a);
}

// Restores the stored scope and marks the probe's colour; reads no frame.
function dibujarProbeVectorscopio() {
  const cv = document.getElementById("miniVectCanvas");
  const li = vectState.lastImg;
  if (vectState.modo !== "vect" || !cv || !li || li.width !== cv.width || li.height !== cv.height) return;
  const ctx = cv.getContext("2d");
  ctx.putImageData(li, 0, 0);
  const p = vectState.probe;
  if (!p) return;
  const d = dprScope(), R = 0.42 * Math.min(cv.width, cv.height);
  const [x, y] = posicionVector(p.a, p.b, R, vectState.lupa ? KAPPA_LUPA : KAPPA_NORMAL, cv.width / 2, cv.height / 2);
  ctx.beginPath(); ctx.arc(x, y, 4.5 * d, 0, 2 * Math.PI);
  ctx.lineWidth = 1.6 * d; ctx.strokeStyle = "#d4af37"; ctx.stroke();
  ctx.beginPath(); ctx.arc(x, y, 1.5 * d, 0, 2 * Math.PI);
  ctx.fillStyle = "#ffffff"; ctx.fill();
}

function cambiarScope(modo) {
  vectState.modo = modo;
  const vect = modo === "vect";
  const th = document.getElementById("tabScopeHist"), tv = document.getElementById("tabScopeVect");
  if (th) th.classList.toggle("active", !vect);
  if (tv) tv.classList.toggle("active", vect);
  const mh = document.getElementById("miniHistCanvas"), mv = document.getElementById("miniVectWrap");
  if (mh) mh.style.display = vect ? "none" : "block";
  if (mv) mv.style.display = vect ? "flex" : "none";
  programarMiniHistograma();
}

function cambiarEspacioColor(espId) {
  S.espacioColor = espId;
  const nombre = ESPACIOS_GAMUT[espacioDibujo(espId)].nombre;
  const badge = document.getElementById("scopeGamutBadge");
  if (badge) badge.textContent = nombre;
  if (vectState.modo === "vect") dibujarVectorscopioOKLCH();
  toast("Espacio de referencia: " + nombre);
}

function alternarOpcionVector(clave, idBoton) {
  vectState[clave] = !vectState[clave];
  const b = document.getElementById(idBoton);
  if (b) b.classList.toggle("active", vectState[clave]);
  if (vectState.modo === "vect") dibujarVectorscopioOKLCH();
}
function toggleVectLupa() { alternarOpcionVector("lupa", "btnVectLupa"); }
function toggleVectOriginal() { alternarOpcionVector("original", "btnVectOrig"); }

function neutralizarDominanteVectorscopio() {
  if (!vectState.wbSug || !vectState.wbSug.valido) {
    toast("No se detectaron suficientes tonos neutros para estimar Balance de Blancos");
    return;
  }
  Object.assign(S, ajusteNeutral(S.temp, S.matiz, vectState.wbSug));
  renderGPU();
  renderPanelDerecho();
  registrarHistorial();
  toast("Dominante cromática neutralizada desde Vectorscopio OKLCH");
}

// Redraws the shown vectorscope 16 ms after the last resize of its canvas.
function observarTamanoVectorscopio() {
  const cv = document.getElementById("miniVectCanvas");
  if (!cv || typeof ResizeObserver === "undefined") return;
  new ResizeObserver(() => {
    if (temporizadorTamanoVect) clearTimeout(temporizadorTamanoVect);
    temporizadorTamanoVect = setTimeout(() => {
      temporizadorTamanoVect = 0;
      if (vectState.modo === "vect" && sincronizarTamanoVectorscopio()) dibujarVectorscopioOKLCH();
    }, 16);
  }).observe(cv);
}
if (typeof document !== "undefined") setTimeout(observarTamanoVectorscopio, 0);
