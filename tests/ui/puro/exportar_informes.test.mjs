// The export dialog's arithmetic (units, caps, lock, quick sizes, preview box and weight, the
// composed canvas, the seal) and the shutter sheet's figures, in Node.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import vm from "node:vm";
import { uiFuente } from "../kit/rutas.mjs";

function contexto() {
  const ctx = vm.createContext({});
  for (const f of ["js/puro/obturador.js", "js/puro/informe_obturador.js", "js/puro/exportar.js"]) {
    vm.runInContext(fs.readFileSync(uiFuente(f), "utf8"), ctx, { filename: f });
  }
  return (nombre) => vm.runInContext(nombre, ctx);
}
const g = contexto();
const plano = (v) => JSON.parse(JSON.stringify(v));

test("tamaño de salida: unidades, coma decimal y respaldo", () => {
  const tam = g("tamanoSalidaPx"), campo = g("campoPositivo");
  const casos = [
    [30, 30, "cm", 300, 3543, 3543], [100, 100, "mm", 72, 283, 283], [6000, 4000, "px", 300, 6000, 4000],
    [0.001, 0.001, "px", 300, 1, 1],
  ];
  for (const [w, h, u, dpi, pw, ph] of casos) assert.deepEqual(plano(tam(w, h, u, dpi)), { pw, ph }, `${w} ${u}`);
  for (const [t, v] of [["12,5", 12.5], [" 7 ", 7], ["", 99], ["abc", 99], ["0", 99], ["-3", 99], [null, 99]]) {
    assert.equal(campo(t, 99), v, String(t));
  }
  assert.equal(g("dpiExport")("72"), 72);
  assert.equal(g("dpiExport")("x"), 300);
});

test("cambio de unidad: los campos pasan a la nueva unidad y el tamaño no cambia", () => {
  const conv = g("convertirCampoExport"), tam = g("tamanoSalidaPx"), campo = g("campoPositivo");
  for (const dpi of [300, 150, 72]) {
    const cm = conv("6000", "px", "cm", dpi);
    assert.equal(tam(campo(cm, 0), 1, "cm", dpi).pw, 6000, `${dpi}: ${cm}`);
    assert.equal(conv(cm, "cm", "px", dpi), "6000");
    const mm = conv(cm, "cm", "mm", dpi);
    assert.equal(conv(mm, "mm", "px", dpi), "6000");
  }
  assert.equal(conv("6000", "px", "cm", 300), "50.80");
  assert.equal(conv("", "px", "cm", 300), "");
  assert.equal(g("pxACampoExport")(3543.4, "px", 300), "3543");
});

test("límites: lado, píxeles totales y WebP", () => {
  const excede = g("excedeLimitesExport"), texto = g("textoTamanoExcesivo");
  for (const [w, h, f, si] of [[32768, 6103, "jpg", false], [32769, 1, "png", true], [14143, 14143, "tiff", true],
    [16383, 10, "webp", false], [16384, 10, "webp", true], [708661, 472441, "jpg", true]]) {
    assert.equal(excede(w, h, f), si, `${w}x${h} ${f}`);
  }
  assert.equal(texto(708661, 472441, "jpg"), "Tamaño de exportación excesivo: 708661 × 472441 px (máximo 32768 px por lado y 200 MP)");
});

test("bloqueo de proporción y tamaños rápidos", () => {
  const bloq = g("campoBloqueado"), preset = g("presetExport");
  assert.equal(bloq(3000, "w", 6000 / 4000, "px"), "2000");
  assert.equal(bloq(45, "w", 6000 / 4000, "cm"), "30.00");
  assert.equal(bloq(2000, "h", 1.5, "px"), "3000");
  assert.equal(g("razonReferencia")(0, 0), 1.5);
  const casos = [
    ["web2048", 4000, 6000, { unidad: "px", dpi: 72, ancho: "1365", alto: "2048" }],
    ["web2048", 6000, 4000, { unidad: "px", dpi: 72, ancho: "2048", alto: "1365" }],
    ["original", 6000, 4000, { unidad: "px", dpi: 300, ancho: "6000", alto: "4000" }],
    ["print30", 4000, 6000, { unidad: "cm", dpi: 300, ancho: "30.00", alto: "45.00" }],
    ["story", 1, 1, { unidad: "px", dpi: 72, ancho: "1080", alto: "1920" }],
    ["ig45", 1, 1, { unidad: "px", dpi: 72, ancho: "1080", alto: "1350" }],
  ];
  for (const [k, w, h, esperado] of casos) assert.deepEqual(plano(preset(k, w, h)), esperado, `${k} ${w}x${h}`);
  assert.equal(preset("otro", 1, 1), null);
});

test("vista previa: caja, peso, insignia y líneas", () => {
  const caja = g("cajaPreviewExport");
  for (const [pw, ph, w, h] of [[1080, 1920, 135, 240], [100, 1, 320, 40], [6000, 4000, 320, 213], [1, 100, 40, 240]]) {
    assert.deepEqual(plano(caja(pw, ph)), { w, h }, `${pw}x${ph}`);
  }
  const bpp = g("bytesPorPixelExport");
  assert.equal(bpp("tiff", true, 95), 6);
  assert.equal(bpp("png", false, 95), 1.6);
  assert.ok(Math.abs(bpp("jpg", false, 100) - 0.63) < 1e-12);
  const l = plano(g("lecturasPreviewExport")({ pw: 6000, ph: 4000, dpi: 300, formato: "tiff", espacio: "CMYK", de16: true, calidad: 95, nitidez: "mate" }));
  assert.equal(l.insignia, "CMYK · TIFF 16-bit");
  assert.deepEqual(l.lineas, ["Resolución: 6000 × 4000 px (24.0 MP)", "Impresión @300 DPI: 50.8 × 33.9 cm",
    "Peso estimado: ~137.3 MB · Nitidez: mate"]);
  assert.equal(plano(g("lecturasPreviewExport")({ pw: 10, ph: 10, dpi: 72, formato: "jpg", espacio: "sRGB", de16: true, calidad: 90, nitidez: "ninguna" })).insignia, "sRGB · JPG");
});

test("lienzo compuesto sobre la mesa y nombre sugerido", () => {
  const l = g("lienzoCompuestoExport");
  assert.deepEqual(plano(l(600, 400, { personalizada: true, ancho: 1024, alto: 300 })), { w: 1024, h: 400, dx: 212, dy: 0, mesa: true });
  assert.deepEqual(plano(l(600, 400, { personalizada: true, ancho: 500, alto: 300 })), { w: 600, h: 400, dx: 0, dy: 0, mesa: false });
  assert.deepEqual(plano(l(600, 400, { personalizada: false, ancho: 2000, alto: 2000 })), { w: 600, h: 400, dx: 0, dy: 0, mesa: false });
  const n = g("baseNombreExport");
  for (const [a, b] of [["foto.final.NEF", "foto.final"], [".jpg", ".jpg"], ["", "quillmere"], ["sin", "sin"]]) assert.equal(n(a), b, a);
});

test("sello: línea EXIF sin lente, texto hostil y caja", () => {
  const linea = g("lineaSelloExport");
  assert.equal(linea("exif", { camara: "NIKON Z 8", lente: "", iso: 400 }, "NEF"), "NIKON Z 8 · ISO 400");
  assert.equal(linea("exif", { camara: "", lente: "50mm", iso: null }, ""), "RAW · 50mm · ISO —");
  assert.equal(linea("exif", { camara: "<img src=x onerror=__pwned=1>&", lente: "L", iso: 1 }, "NEF"), "img src=x onerror=__pwned=1 · L · ISO 1");
  assert.equal(linea("editorial", { camara: "X" }, "NEF"), "ATELIER QUILLMERE · EDICIÓN VECTORIAL");
  const svg = g("svgSelloExport")("A · B");
  assert.ok(svg.includes('viewBox="0 0 420 72"') && svg.includes(">A · B</text>"));
  assert.deepEqual(plano(g("cajaSelloExport")("editorial", 1000, 800, 420, 72)), { x: 1000 - 20 - 280, y: 800 - 20 - 48, w: 280, h: 48 });
  assert.deepEqual(plano(g("cajaSelloExport")("ultimo_ctrlk", 1000, 800, 0, 0)), { x: 1000 - 20 - 112, y: 800 - 20 - 22, w: 112, h: 22 });
});

test("ficha de obturador: estados, tope, referencia mínima e informe", () => {
  const ficha = g("fichaObturador"), ref = g("referenciaObturador"), informe = g("informeObturadorTexto");
  const casos = [
    [150000, 100000, "100.0", "0.0", "Servicio Cercano", "0"],
    [39000, 100000, "39.0", "61.0", "Óptimo", "61,000"],
    [40000, 100000, "40.0", "60.0", "Uso Moderado", "60,000"],
    [75000, 100000, "75.0", "25.0", "Servicio Cercano", "25,000"],
  ];
  for (const [d, R, usado, restante, estado, libres] of casos) {
    const f = plano(ficha({ disparos_obturador: d }, R, "en-US"));
    assert.deepEqual([f.usado, f.restante, f.estado, f.disponiblesTexto], [usado, restante, estado, libres], String(d));
  }
  const f = plano(ficha({ disparos_obturador: 150000 }, 100000, "en-US"));
  assert.equal(f.restantesTxt, "0 disparos estimados disponibles sobre una referencia de 100,000 ciclos.");
  assert.equal(informe("", "a.nef", f), ["Informe de Obturador (Quillmere Studio)", "Cámara: —", "Archivo: a.nef",
    "Disparos reales: 150,000", "Vida útil ref.: 100,000 ciclos", "Desgaste: 150.0% utilizado · 0.0% vida útil restante"].join("\n"));
  for (const [campo, exif, R] of [["500", {}, 1000], ["", { vida_util_ref: 300000 }, 300000], ["", {}, 100000],
    ["12345.9", {}, 12345], ["abc", { vida_util_ref: 0 }, 100000]]) {
    assert.equal(ref(campo, exif), R, `${campo} ${JSON.stringify(exif)}`);
  }
  const c = g("codigoCertificado")(12345, 1766142000123);
  assert.ok(c.startsWith("QMV-9IX-"), c);
  assert.match(c, /^QMV-9IX-[0-9A-Z]{4}$/);
});
