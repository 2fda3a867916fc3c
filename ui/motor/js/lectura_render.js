/* Reading the rendered picture back for the scopes and the pickers. The drawing buffer is kept
 * between frames, so a read sees the last render. Scopes read only the rows they sample (one
 * readPixels per row), never the whole frame; the pickers read one pixel. */

/* Samples of the rendered picture on the grid every max(1, floor(W / divX))-th column of every
 * max(1, floor(H / divY))-th drawing-buffer row, starting at 0, 0 (rows from the bottom, as the
 * buffer stores them). Returns {n, data (RGBA bytes of the samples), columnas, filas}, or null
 * without a context or with an empty buffer. */
function leerMuestrasDelRender(divX, divY) {
  if (!gl) return null;
  const W = gl.drawingBufferWidth, H = gl.drawingBufferHeight;
  if (!W || !H) return null;
  const columnas = indicesMuestreo(W, pasoMuestreo(W, divX)), filas = indicesMuestreo(H, pasoMuestreo(H, divY));
  const fila = new Uint8Array(W * 4);
  const data = new Uint8Array(columnas.length * filas.length * 4);
  let o = 0;
  for (const y of filas) {
    gl.readPixels(0, y, W, 1, gl.RGBA, gl.UNSIGNED_BYTE, fila);
    for (const x of columnas) {
      data[o] = fila[x * 4]; data[o + 1] = fila[x * 4 + 1]; data[o + 2] = fila[x * 4 + 2]; data[o + 3] = fila[x * 4 + 3];
      o += 4;
    }
  }
  return { n: columnas.length * filas.length, data, columnas: columnas.length, filas: filas.length };
}

// The rendered pixel under a client position (clamped into the buffer) as [r, g, b, a] bytes, or
// null without a context or while the canvas is not displayed.
function pixelRenderBajoCliente(clientX, clientY) {
  if (!gl || !glCanvas) return null;
  const p = clienteAPixelBuffer(glCanvas.getBoundingClientRect(), clientX, clientY, gl.drawingBufferWidth, gl.drawingBufferHeight);
  if (!p) return null;
  const px = new Uint8Array(4);
  gl.readPixels(p.x, p.y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
  return px;
}

// The quick 64-bin histogram of the rendered picture (80 x 56 grid), or null without a context
// or a canvas size.
function calcularHistogramaRapido() {
  if (!gl || !glCanvas || !glCanvas.width || !glCanvas.height) return null;
  const m = leerMuestrasDelRender(80, 56);
  return m ? histograma64(m) : null;
}
