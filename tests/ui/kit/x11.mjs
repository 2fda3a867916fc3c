// The X11 half of the kit for the WebKitGTK tests: a private Xvfb display, screenshots of it,
// the program's window geometry and pixel counting.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { png } from "./imagenes.mjs";
import { artefactosDir } from "./rutas.mjs";

export const dormir = (ms) => new Promise((r) => setTimeout(r, ms));

export async function arrancarXvfb() {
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

// A screenshot of the display by the captura_x11 helper at `captura`.
export function capturar(captura, display) {
  return leerPpm(execFileSync(captura, [], { env: Object.assign({}, process.env, { DISPLAY: display }),
    maxBuffer: 64 << 20 }));
}

// Geometry of the program's top-level window from xwininfo, or the whole screen.
export function ventana(display, pantalla) {
  try {
    const t = execFileSync("/usr/bin/xwininfo", ["-root", "-tree"], { env: { DISPLAY: display }, encoding: "utf8" });
    for (const l of t.split("\n")) {
      // By title, or by the class when xwininfo cannot convert the title to the C locale.
      const m = l.match(/(?:"QUILLMERE STUDIO[^"]*"|\("quillmere-studio").*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/);
      if (m && Number(m[1]) > 200) return { w: Number(m[1]), h: Number(m[2]), x: Number(m[3]), y: Number(m[4]) };
    }
  } catch (e) { /* fall through */ }
  return { x: 0, y: 0, w: pantalla.w, h: pantalla.h };
}

export function contar(img, caja, pred) {
  let n = 0;
  for (let y = Math.max(0, caja.y0); y < Math.min(img.h, caja.y1); y++) {
    for (let x = Math.max(0, caja.x0); x < Math.min(img.w, caja.x1); x++) {
      const o = (y * img.w + x) * 3;
      if (pred(img.px[o], img.px[o + 1], img.px[o + 2])) n++;
    }
  }
  return n;
}

export const cerca = (r, g, b, [R, G, B], tol) => Math.abs(r - R) <= tol && Math.abs(g - G) <= tol && Math.abs(b - B) <= tol;

export const XVFB = "/usr/bin/Xvfb";

// The real program on `display` with private folders, a fake system browser and the launch
// token; it leaves its port in LOCALAPPDATA/Quillmere/puerto_ui.
export function arrancarProgramaReal(programa, display, token) {
  const raiz = fs.mkdtempSync(path.join(os.tmpdir(), "quill-x11-"));
  for (const d of ["casa", "xdg", "config", "cache", "lad"]) fs.mkdirSync(path.join(raiz, d));
  const navegador = path.join(raiz, "navegador_falso");
  fs.writeFileSync(navegador, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${path.join(raiz, "abiertos")}'\n`, { mode: 0o700 });
  let salida = "";
  const prog = spawn(programa, [], {
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      PATH: process.env.PATH, DISPLAY: display, HOME: path.join(raiz, "casa"),
      XDG_DATA_HOME: path.join(raiz, "xdg"), XDG_CONFIG_HOME: path.join(raiz, "config"),
      XDG_CACHE_HOME: path.join(raiz, "cache"), LOCALAPPDATA: path.join(raiz, "lad"),
      QUILLMERE_SONDA_RED: "127.0.0.1:9", QUILLMERE_TOKEN: token, QUILLMERE_NAVEGADOR: navegador,
      QUILLMERE_PRUEBA_CAJA: "no", LANG: "es_AR.UTF-8", LC_ALL: "C.UTF-8", NO_AT_BRIDGE: "1",
    },
  });
  prog.stdout.on("data", (d) => { salida += d; });
  prog.stderr.on("data", (d) => { salida += d; });
  const archivoPuerto = path.join(raiz, "lad", "Quillmere", "puerto_ui");
  return {
    prog, raiz,
    salida: () => salida,
    // The port, once the program has written it (null after 30 s or when it ended).
    async puerto() {
      const t0 = Date.now();
      while (!fs.existsSync(archivoPuerto) && Date.now() - t0 < 30000 && prog.exitCode === null) await dormir(200);
      return fs.existsSync(archivoPuerto) ? Number(fs.readFileSync(archivoPuerto, "utf8").trim()) : null;
    },
    cerrar() {
      try { process.kill(-prog.pid, "SIGKILL"); } catch (e) { /* already gone */ }
      fs.rmSync(raiz, { recursive: true, force: true });
    },
  };
}

// Whether a screenshot shows the document in the window v (the top bar's panel colour and the
// gold brand) and the handshake done (bright text in the hardware pill, which before it holds
// only the muted placeholder).
export function documentoVisible(img, v) {
  const barra = { x0: v.x, x1: v.x + v.w, y0: v.y + 2, y1: v.y + 40 };
  const area = (barra.x1 - barra.x0) * (barra.y1 - barra.y0);
  const cargado = contar(img, barra, (r, g, b) => cerca(r, g, b, [0x19, 0x19, 0x1b], 3)) > area * 0.5 &&
    contar(img, { x0: v.x, x1: v.x + 240, y0: v.y + 2, y1: v.y + 40 }, (r, g, b) => cerca(r, g, b, [0xc9, 0xab, 0x52], 40)) > 20;
  const pildora = { x0: v.x + 100, x1: v.x + 600, y0: v.y + 6, y1: v.y + 36 };
  const handshake = cargado && contar(img, pildora, (r, g, b) => r > 200 && g > 200 && b > 200 &&
    Math.max(r, g, b) - Math.min(r, g, b) < 30) > 15;
  return { cargado, handshake };
}

// Keeps a screenshot as tests/ui/artefactos/NAME.png.
export function guardarCaptura(img, nombre) {
  fs.mkdirSync(artefactosDir, { recursive: true });
  fs.writeFileSync(path.join(artefactosDir, nombre + ".png"),
    png(img.w, img.h, (x, y) => { const o = (y * img.w + x) * 3; return [img.px[o], img.px[o + 1], img.px[o + 2]]; }));
}
