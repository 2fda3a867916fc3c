/* Monochrome colour layer and toning map: the wheel's and the map's pointer maths, the raise of
 * a low intensity, the second colour and the block's markup. Pure: no DOM; loads in Node too
 * (needs hslToHexQuill, escaparHtml and esColorHex beside it). Everything read from S is checked
 * before it reaches the markup: a stored history or a version may carry any text. */

const MONO_COLOR_DEFECTO = "#0b44cc", MONO_COLOR2_DEFECTO = "#ffffff";

// Hue (whole degrees, 0..359) and saturation of a wheel press at offset dx, dy (canvas pixels,
// y down) from the centre of a wheel of radius R.
function ruedaDesdePuntero(dx, dy, R) {
  let hue = Math.round(Math.atan2(dy, dx) * 180 / Math.PI);
  if (hue < 0) hue += 360;
  return { hue, sat: Math.min(1, Math.max(0, Math.hypot(dx, dy) / R)) };
}

// The toning map at fractions nx, ny: hue, strength and colour.
function mapaDesdePuntero(nx, ny) {
  const x = Math.min(1, Math.max(0, nx)), y = Math.min(1, Math.max(0, ny));
  const hue = Math.round(360 * x) % 360, s = 1 - y;
  return { hue, s, hex: hslToHexQuill(hue, 0.85 * s, 0.72 - 0.14 * s) };
}

// An intensity below the threshold (or missing) becomes `alta`.
function intensidadElevada(v, umbral, alta) { return typeof v === "number" && Number.isFinite(v) && v >= umbral ? v : alta; }

function numMono(S, k, d) { const v = S ? S[k] : undefined; return typeof v === "number" && Number.isFinite(v) ? v : d; }

function modoMono(S) {
  const m = Math.round(numMono(S, "monoCapaModo", 1));
  return [0, 1, 2, 3].includes(m) ? m : 1;
}

// The layer's second colour: the complement in mode 2, else monoCapaHex2 (checked).
function segundoColorMono(S) {
  if (modoMono(S) === 2) {
    return hslToHexQuill((numMono(S, "monoCapaH", 220) + 180) % 360, Math.min(0.95, 0.85 * numMono(S, "monoCapaS", 0.90)), 0.68);
  }
  return esColorHex(S && S.monoCapaHex2) ? S.monoCapaHex2 : MONO_COLOR2_DEFECTO;
}

const MODOS_MONO = [
  [1, "Sombra → Luz", "El color elegido tiñe las sombras y el resto va hacia blanco o tu 2do color", "Modo Sombra→Luz"],
  [0, "Clásico (Luz)", "Negro en sombras y color elegido en altas luces", "Modo Clásico Luz"],
  [2, "Opuesto 180°", "Calcula automáticamente el opuesto espectral (+180°) para las luces", "Duotono Complementario 180°"],
  [3, "Sabattier", "Efecto Sabattier / Solarización espectral en medios tonos", "Solarización Sabattier"],
];
const PRESETS_MONO = [
  ["Azul Prof.", 222, 0.95, 0.38, "Azul Profundo"], ["Rojo Prof.", 355, 0.92, 0.38, "Rojo Profundo"],
  ["Amarillo", 46, 0.96, 0.50, "Amarillo Oro"], ["Esmeralda", 148, 0.88, 0.36, "Esmeralda"],
  ["Violeta", 275, 0.88, 0.42, "Violeta"], ["Cian", 190, 0.92, 0.44, "Cian Profundo"],
];
const LEYENDA_RUEDA = { 1: "Color de Sombra", 2: "Sombra + Opuesto 180°", 3: "Pulso Sabattier", 0: "Color de Luz" };

/* The block's markup. deslizador(id, etiqueta, valor, min, max, paso, formato) is the panel's
 * slider factory. */
function marcadoBloqueMonocromo(S, deslizador) {
  const e = escaparHtml;
  const on = !!(S && S.monoCapaActiva), abierto = !!(S && S.monoCapaAbierta), modo = modoMono(S);
  const color = esColorHex(S && S.monoCapaHex) ? S.monoCapaHex : MONO_COLOR_DEFECTO;
  const segundo = segundoColorMono(S);
  const hue = Math.round(numMono(S, "monoCapaH", 220));
  const pct = (v) => Math.round(v * 100) + "%";
  let h = `<div class="mono-capa" style="border:1px solid ${on ? "rgba(212,175,55,0.45)" : "rgba(255,255,255,0.10)"}">`;
  h += `<div class="mono-capa-head"><span class="mono-capa-titulo" onclick="S.monoCapaAbierta=!S.monoCapaAbierta;renderPanelDerecho()">`;
  h += `<span class="mono-swatch" style="background:${e(color)}"></span><span${on ? ' style="color:#d4af37"' : ""}>Capa Monocromía en Color</span></span>`;
  h += `<span class="mono-capa-ctl" onclick="event.stopPropagation()"><label title="Activar / Desactivar capa de monocromía en color">`;
  h += `<input type="checkbox" id="monoCapaChk"${on ? " checked" : ""} onchange="alternarCapaMonocromo(this.checked)"> On</label>`;
  h += `<span class="mono-fold" onclick="S.monoCapaAbierta=!S.monoCapaAbierta;renderPanelDerecho()">${abierto ? "▾" : "▸"}</span></span></div>`;
  if (!abierto) return h + "</div>";
  h += `<div class="mono-modos">`;
  for (const [m, texto, ayuda, etiqueta] of MODOS_MONO) {
    h += `<button class="btn small${m === modo ? " active" : ""}" title="${e(ayuda)}" onclick="fijarModoCapaMono(${m}, '${e(etiqueta)}')">${e(texto)}</button>`;
  }
  h += `</div><canvas id="monoWheelCanvas" width="176" height="176" style="border-radius:50%"></canvas>`;
  h += `<div class="mono-leyenda">${e(LEYENDA_RUEDA[modo])} <span id="monoWheelBadge">${hue}° · ${e(color.toUpperCase())}</span></div>`;
  if (modo !== 0) {
    h += `<div class="mono-luz"><span>${modo === 2 ? "Luz auto (+180°)" : "Color de Luz / Papel"}</span>`;
    h += `<button class="btn small" onclick="fijarColorLuzMono('#ffffff')">Blanco</button>`;
    h += `<button class="btn small" onclick="fijarColorLuzMono('#f6ead4')">Crema</button>`;
    h += `<input type="color" id="monoCapaHex2" value="${e(segundo)}"${modo === 2 ? " disabled" : ""} title="Elegí cualquier color para las luces/papel"`;
    h += ` oninput="S.monoCapaHex2=this.value;S.monoCapaActiva=true;renderGPU()" onchange="renderPanelDerecho();registrarHistorial('Color Luz Monocromo')"></div>`;
  }
  h += `<div class="mono-presets">`;
  for (const [texto, ph, ps, pl, nombre] of PRESETS_MONO) {
    h += `<button class="btn small" onclick="aplicarPresetCapaMono(${ph}, ${ps}, ${pl}, '${e(nombre)}')">${e(texto)}</button>`;
  }
  h += `</div>`;
  h += deslizador("monoCapaInt", "Intensidad de Capa", numMono(S, "monoCapaInt", 0.85), 0, 1, 0.02, pct);
  h += deslizador("monoCapaL", "Profundidad / Luminosidad", numMono(S, "monoCapaL", 0.42), 0.18, 0.72, 0.02, pct);
  return h + "</div>";
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { ruedaDesdePuntero, mapaDesdePuntero, intensidadElevada, segundoColorMono, marcadoBloqueMonocromo, MONO_COLOR_DEFECTO };
}
