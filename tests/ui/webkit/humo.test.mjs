// Smoke test in the product's own engine: the real program under Xvfb with WebKitGTK, private
// folders and a launch token. The document must load and the start-up handshake complete;
// both are read from screenshots of the display (the top bar's panel colour and gold brand
// show the document; bright text in the hardware pill, which before the handshake holds only
// the muted placeholder, shows the handshake's reply routed). The last screenshot is kept in
// tests/ui/artefactos/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { programa, artefactosDir } from "../kit/rutas.mjs";
import { png } from "../kit/imagenes.mjs";

const captura = process.env.QUILL_CAPTURA_X11 || "";
const XVFB = "/usr/bin/Xvfb";
const ESPERA_MS = 90000;
const TOKEN = "humo0webkit0token";

function motivoSkip() {
  if (!programa || !fs.existsSync(programa)) return "falta el programa (QUILL_PROGRAMA)";
  if (!fs.existsSync(XVFB)) return "falta Xvfb";
  if (!captura || !fs.existsSync(captura)) return "falta captura_x11 (QUILL_CAPTURA_X11)";
  return false;
}

const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

async function arrancarXvfb() {
  const x = spawn(XVFB, ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  const numero = await new Promise((resolve, reject) => {
    let s = "";
    const t = setTimeout(() => reject(new Error("Xvfb no dio su display")), 15000);
    x.stdio[3].on("data", (d) => { s += d; if (s.includes("\n")) { clearTimeout(t); resolve(s.trim()); } });
    x.on("exit", (c) => { clearTimeout(t); reject(new Error("Xvfb terminó: " + c)); });
  });
  x.removeAllListeners("exit");
  return { proceso: x, display: ":" + numero };
}

function leerPpm(buf) {
  const cab = buf.subarray(0, 64).toString("latin1").match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!cab) throw new Error("captura no es PPM");
  return { w: Number(cab[1]), h: Number(cab[2]), px: buf.subarray(cab[0].length) };
}

function capturar(display) {
  return leerPpm(execFileSync(captura, [], { env: Object.assign({}, process.env, { DISPLAY: display }),
    maxBuffer: 64 << 20 }));
}

// Geometry of the program's top-level window from xwininfo, or the whole screen.
function ventana(display, pantalla) {
  try {
    const t = execFileSync("/usr/bin/xwininfo", ["-root", "-tree"], { env: { DISPLAY: display }, encoding: "utf8" });
    for (const l of t.split("\n")) {
      const m = l.match(/"QUILLMERE STUDIO[^"]*".*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/);
      if (m && Number(m[1]) > 200) return { w: Number(m[1]), h: Number(m[2]), x: Number(m[3]), y: Number(m[4]) };
    }
  } catch (e) { /* fall through */ }
  return { x: 0, y: 0, w: pantalla.w, h: pantalla.h };
}

function contar(img, caja, pred) {
  let n = 0;
  for (let y = Math.max(0, caja.y0); y < Math.min(img.h, caja.y1); y++) {
    for (let x = Math.max(0, caja.x0); x < Math.min(img.w, caja.x1); x++) {
      const o = (y * img.w + x) * 3;
      if (pred(img.px[o], img.px[o + 1], img.px[o + 2])) n++;
    }
  }
  return n;
}

const cerca = (r, g, b, [R, G, B], tol) => Math.abs(r - R) <= tol && Math.abs(g - G) <= tol && Math.abs(b - B) <= tol;

test("el programa real en WebKitGTK carga el documento y completa el handshake", { skip: motivoSkip(), timeout: 140000 }, async () => {
  const raiz = fs.mkdtempSync(path.join(os.tmpdir(), "quill-humo-"));
  for (const d of ["casa", "xdg", "config", "cache", "lad"]) fs.mkdirSync(path.join(raiz, d));
  const navegador = path.join(raiz, "navegador_falso");
  fs.writeFileSync(navegador, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${path.join(raiz, "abiertos")}'\n`, { mode: 0o700 });
  const xvfb = await arrancarXvfb();
  let salida = "";
  const prog = spawn(programa, [], {
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      PATH: process.env.PATH, DISPLAY: xvfb.display, HOME: path.join(raiz, "casa"),
      XDG_DATA_HOME: path.join(raiz, "xdg"), XDG_CONFIG_HOME: path.join(raiz, "config"),
      XDG_CACHE_HOME: path.join(raiz, "cache"), LOCALAPPDATA: path.join(raiz, "lad"),
      QUILLMERE_SONDA_RED: "127.0.0.1:9", QUILLMERE_TOKEN: TOKEN, QUILLMERE_NAVEGADOR: navegador,
      QUILLMERE_PRUEBA_CAJA: "no", LANG: "es_AR.UTF-8", LC_ALL: "C.UTF-8", NO_AT_BRIDGE: "1",
    },
  });
  prog.stdout.on("data", (d) => { salida += d; });
  prog.stderr.on("data", (d) => { salida += d; });
  let ultima = null;
  try {
    const archivoPuerto = path.join(raiz, "lad", "Quillmere", "puerto_ui");
    const t0 = Date.now();
    while (!fs.existsSync(archivoPuerto) && Date.now() - t0 < 30000 && prog.exitCode === null) await dormir(200);
    assert.ok(fs.existsSync(archivoPuerto), "el programa no dejó su puerto: " + salida);
    const puerto = Number(fs.readFileSync(archivoPuerto, "utf8").trim());
    const doc = await (await fetch(`http://127.0.0.1:${puerto}/?k=${TOKEN}`)).text();
    assert.match(doc, /<title>QUILLMERE STUDIO<\/title>/);

    let cargado = false, handshake = false, v = null;
    while (Date.now() - t0 < ESPERA_MS && !(cargado && handshake)) {
      await dormir(1000);
      assert.equal(prog.exitCode, null, "el programa terminó: " + salida);
      ultima = capturar(xvfb.display);
      v = ventana(xvfb.display, ultima);
      const barra = { x0: v.x, x1: v.x + v.w, y0: v.y + 2, y1: v.y + 40 };
      const area = (barra.x1 - barra.x0) * (barra.y1 - barra.y0);
      cargado = contar(ultima, barra, (r, g, b) => cerca(r, g, b, [0x19, 0x19, 0x1b], 3)) > area * 0.5 &&
                contar(ultima, { x0: v.x, x1: v.x + 240, y0: v.y + 2, y1: v.y + 40 },
                  (r, g, b) => cerca(r, g, b, [0xc9, 0xab, 0x52], 40)) > 20;
      const pildora = { x0: v.x + 100, x1: v.x + 600, y0: v.y + 6, y1: v.y + 36 };
      handshake = cargado && contar(ultima, pildora, (r, g, b) => r > 200 && g > 200 && b > 200 &&
                                    Math.max(r, g, b) - Math.min(r, g, b) < 30) > 15;
    }
    assert.ok(cargado, `el documento no se ve en la ventana ${JSON.stringify(v)}: ` + salida);
    assert.ok(handshake, "la píldora de hardware sigue en su texto inicial: el handshake no llegó");
  } finally {
    if (ultima) {
      fs.mkdirSync(artefactosDir, { recursive: true });
      fs.writeFileSync(path.join(artefactosDir, "webkit_humo.png"),
        png(ultima.w, ultima.h, (x, y) => { const o = (y * ultima.w + x) * 3; return [ultima.px[o], ultima.px[o + 1], ultima.px[o + 2]]; }));
    }
    try { process.kill(-prog.pid, "SIGKILL"); } catch (e) { /* already gone */ }
    xvfb.proceso.kill("SIGTERM");
    fs.rmSync(raiz, { recursive: true, force: true });
  }
});
