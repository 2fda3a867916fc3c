/* WebGL2 develop engine: the context on glCanvas, the one develop program, the photo, curve and
 * mask textures with their uploads, the stage canvases' pixel size and renderGPU.
 * Without a context or with a failed link every operation returns without effect. */

let gl = null;
let prog = null;
let texFoto = null, texLut = null, texMask = null;
let glCanvas = null, overlayCanvas = null;
let VS_SRC = "", FS_SRC = "";
let ubicacionesUniformes = {};      // uniform name (without "[0]") -> location, filled after linking
let extFloatLinear = null;          // OES_texture_float_linear, or null: RAW frames then go up as half floats
let extColorFloat = null;           // EXT_color_buffer_float
let maxTexturaGPU = 4096;
let contadoresMotor = { dibujos: 0, renders: 0 };
// While set, renders leave out what only the editing view shows (the brush overlay, the zone
// map): the export and its preview read such a render.
let renderLimpio = false;

const UNIDAD_FOTO = 0, UNIDAD_LUT = 1, UNIDAD_MASCARA = 2;
const CARTA_ANCHO = 1024, CARTA_ALTO = 682, CARTA_COLOR = "#070707";

function motorActivo() { return !!(gl && prog); }

function avisarMotor(msg) { if (typeof toast === "function") toast(msg); }

// Shader source from its script block; leading blank lines dropped so #version comes first.
function fuenteShader(id) {
  const el = typeof document !== "undefined" ? document.getElementById(id) : null;
  return el ? el.textContent.replace(/^\s+/, "") : "";
}

function compilarShader(tipo, src) {
  const sh = gl.createShader(tipo);
  gl.shaderSource(sh, src);
  gl.compileShader(sh);
  if (!gl.getShaderParameter(sh, gl.COMPILE_STATUS)) console.error(gl.getShaderInfoLog(sh));
  return sh;
}

function crearTexturaMotor(unidad) {
  const t = gl.createTexture();
  gl.activeTexture(gl.TEXTURE0 + unidad);
  gl.bindTexture(gl.TEXTURE_2D, t);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  return t;
}

function cachearUbicacionesUniformes() {
  ubicacionesUniformes = {};
  const n = gl.getProgramParameter(prog, gl.ACTIVE_UNIFORMS);
  for (let i = 0; i < n; i++) {
    const info = gl.getActiveUniform(prog, i);
    const nombre = info.name.replace(/\[0\]$/, "");
    ubicacionesUniformes[nombre] = gl.getUniformLocation(prog, nombre);
  }
}

// Names the mapping sets that the linked program does not have (a misspelt uniform).
function uniformesSinUbicacion() {
  if (!motorActivo()) return [];
  return Object.keys(TIPOS_UNIFORMES).filter((k) => !ubicacionesUniformes[k]);
}

function initWebGL() {
  glCanvas = document.getElementById("glCanvas");
  overlayCanvas = document.getElementById("overlayCanvas");
  let ctx = null;
  try {
    ctx = glCanvas ? glCanvas.getContext("webgl2", { preserveDrawingBuffer: true, antialias: false }) : null;
  } catch (e) {
    ctx = null;
  }
  if (!ctx) {
    gl = null;
    avisarMotor("WebGL2 no disponible — activando modo seguro");
    return;
  }
  gl = ctx;
  extColorFloat = gl.getExtension("EXT_color_buffer_float");
  extFloatLinear = gl.getExtension("OES_texture_float_linear");
  maxTexturaGPU = gl.getParameter(gl.MAX_TEXTURE_SIZE) || 4096;
  VS_SRC = fuenteShader("vsRevelado");
  FS_SRC = fuenteShader("fsRevelado");
  const p = gl.createProgram();
  gl.attachShader(p, compilarShader(gl.VERTEX_SHADER, VS_SRC));
  gl.attachShader(p, compilarShader(gl.FRAGMENT_SHADER, FS_SRC));
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) {
    avisarMotor("Error shader GPU: " + gl.getProgramInfoLog(p));
    return;
  }
  prog = p;
  gl.useProgram(prog);
  cachearUbicacionesUniformes();
  const faltan = uniformesSinUbicacion();
  if (faltan.length) console.warn("Uniformes sin ubicación en el programa:", faltan.join(", "));
  texFoto = crearTexturaMotor(UNIDAD_FOTO);
  texLut = crearTexturaMotor(UNIDAD_LUT);
  texMask = crearTexturaMotor(UNIDAD_MASCARA);
  subirMascaraAGPU();
  cargarCartaCalibracion();
  actualizarLutCurvas();
  renderGPU();
}

// Pixel size of both stage canvases; the viewport follows the real drawing buffer.
function fijarTamanoLienzos(w, h) {
  if (!glCanvas) return;
  if (glCanvas.width !== w) glCanvas.width = w;
  if (glCanvas.height !== h) glCanvas.height = h;
  if (overlayCanvas) {
    if (overlayCanvas.width !== w) overlayCanvas.width = w;
    if (overlayCanvas.height !== h) overlayCanvas.height = h;
  }
  if (gl) gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
}

function programarSincronizarOverlay(ms) {
  if (typeof sincronizarOverlay === "function") setTimeout(sincronizarOverlay, ms);
}

// The export dialog's size fields for a w x h pixel picture, in the dialog's unit.
function escribirCamposExport(w, h) {
  if (typeof escribirTamanoExportPx === "function") { escribirTamanoExportPx(w, h); return; }
  const a = document.getElementById("expAncho"), b = document.getElementById("expAlto");
  if (a) a.value = String(w);
  if (b) b.value = String(h);
}

function reiniciarBotonRaw() {
  const b = document.getElementById("btnRaw14");
  if (b) { b.textContent = "RAW 14-bit"; b.classList.remove("active"); }
}

// Error left by the last GL call, as a number (0 when none).
function errorGL() { return gl ? gl.getError() : 0; }

// An image or canvas too large for the GPU, scaled to fit MAX_TEXTURE_SIZE on its long side.
function reducirParaGPU(source, w, h) {
  const escala = maxTexturaGPU / Math.max(w, h);
  const nw = Math.max(1, Math.floor(w * escala)), nh = Math.max(1, Math.floor(h * escala));
  const c = document.createElement("canvas");
  c.width = nw;
  c.height = nh;
  c.getContext("2d").drawImage(source, 0, 0, nw, nh);
  avisarMotor(`Foto reducida a ${nw}×${nh} px: la GPU admite hasta ${maxTexturaGPU} px por lado`);
  return { fuente: c, w: nw, h: nh };
}

// The 8-bit photo upload (image or canvas of w x h pixels); ends the RAW mode. Returns the
// uploaded size ({w, h}, smaller than asked after a MAX_TEXTURE_SIZE downscale), or nothing
// when nothing was uploaded.
function subirImagenAGPU(source, w, h) {
  if (!motorActivo() || !source) return;
  let fuente = source, ancho = w, alto = h;
  const reducida = ancho > maxTexturaGPU || alto > maxTexturaGPU;
  if (reducida) ({ fuente, w: ancho, h: alto } = reducirParaGPU(source, ancho, alto));
  errorGL();
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_FOTO);
  gl.bindTexture(gl.TEXTURE_2D, texFoto);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, fuente);
  const err = errorGL();
  if (err) {
    avisarMotor(`No se pudo subir la foto a la GPU (error WebGL ${err})`);
    return;
  }
  raw14Activo = false;
  reiniciarBotonRaw();
  if (reducida) {
    if (typeof fotoActual !== "undefined" && fotoActual) { fotoActual.ancho = ancho; fotoActual.alto = alto; }
    escribirCamposExport(ancho, alto);
  }
  const t = tamanoLienzoRevelado(ancho, alto, S.rot90, null);
  fijarTamanoLienzos(t.w, t.h);
  programarSincronizarOverlay(15);
  renderGPU();
  return { w: ancho, h: alto };
}

function cargarCartaCalibracion() {
  const c = document.createElement("canvas");
  c.width = CARTA_ANCHO;
  c.height = CARTA_ALTO;
  const ctx = c.getContext("2d");
  ctx.fillStyle = CARTA_COLOR;
  ctx.fillRect(0, 0, CARTA_ANCHO, CARTA_ALTO);
  subirImagenAGPU(c, CARTA_ANCHO, CARTA_ALTO);
}

function subirMascaraAGPU() {
  if (!motorActivo()) return;
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_MASCARA);
  gl.bindTexture(gl.TEXTURE_2D, texMask);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  if (typeof maskCanvas !== "undefined" && maskCanvas) {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, maskCanvas);
  } else {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 512, 341, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(512 * 341 * 4));
  }
}

function limpiarMascara() {
  if (typeof maskCtx !== "undefined" && maskCtx) maskCtx.clearRect(0, 0, maskCtx.canvas.width, maskCtx.canvas.height);
  maskTieneTrazos = false;
  subirMascaraAGPU();
  renderGPU();
  avisarMotor("Máscara de pincel limpiada");
}

function actualizarLutCurvas() {
  if (!motorActivo()) return;
  const lut = construirLutCurvas(S ? S.curvas : null);
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_LUT);
  gl.bindTexture(gl.TEXTURE_2D, texLut);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, lut);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
}

// Canvas size after a change of the quarter turns or the RAW crop.
function aplicarDimensionesRotacion() {
  if (!motorActivo()) return;
  const corte = raw14Activo && S.corteRaw ? S.corteRaw : null;
  const t = tamanoLienzoRevelado(fotoActual.ancho, fotoActual.alto, S.rot90, corte);
  if (glCanvas && (glCanvas.width !== t.w || glCanvas.height !== t.h)) {
    fijarTamanoLienzos(t.w, t.h);
    escribirCamposExport(t.w, t.h);
    if (typeof actualizarCalculoExport === "function") actualizarCalculoExport();
  }
  programarSincronizarOverlay(10);
  renderGPU();
}

function entornoRender() {
  return {
    flags: typeof flags !== "undefined" ? flags : {},
    splitState: typeof splitState !== "undefined" ? splitState : {},
    raw14Activo: typeof raw14Activo !== "undefined" && raw14Activo,
    cachePercentilesNorm,
    disciplinaActual: typeof disciplinaActual !== "undefined" ? disciplinaActual : "",
    maskTieneTrazos: typeof maskTieneTrazos !== "undefined" && maskTieneTrazos,
    limpio: renderLimpio,
    anchoBuffer: gl.drawingBufferWidth,
    altoBuffer: gl.drawingBufferHeight,
  };
}

function aplicarUniformes(valores) {
  for (const nombre in valores) {
    const loc = ubicacionesUniformes[nombre];
    if (!loc) continue;
    const v = valores[nombre];
    switch (TIPOS_UNIFORMES[nombre]) {
      case "1i": gl.uniform1i(loc, v); break;
      case "1f": gl.uniform1f(loc, v); break;
      case "2f": gl.uniform2f(loc, v[0], v[1]); break;
      case "3f": gl.uniform3f(loc, v[0], v[1], v[2]); break;
      case "4f": gl.uniform4f(loc, v[0], v[1], v[2], v[3]); break;
      case "1fv": gl.uniform1fv(loc, new Float32Array(v)); break;
      case "4fv": gl.uniform4fv(loc, new Float32Array(v)); break;
    }
  }
}

// Develops the state S into the stage: one full-screen draw, then the overlay and the scopes.
function renderGPU() {
  if (!motorActivo()) return;
  const mapa = mapearUniformes(S, entornoRender());
  if (mapa.monoCapaHex !== undefined && S.monoCapaHex !== mapa.monoCapaHex) S.monoCapaHex = mapa.monoCapaHex;
  gl.useProgram(prog);
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_FOTO);
  gl.bindTexture(gl.TEXTURE_2D, texFoto);
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_LUT);
  gl.bindTexture(gl.TEXTURE_2D, texLut);
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_MASCARA);
  gl.bindTexture(gl.TEXTURE_2D, texMask);
  aplicarUniformes(mapa.valores);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  contadoresMotor.dibujos++;
  contadoresMotor.renders++;
  if (typeof dibujarOverlayGuias === "function") dibujarOverlayGuias();
  if (typeof programarMiniHistograma === "function") programarMiniHistograma();
}
