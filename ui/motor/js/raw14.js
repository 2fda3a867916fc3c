/* RAW frame activation: the decode request, the frame fetch by its sequence number and the float
 * upload (RGBA32F, or RGBA16F where float textures cannot be filtered linearly), and the way
 * back to the quick preview. A result for a photo that is no longer the current load is dropped. */

const NOMBRE_LADO_NATIVO = "Druvo";

// Problem with a frame reply, or "" when it can be used: status, length and sequence number.
function problemaFrameRaw(estado, bytes, ancho, alto, serieEsperada, serieRecibida) {
  if (estado !== 200) return `el frame respondió ${estado}`;
  const esperado = ancho * alto * 16;
  if (bytes !== esperado) return `el frame tiene ${bytes} bytes y se esperaban ${esperado}`;
  if (serieEsperada !== undefined && serieEsperada !== null && serieRecibida !== null &&
      String(serieRecibida) !== String(serieEsperada)) {
    return `el frame es de otra decodificación (${serieRecibida}, se esperaba ${serieEsperada})`;
  }
  return "";
}

// IEEE 754 half-float bits of a 32-bit float (round to nearest even, overflow to 65504).
const vistaMedioF32 = new Float32Array(1), vistaMedioU32 = new Uint32Array(vistaMedioF32.buffer);
function aMedioFloat(v) {
  vistaMedioF32[0] = v;
  const x = vistaMedioU32[0];
  const signo = (x >>> 16) & 0x8000;
  const exp = (x >>> 23) & 0xff;
  let mant = x & 0x7fffff;
  if (exp === 0xff) return signo | (mant ? 0x7e00 : 0x7bff);  // NaN stays NaN; infinity -> max
  let e = exp - 127 + 15;
  if (e >= 0x1f) return signo | 0x7bff;
  if (e <= 0) {
    if (e < -10) return signo;
    mant |= 0x800000;
    const corr = 14 - e;
    let h = mant >>> corr;
    const resto = mant & ((1 << corr) - 1), mitad = 1 << (corr - 1);
    if (resto > mitad || (resto === mitad && (h & 1))) h++;
    return signo | h;
  }
  let h = (e << 10) | (mant >>> 13);
  const resto = mant & 0x1fff;
  if (resto > 0x1000 || (resto === 0x1000 && (h & 1))) h++;
  if ((h & 0x7fff) >= 0x7c00) return signo | 0x7bff;
  return signo | h;
}

function aMediosFloat(f32) {
  const out = new Uint16Array(f32.length);
  for (let i = 0; i < f32.length; i++) out[i] = aMedioFloat(f32[i]);
  return out;
}

// A float frame too large for the GPU, averaged down by a whole factor (edge blocks may be short).
function reducirFrameFloat(f32, ancho, alto, maximo) {
  const k = Math.ceil(Math.max(ancho, alto) / maximo);
  const nw = Math.max(1, Math.ceil(ancho / k)), nh = Math.max(1, Math.ceil(alto / k));
  const out = new Float32Array(nw * nh * 4);
  for (let y = 0; y < nh; y++) {
    const y1 = Math.min(alto, (y + 1) * k);
    for (let x = 0; x < nw; x++) {
      const o = (y * nw + x) * 4, x1 = Math.min(ancho, (x + 1) * k);
      let n = 0;
      for (let sy = y * k; sy < y1; sy++) {
        for (let sx = x * k, i = (sy * ancho + sx) * 4; sx < x1; sx++, i += 4, n++) {
          out[o] += f32[i]; out[o + 1] += f32[i + 1]; out[o + 2] += f32[i + 2]; out[o + 3] += f32[i + 3];
        }
      }
      for (let c = 0; c < 4; c++) out[o + c] /= n;
    }
  }
  return { datos: out, ancho: nw, alto: nh };
}

// Puts the linear frame into the photo texture; returns the uploaded size, or null on a GL error.
function subirFrameRawAGPU(f32, ancho, alto) {
  let datos = f32, w = ancho, h = alto;
  if (w > maxTexturaGPU || h > maxTexturaGPU) {
    ({ datos, ancho: w, alto: h } = reducirFrameFloat(f32, w, h, maxTexturaGPU));
    avisarMotor(`Frame RAW reducido a ${w}×${h} px: la GPU admite hasta ${maxTexturaGPU} px por lado`);
  }
  errorGL();
  gl.activeTexture(gl.TEXTURE0 + UNIDAD_FOTO);
  gl.bindTexture(gl.TEXTURE_2D, texFoto);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  if (extFloatLinear) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA32F, w, h, 0, gl.RGBA, gl.FLOAT, datos);
  else gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16F, w, h, 0, gl.RGBA, gl.HALF_FLOAT, aMediosFloat(datos));
  const err = errorGL();
  if (err) return null;
  return { w, h };
}

function botonRaw() { return typeof document !== "undefined" ? document.getElementById("btnRaw14") : null; }

function textoBotonRaw(texto, activo) {
  const b = botonRaw();
  if (!b) return;
  b.textContent = texto;
  b.classList.toggle("active", !!activo);
}

// The decode request in flight, if any (its own token), and the button text of the frame shown.
let decodificacionRaw = null;
let textoRawActivo = "RAW 14-bit";

function decodificacionRawEnCurso() { return decodificacionRaw !== null; }

// The RAW button as the screen stands: the frame shown, a decode running, or the preview.
function reflejarEstadoRaw() {
  if (raw14Activo) textoBotonRaw(textoRawActivo, true);
  else if (raw14Cargando) textoBotonRaw("Decodificando 14-bit...", false);
  else textoBotonRaw("RAW 14-bit", false);
}

function serieFotoActual() { return typeof serieCargaFoto !== "undefined" ? serieCargaFoto : 0; }

// Back to the 8-bit preview of the current photo.
function volverAVistaPrevia() {
  raw14Activo = false;
  textoBotonRaw("RAW 14-bit", false);
  const fuente = imagenOriginalFuente || imagenOriginalBase;
  if (S.corteRaw && fuente !== imagenOriginalBase) {
    S.rot90 = 0;
    S.rotFino = 0;
    S.flipH = false;
    S.flipV = false;
  }
  fotoActual.ancho = fuente.naturalWidth || fuente.width;
  fotoActual.alto = fuente.naturalHeight || fuente.height;
  subirImagenAGPU(fuente, fotoActual.ancho, fotoActual.alto);
  avisarMotor("Vista previa rápida restaurada");
}

// Geometry the RAW crop was made under, restored into S.
function restaurarGeometriaCorte(c) {
  const tiene = (k) => c[k] !== undefined && c[k] !== null;
  S.rot90 = tiene("rot90") ? c.rot90 : (fotoActual.oriR90 !== undefined && fotoActual.oriR90 !== null ? fotoActual.oriR90 : 0);
  S.rotFino = tiene("rotFino") ? c.rotFino : 0;
  S.flipH = tiene("flipH") ? c.flipH : (fotoActual.oriFlipH !== undefined && fotoActual.oriFlipH !== null ? fotoActual.oriFlipH : false);
  S.flipV = tiene("flipV") ? c.flipV : false;
}

async function pedirDecodificacionRaw(ruta) {
  const r = await fetch("/api", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ cmd: "decodificar_raw14", ruta }),
  });
  return r.json();
}

async function pedirFrameRaw(serie) {
  const q = serie !== undefined && serie !== null ? `serie=${encodeURIComponent(serie)}&` : "";
  const r = await fetch(`/api/raw14_frame?${q}t=${Date.now()}`);
  const bytes = r.status === 200 ? await r.arrayBuffer() : new ArrayBuffer(0);
  return { estado: r.status, bytes, serie: r.headers.get("X-Frame-Serie") };
}

function mostrarFrameActivo(info, uw, uh) {
  const bits = info.bits_sensor;
  const ms = Math.round(Number(info.tiempo_ms) || 0);
  textoRawActivo = `RAW ${bits}-bit f32`;
  textoBotonRaw(textoRawActivo, true);
  const meta = document.getElementById("fotoMetaQuick");
  if (meta) meta.textContent = `${fotoActual.nombre} · ${uw}×${uh} (${bits}-bit f32 HDR · ${info.cfa_patron}) · ${ms} ms`;
  programarSincronizarOverlay(15);
  renderGPU();
  avisarMotor(`Sensor ${bits}-bit real cargado en VRAM RGBA32F (${ms} ms) · +3 EV disponibles`);
}

async function activarRaw14Bit() {
  if (!fotoActual.ruta || !fotoActual.esRaw || raw14Cargando) return;
  if (raw14Activo && imagenOriginalBase) { volverAVistaPrevia(); return; }
  const ruta = fotoActual.ruta, serieFoto = serieFotoActual();
  const vigente = () => fotoActual.ruta === ruta && serieFotoActual() === serieFoto;
  const token = {};
  decodificacionRaw = token;
  raw14Cargando = true;
  textoBotonRaw("Decodificando 14-bit...", false);
  avisarMotor(`Decodificando mosaico Bayer 14-bit real del sensor en ${NOMBRE_LADO_NATIVO}...`);
  let descartado = false;
  try {
    const resp = await pedirDecodificacionRaw(ruta);
    if (!vigente()) { descartado = true; return; }
    if (!resp || resp.ok !== true || !resp.raw14) {
      avisarMotor(resp && resp.msg ? resp.msg : "No se pudo decodificar RAW 14-bit");
      textoBotonRaw("RAW 14-bit", false);
      return;
    }
    const info = resp.raw14;
    const ancho = Number(info.ancho), alto = Number(info.alto);
    // The decode's sequence number: the frame route serves only that frame.
    const serie = info.serie !== undefined ? info.serie : resp.serie;
    const frame = await pedirFrameRaw(serie);
    if (!vigente()) { descartado = true; return; }
    const problema = problemaFrameRaw(frame.estado, frame.bytes.byteLength, ancho, alto, serie, frame.serie);
    if (problema) throw new Error(problema);
    if (!motorActivo()) throw new Error("WebGL2 no disponible");
    const subido = subirFrameRawAGPU(new Float32Array(frame.bytes), ancho, alto);
    if (!subido) throw new Error("la GPU no aceptó el frame");
    raw14Activo = true;
    fotoActual.ancho = subido.w;
    fotoActual.alto = subido.h;
    if (S.corteRaw) restaurarGeometriaCorte(S.corteRaw);
    const t = tamanoLienzoRevelado(subido.w, subido.h, S.rot90, S.corteRaw || null);
    fijarTamanoLienzos(t.w, t.h);
    mostrarFrameActivo(info, subido.w, subido.h);
  } catch (e) {
    if (!vigente()) { descartado = true; return; }
    avisarMotor("Error RAW 14-bit: " + (e && e.message ? e.message : String(e)));
    textoBotonRaw("RAW 14-bit", false);
  } finally {
    // A decode dropped for another photo leaves the flag to that photo's own load, unless the
    // photo came back (a failed preview) with nothing else running.
    if (decodificacionRaw === token) decodificacionRaw = null;
    if (!descartado) raw14Cargando = false;
    else if (vigente() && !decodificacionRaw) {
      raw14Cargando = false;
      reflejarEstadoRaw();
    }
  }
}

if (typeof module !== "undefined" && module.exports) module.exports = { problemaFrameRaw, aMedioFloat, reducirFrameFloat };
