/* The monochrome colour layer's panel block with its colour wheel, and the atelier's toning map.
 * Both write plain values into S; renderGPU turns them into uniforms. */

function renderBloqueCapaMonocromo() { return marcadoBloqueMonocromo(S, sliderHtml); }

function alternarCapaMonocromo(on) {
  S.monoCapaActiva = !!on;
  if (on) S.monoCapaAbierta = true;
  renderGPU();
  renderPanelDerecho();
  registrarHistorial("Capa Monocromía");
}

function fijarModoCapaMono(modo, etiqueta) {
  S.monoCapaActiva = true;
  S.monoCapaModo = modo;
  renderGPU();
  renderPanelDerecho();
  registrarHistorial(etiqueta);
}

// "Blanco" and "Crema": the paper colour, back to mode 1 (no undo step).
function fijarColorLuzMono(hex) {
  S.monoCapaHex2 = hex;
  S.monoCapaModo = 1;
  S.monoCapaActiva = true;
  renderGPU();
  renderPanelDerecho();
}

function aplicarPresetCapaMono(h, s, l, nombre) {
  Object.assign(S, { monoCapaActiva: true, monoCapaAbierta: true, monoCapaH: h, monoCapaS: s, monoCapaL: l, monoCapaHex: hslToHexQuill(h, s, l) });
  S.monoCapaInt = intensidadElevada(S.monoCapaInt, 0.2, 0.85);
  renderGPU();
  renderPanelDerecho();
  registrarHistorial("Capa Mono: " + nombre);
}

function aplicarViradoInusual(clave, h, s, hex, nombre) {
  Object.assign(S, { bnActivo: true, bnVirado: clave, bnMapaH: h, bnMapaS: s, bnViradoCustom: hex });
  S.bnViradoInt = Math.max(Number.isFinite(S.bnViradoInt) ? S.bnViradoInt : 0, 0.55);
  renderGPU();
  renderPanelDerecho();
  registrarHistorial("Mapa Monocromo: " + nombre);
}

// A marker disc with a white rim and a dark ring.
function marcadorColor(ctx, x, y, r, color, rAnillo, colorAnillo) {
  ctx.beginPath(); ctx.arc(x, y, r, 0, 2 * Math.PI);
  ctx.fillStyle = color; ctx.fill();
  ctx.lineWidth = 2; ctx.strokeStyle = "#ffffff"; ctx.stroke();
  ctx.beginPath(); ctx.arc(x, y, rAnillo, 0, 2 * Math.PI);
  ctx.lineWidth = 1; ctx.strokeStyle = colorAnillo; ctx.stroke();
}

// Press, captured moves and release of a colour picker canvas: en(e) on press and moves, fin() once.
function arrastreCapturado(cv, en, fin) {
  let activo = false;
  cv.addEventListener("pointerdown", (e) => {
    activo = true;
    if (cv.setPointerCapture) try { cv.setPointerCapture(e.pointerId); } catch (err) { /* synthetic pointer */ }
    en(e);
  });
  cv.addEventListener("pointermove", (e) => { if (activo) en(e); });
  const soltar = () => { if (!activo) return; activo = false; fin(); };
  cv.addEventListener("pointerup", soltar);
  cv.addEventListener("pointercancel", soltar);
}

function dibujarRuedaMonocromo(cv) {
  const ctx = cv.getContext("2d"), W = cv.width, c = W / 2, R = 0.48 * W;
  ctx.clearRect(0, 0, W, W);
  const p = Math.round(100 * numMono(S, "monoCapaL", 0.42));
  for (let d = 0; d <= 358; d += 2) {
    const g = ctx.createRadialGradient(c, c, 0, c, c, R);
    g.addColorStop(0, `hsl(${d}, 0%, ${p}%)`);
    g.addColorStop(1, `hsl(${d}, 96%, ${p}%)`);
    ctx.fillStyle = g;
    ctx.beginPath(); ctx.moveTo(c, c);
    ctx.arc(c, c, R, (d - 1) * Math.PI / 180, (d + 2) * Math.PI / 180);
    ctx.closePath(); ctx.fill();
  }
  const hue = numMono(S, "monoCapaH", 220) * Math.PI / 180, sat = Math.min(1, Math.max(0, numMono(S, "monoCapaS", 0.90)));
  const color = esColorHex(S.monoCapaHex) ? S.monoCapaHex : MONO_COLOR_DEFECTO;
  marcadorColor(ctx, c + Math.cos(hue) * sat * R, c + Math.sin(hue) * sat * R, 6.5, color, 8, "rgba(0,0,0,0.8)");
}

function inicializarRuedaMonocromo() {
  const cv = document.getElementById("monoWheelCanvas");
  if (!cv) return;
  dibujarRuedaMonocromo(cv);
  arrastreCapturado(cv, (e) => {
    const r = cv.getBoundingClientRect(), k = cv.width / Math.max(1, r.width);
    const { hue, sat } = ruedaDesdePuntero((e.clientX - r.left) * k - cv.width / 2, (e.clientY - r.top) * k - cv.width / 2, 0.48 * cv.width);
    const hex = hslToHexQuill(hue, sat, numMono(S, "monoCapaL", 0.42));
    Object.assign(S, { monoCapaActiva: true, monoCapaH: hue, monoCapaS: sat, monoCapaHex: hex });
    S.monoCapaInt = intensidadElevada(S.monoCapaInt, 0.15, 0.85);
    dibujarRuedaMonocromo(cv);
    const badge = document.getElementById("monoWheelBadge");
    if (badge) badge.textContent = `${hue}° · ${hex.toUpperCase()}`;
    renderGPU();
  }, () => registrarHistorial("Capa Monocromía Color"));
}

function dibujarMapaMonocromo(cv) {
  const ctx = cv.getContext("2d"), W = cv.width, H = cv.height;
  const gh = ctx.createLinearGradient(0, 0, W, 0);
  for (let i = 0; i <= 12; i++) gh.addColorStop(i / 12, `hsl(${30 * i}, 82%, 62%)`);
  ctx.fillStyle = gh; ctx.fillRect(0, 0, W, H);
  const gv = ctx.createLinearGradient(0, 0, 0, H);
  gv.addColorStop(0, "rgba(225,225,225,0.0)");
  gv.addColorStop(1, "rgba(215,215,215,0.96)");
  ctx.fillStyle = gv; ctx.fillRect(0, 0, W, H);
  const x = numMono(S, "bnMapaH", 210) / 360 * W, y = (1 - Math.min(1, Math.max(0, numMono(S, "bnMapaS", 0.55)))) * H;
  marcadorColor(ctx, x, y, 6, esColorHex(S.bnViradoCustom) ? S.bnViradoCustom : "#6ca0dc", 7.5, "rgba(0,0,0,0.75)");
}

function inicializarMapaColorMonocromo() {
  const cv = document.getElementById("quillColorMapCanvas");
  if (!cv) return;
  dibujarMapaMonocromo(cv);
  arrastreCapturado(cv, (e) => {
    const r = cv.getBoundingClientRect();
    const m = mapaDesdePuntero((e.clientX - r.left) / Math.max(1, r.width), (e.clientY - r.top) / Math.max(1, r.height));
    Object.assign(S, { bnActivo: true, bnVirado: "custom", bnMapaH: m.hue, bnMapaS: m.s, bnViradoCustom: m.hex });
    if (!(S.bnViradoInt >= 0.15)) S.bnViradoInt = 0.55;
    dibujarMapaMonocromo(cv);
    const badge = document.getElementById("quillColorMapBadge");
    if (badge) {
      const sw = document.createElement("span");
      sw.className = "mono-swatch";
      sw.style.background = m.hex;
      badge.replaceChildren(sw, ` ${m.hue}° · ${m.hex}`);
    }
    renderGPU();
  }, () => registrarHistorial("Mapa Color Monocromo"));
}
