/* Percentile normaliser statistics of the opened photo: 0.5 %, 50 % and 99.5 % of R, G, B and
 * luma from a 96 x 64 thumbnail. percentilesDesdeRGBA is pure. */

const PERCENTIL_ANCHO = 96, PERCENTIL_ALTO = 64;
let cachePercentilesNorm = null;

function percentilHistograma(hist, total, q) {
  const objetivo = Math.floor(total * q);
  let acum = 0;
  for (let k = 0; k < 256; k++) {
    acum += hist[k];
    if (acum >= objetivo) return k / 255;
  }
  return 1;
}

// {min, max, med} from RGBA bytes: min and max per R, G, B, luma; med of luma.
function percentilesDesdeRGBA(datos) {
  const hs = [0, 1, 2, 3].map(() => new Uint32Array(256));
  const total = Math.floor(datos.length / 4);
  for (let i = 0; i < total * 4; i += 4) {
    const r = datos[i], g = datos[i + 1], b = datos[i + 2];
    hs[0][r]++; hs[1][g]++; hs[2][b]++;
    hs[3][Math.min(255, Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b))]++;
  }
  return {
    min: hs.map((h) => percentilHistograma(h, total, 0.005)),
    max: hs.map((h) => percentilHistograma(h, total, 0.995)),
    med: percentilHistograma(hs[3], total, 0.5),
  };
}

function recalcularPercentilesNorm(imgSource) {
  if (!imgSource) return;
  const c = document.createElement("canvas");
  c.width = PERCENTIL_ANCHO;
  c.height = PERCENTIL_ALTO;
  const ctx = c.getContext("2d", { willReadFrequently: true });
  ctx.drawImage(imgSource, 0, 0, PERCENTIL_ANCHO, PERCENTIL_ALTO);
  cachePercentilesNorm = percentilesDesdeRGBA(ctx.getImageData(0, 0, PERCENTIL_ANCHO, PERCENTIL_ALTO).data);
}

if (typeof module !== "undefined" && module.exports) module.exports = { percentilesDesdeRGBA };
