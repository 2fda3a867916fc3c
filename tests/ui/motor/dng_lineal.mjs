// A small linear DNG for the end-to-end RAW test: one IFD, 16-bit RGB samples, uncompressed,
// with the calibration tags a RAW decoder reads (an sRGB colour matrix, neutral white balance).
const SRGB_A_XYZ = [3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560, 0.0556434, -0.2040259, 1.0572252];

export function dngLineal(ancho, alto, muestra /* (x, y) => [r, g, b] of 0..blanco */, blanco = 16383) {
  const tipos = { BYTE: [1, 1], ASCII: [2, 1], SHORT: [3, 2], LONG: [4, 4], RATIONAL: [5, 8], SRATIONAL: [10, 8] };
  const etiquetas = [];
  const ascii = (s) => [...Buffer.from(s + "\0", "latin1")];
  const racional = (v, signo) => { const d = 1000000; return [Math.round(v * d), d]; };
  const e = (tag, tipo, valores) => etiquetas.push({ tag, tipo, valores });
  const datosBytes = ancho * alto * 6;
  e(254, "LONG", [0]);
  e(256, "LONG", [ancho]);
  e(257, "LONG", [alto]);
  e(258, "SHORT", [16, 16, 16]);
  e(259, "SHORT", [1]);
  e(262, "SHORT", [34892]);
  e(271, "ASCII", ascii("Quillcam"));
  e(272, "ASCII", ascii("Prueba Lineal"));
  e(273, "LONG", [0]);  // strip offset, fixed below
  e(274, "SHORT", [1]);
  e(277, "SHORT", [3]);
  e(278, "LONG", [alto]);
  e(279, "LONG", [datosBytes]);
  e(284, "SHORT", [1]);
  e(50706, "BYTE", [1, 4, 0, 0]);
  e(50708, "ASCII", ascii("Quillcam Prueba Lineal"));
  e(50714, "LONG", [0]);
  e(50717, "LONG", [blanco]);
  e(50721, "SRATIONAL", SRGB_A_XYZ.flatMap((v) => racional(v)));
  e(50728, "RATIONAL", [1, 1, 1].flatMap((v) => racional(v)));
  e(50778, "SHORT", [21]);

  const n = etiquetas.length;
  const ifd = 8, tamIfd = 2 + n * 12 + 4;
  let extra = ifd + tamIfd;
  const cuerpos = [];
  const entradas = etiquetas.map(({ tag, tipo, valores }) => {
    const [codigo, ancho1] = tipos[tipo];
    const cuenta = tipo === "RATIONAL" || tipo === "SRATIONAL" ? valores.length / 2 : valores.length;
    const bytes = Buffer.alloc(cuenta * ancho1);
    valores.forEach((v, i) => {
      if (ancho1 === 1) bytes.writeUInt8(v, i);
      else if (ancho1 === 2) bytes.writeUInt16LE(v, i * 2);
      else if (tipo === "SRATIONAL") bytes.writeInt32LE(v, i * 4);
      else bytes.writeUInt32LE(v, i * 4);
    });
    let valor = bytes;
    let desplazamiento = null;
    if (bytes.length > 4) {
      desplazamiento = extra;
      cuerpos.push(bytes);
      extra += bytes.length + (bytes.length & 1);
      if (bytes.length & 1) cuerpos.push(Buffer.alloc(1));
    }
    return { tag, codigo, cuenta, valor, desplazamiento };
  });
  const inicioDatos = extra;
  const cab = Buffer.alloc(8);
  cab.write("II", 0, "latin1");
  cab.writeUInt16LE(42, 2);
  cab.writeUInt32LE(ifd, 4);
  const tabla = Buffer.alloc(tamIfd);
  tabla.writeUInt16LE(n, 0);
  entradas.forEach((en, i) => {
    const o = 2 + i * 12;
    tabla.writeUInt16LE(en.tag, o);
    tabla.writeUInt16LE(en.codigo, o + 2);
    tabla.writeUInt32LE(en.cuenta, o + 4);
    if (en.tag === 273) tabla.writeUInt32LE(inicioDatos, o + 8);
    else if (en.desplazamiento !== null) tabla.writeUInt32LE(en.desplazamiento, o + 8);
    else en.valor.copy(tabla, o + 8);
  });
  tabla.writeUInt32LE(0, 2 + n * 12);
  const datos = Buffer.alloc(datosBytes);
  for (let y = 0; y < alto; y++) for (let x = 0; x < ancho; x++) {
    const [r, g, b] = muestra(x, y);
    const o = (y * ancho + x) * 6;
    datos.writeUInt16LE(r, o); datos.writeUInt16LE(g, o + 2); datos.writeUInt16LE(b, o + 4);
  }
  return Buffer.concat([cab, tabla, ...cuerpos, datos]);
}
