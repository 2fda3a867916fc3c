// Smoke test in the product's own engine: the real program under Xvfb with WebKitGTK, private
// folders and a launch token. The document must load and the start-up handshake complete;
// both are read from screenshots of the display (the top bar's panel colour and gold brand
// show the document; bright text in the hardware pill, which before the handshake holds only
// the muted placeholder, shows the handshake's reply routed). The last screenshot is kept in
// tests/ui/artefactos/.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { programa } from "../kit/rutas.mjs";
import { dormir, arrancarXvfb, capturar as capturarCon, ventana, XVFB, arrancarProgramaReal, documentoVisible, guardarCaptura } from "../kit/x11.mjs";

const captura = process.env.QUILL_CAPTURA_X11 || "";
const ESPERA_MS = 90000;
const TOKEN = "humo0webkit0token";
const capturar = (display) => capturarCon(captura, display);

function motivoSkip() {
  if (!programa || !fs.existsSync(programa)) return "falta el programa (QUILL_PROGRAMA)";
  if (!fs.existsSync(XVFB)) return "falta Xvfb";
  if (!captura || !fs.existsSync(captura)) return "falta captura_x11 (QUILL_CAPTURA_X11)";
  return false;
}

test("el programa real en WebKitGTK carga el documento y completa el handshake", { skip: motivoSkip(), timeout: 140000 }, async () => {
  const xvfb = await arrancarXvfb();
  const real = arrancarProgramaReal(programa, xvfb.display, TOKEN);
  let ultima = null;
  try {
    const t0 = Date.now();
    const puerto = await real.puerto();
    assert.ok(puerto, "el programa no dejó su puerto: " + real.salida());
    const doc = await (await fetch(`http://127.0.0.1:${puerto}/?k=${TOKEN}`)).text();
    assert.match(doc, /<title>QUILLMERE STUDIO<\/title>/);

    let cargado = false, handshake = false, v = null;
    while (Date.now() - t0 < ESPERA_MS && !(cargado && handshake)) {
      await dormir(1000);
      assert.equal(real.prog.exitCode, null, "el programa terminó: " + real.salida());
      ultima = capturar(xvfb.display);
      v = ventana(xvfb.display, ultima);
      ({ cargado, handshake } = documentoVisible(ultima, v));
    }
    assert.ok(cargado, `el documento no se ve en la ventana ${JSON.stringify(v)}: ` + real.salida());
    assert.ok(handshake, "la píldora de hardware sigue en su texto inicial: el handshake no llegó");
  } finally {
    if (ultima) guardarCaptura(ultima, "webkit_humo");
    real.cerrar();
    xvfb.proceso.kill("SIGTERM");
  }
});
