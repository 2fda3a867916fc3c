// Small pictures the tests make themselves: a solid PNG (Node's zlib), a JPEG from the
// browser's canvas, and an EXIF APP1 segment with an orientation put into a JPEG.
import zlib from "node:zlib";

const TABLA_CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = TABLA_CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function trozo(tipo, datos) {
  const largo = Buffer.alloc(4);
  largo.writeUInt32BE(datos.length);
  const td = Buffer.concat([Buffer.from(tipo, "ascii"), datos]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([largo, td, crc]);
}

// A w × h RGB PNG; `color(x, y)` gives [r, g, b] (a fixed colour when an array is passed).
export function png(w, h, color = [128, 128, 128]) {
  const f = typeof color === "function" ? color : () => color;
  const filas = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const [r, g, b] = f(x, y);
      const o = y * (w * 3 + 1) + 1 + x * 3;
      filas[o] = r; filas[o + 1] = g; filas[o + 2] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    trozo("IHDR", ihdr), trozo("IDAT", zlib.deflateSync(filas)), trozo("IEND", Buffer.alloc(0))]);
}

export const dataUrlPng = (w, h, color) => "data:image/png;base64," + png(w, h, color).toString("base64");

// A JPEG of w × h drawn by the page's canvas: left half red, right half blue.
export async function jpegDesdeNavegador(page, w, h) {
  const url = await page.evaluate(([w, h]) => {
    const c = document.createElement("canvas");
    c.width = w; c.height = h;
    const g = c.getContext("2d");
    g.fillStyle = "#e01010"; g.fillRect(0, 0, w / 2, h);
    g.fillStyle = "#1020e0"; g.fillRect(w / 2, 0, w - w / 2, h);
    return c.toDataURL("image/jpeg", 0.9);
  }, [w, h]);
  return Buffer.from(url.split(",")[1], "base64");
}

// The JPEG with an EXIF APP1 segment (little-endian TIFF, IFD0 with the orientation tag
// 0x0112) put right after its start marker.
export function conOrientacionExif(jpeg, orientacion) {
  if (jpeg[0] !== 0xff || jpeg[1] !== 0xd8) throw new Error("no es un JPEG");
  const tiff = Buffer.alloc(8 + 2 + 12 + 4);
  tiff.write("II", 0, "ascii");
  tiff.writeUInt16LE(42, 2);
  tiff.writeUInt32LE(8, 4);
  tiff.writeUInt16LE(1, 8);
  tiff.writeUInt16LE(0x0112, 10);
  tiff.writeUInt16LE(3, 12);
  tiff.writeUInt32LE(1, 14);
  tiff.writeUInt16LE(orientacion, 18);
  tiff.writeUInt32LE(0, 22);
  const cuerpo = Buffer.concat([Buffer.from("Exif\0\0", "binary"), tiff]);
  const cab = Buffer.from([0xff, 0xe1, 0, 0]);
  cab.writeUInt16BE(cuerpo.length + 2, 2);
  return Buffer.concat([jpeg.subarray(0, 2), cab, cuerpo, jpeg.subarray(2)]);
}

// A JPEG (quality 0.9) of the JPEG `fuente` (bytes) scaled to w × h by the page's canvas.
export async function jpegEscalado(page, fuente, w, h) {
  const b64 = await page.evaluate(async ([src, w, h]) => {
    const img = new Image();
    img.src = "data:image/jpeg;base64," + src;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = w; c.height = h;
    c.getContext("2d").drawImage(img, 0, 0, w, h);
    const blob = await new Promise((r) => c.toBlob(r, "image/jpeg", 0.9));
    const buf = new Uint8Array(await blob.arrayBuffer());
    let s = "";
    for (let i = 0; i < buf.length; i += 0x8000) s += String.fromCharCode.apply(null, buf.subarray(i, i + 0x8000));
    return btoa(s);
  }, [fuente.toString("base64"), w, h]);
  return Buffer.from(b64, "base64");
}
