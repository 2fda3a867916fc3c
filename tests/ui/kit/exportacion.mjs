// Exports through the page's dialog and the files they write, read back: the picture shown, an
// export with the Save dialog answered, PNG pixels and JPEG sizes and tables.
import zlib from "node:zlib";
import { registrarComandos, respuestaDe } from "./navegador.mjs";

// Shows a FotoCargada record as the native reply would, and waits until the page has it.
export async function inyectarFoto(page, foto) {
  await page.evaluate((f) => window.__onFotoCargada(f), foto);
  await page.waitForFunction((r) => fotoMostrada.ruta === r && restauracionPendiente === null, foto.ruta);
}

// Opens the dialog, sets its fields (a quick size by its button's text as `rapido`), answers
// the Save dialog with `archivo` and exports; resolves to {respuesta, cuerpo}.
export async function exportarDesdeDialogo(page, servidor, archivo, campos = {}) {
  await page.evaluate(() => abrirModal("modalExportar"));
  for (const [id, v] of Object.entries(campos)) {
    if (id === "rapido") await page.locator("button", { hasText: v }).first().click();
    else if (id === "chkExp16Bit") await page.locator("#chkExp16Bit").setChecked(v);
    else if (id === "expCalidad") await page.evaluate((q) => { const el = document.getElementById("expCalidad"); el.value = q; el.dispatchEvent(new Event("input")); }, v);
    else await page.locator("#" + id).selectOption(v);
  }
  servidor.responderDialogo(archivo);
  const cmds = registrarComandos(page);
  const cmd = await page.evaluate(() => (document.getElementById("chkExp16Bit").checked && fotoActual.esRaw ? "exportar_16bit_raw" : "exportar_imagen"));
  const respuesta = respuestaDe(page, cmd);
  await page.locator("#btnExportarDisco").click();
  const r = await respuesta;
  await cmds.alDia();
  return { respuesta: r, cuerpo: cmds.find((c) => c.cmd === cmd).cuerpo };
}

// Width, height and RGB rows of an 8-bit RGB or RGBA PNG (every row filter undone).
export function leerPng(buf) {
  const w = buf.readUInt32BE(16), h = buf.readUInt32BE(20), canales = buf[25] === 6 ? 4 : 3;
  const idat = [];
  for (let o = 8; o < buf.length;) {
    const n = buf.readUInt32BE(o), tipo = buf.toString("ascii", o + 4, o + 8);
    if (tipo === "IDAT") idat.push(buf.subarray(o + 8, o + 8 + n));
    o += 12 + n;
  }
  const crudo = zlib.inflateSync(Buffer.concat(idat));
  const px = Buffer.alloc(w * h * canales), fila = w * canales;
  for (let y = 0; y < h; y++) {
    const f = crudo[y * (fila + 1)], src = crudo.subarray(y * (fila + 1) + 1, (y + 1) * (fila + 1));
    for (let i = 0; i < fila; i++) {
      const a = i >= canales ? px[y * fila + i - canales] : 0, b = y > 0 ? px[(y - 1) * fila + i] : 0;
      const c = i >= canales && y > 0 ? px[(y - 1) * fila + i - canales] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      px[y * fila + i] = (src[i] + pred) & 255;
    }
  }
  const rgb = (x, y) => [0, 1, 2].map((k) => px[(y * w + x) * canales + k]);
  return { w, h, rgb };
}

// The first step of a JPEG's first quantisation table.
export function pasoCuantizacion(buf) {
  for (let i = 2; i + 5 < buf.length; i++) if (buf[i] === 0xff && buf[i + 1] === 0xdb) return buf[i + 5];
  return -1;
}

// [width, height] of a baseline or progressive JPEG, from its frame header.
export function tamanoJpeg(buf) {
  for (let i = 2; i + 8 < buf.length;) {
    if (buf[i] !== 0xff) return null;
    const m = buf[i + 1], n = buf.readUInt16BE(i + 2);
    if (m === 0xc0 || m === 0xc1 || m === 0xc2) return [buf.readUInt16BE(i + 7), buf.readUInt16BE(i + 5)];
    i += 2 + n;
  }
  return null;
}
