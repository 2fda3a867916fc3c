// Test kit of the engine's page tests: the harness document (the engine's own files in the
// bundle order of ui/paquete.txt, the shell's pure state and colour helpers, and the globals the
// shell declares), Debian's chromium with SwiftShader WebGL2 (flags and path of the interface
// kit, ../kit), and a page whose every request is answered in-process (nothing leaves the
// machine; non-loopback requests are aborted).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import { abrirNavegador as abrirNavegadorKit } from "../kit/navegador.mjs";

const aqui = path.dirname(fileURLToPath(import.meta.url));
export const raiz = path.resolve(aqui, "../../..");
const uiDir = path.join(raiz, "ui");

export const ORIGEN = "http://127.0.0.1:8799";

// The lines of ui/paquete.txt between "# motor" and "# end motor".
export function lineasMotor() {
  const lineas = fs.readFileSync(path.join(uiDir, "paquete.txt"), "utf8").split("\n");
  const ini = lineas.findIndex((l) => l.trim() === "# motor");
  const fin = lineas.findIndex((l) => l.trim() === "# end motor");
  if (ini < 0 || fin < ini) throw new Error("ui/paquete.txt no tiene la sección # motor");
  return lineas.slice(ini + 1, fin).map((l) => l.trim()).filter((l) => l && !l.startsWith("#"));
}

function absolutas(linea) {
  const p = linea.split(/\s+/);
  if (p[0] === "js") return `js ${path.join(uiDir, p[1])}`;
  if (p[0] === "shader") return [p[0], p[1], p[2], ...p.slice(3).map((f) => path.join(uiDir, f))].join(" ");
  return linea;
}

let documentoCache = null;
// The harness document as text. extra: more js lines appended before the start-up.
export function documentoArnes() {
  if (documentoCache) return documentoCache;
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "arnes-motor-"));
  const lista = [
    `html ${path.join(aqui, "arnes.html")}`,
    `js ${path.join(uiDir, "js/puro/estado_defecto.js")}`,
    `js ${path.join(uiDir, "js/puro/validar.js")}`,
    `js ${path.join(uiDir, "js/puro/colores.js")}`,
    `js ${path.join(uiDir, "js/puro/orientacion.js")}`,
    `js ${path.join(aqui, "arnes_globales.js")}`,
    ...lineasMotor().map(absolutas),
    `js ${path.join(aqui, "arranque_arnes.js")}`,
  ];
  fs.writeFileSync(path.join(tmp, "paquete.txt"), lista.join("\n") + "\n");
  execFileSync("python3", [path.join(raiz, "tools/empaquetar_ui.py"), path.join(tmp, "paquete.txt"), path.join(tmp, "arnes.html")]);
  documentoCache = fs.readFileSync(path.join(tmp, "arnes.html"), "utf8");
  fs.rmSync(tmp, { recursive: true, force: true });
  return documentoCache;
}

// The interface kit's browser in the engine's window size. extra: more chromium flags (the
// benchmark turns the GPU watchdog off: software GL draws of a large frame can take longer
// than its limit).
export function abrirNavegador({ extra = [] } = {}) {
  return abrirNavegadorKit({ extra: ["--lang=es-AR", ...extra], viewport: { width: 1280, height: 800 } });
}

function esLoopback(u) {
  return ["127.0.0.1", "localhost", "[::1]"].includes(u.hostname);
}

// A page with the harness document. api(req) answers POST /api and GET /api/raw14_frame:
// it gets {ruta, query, cuerpo} and returns {estado, cabeceras, cuerpo} (cuerpo: object or Buffer).
export async function abrirArnes(nav, { api, html, antesDeCargar } = {}) {
  const page = await nav.contexto.newPage();
  const errores = [];
  page.on("pageerror", (e) => errores.push(String(e)));
  await page.route("**/*", async (route) => {
    const req = route.request();
    const u = new URL(req.url());
    if (!esLoopback(u)) return route.abort();
    if (u.pathname === "/") return route.fulfill({ status: 200, contentType: "text/html; charset=utf-8", body: html || documentoArnes() });
    if (u.pathname.startsWith("/api")) {
      const r = api ? await api({ ruta: u.pathname, query: u.searchParams, cuerpo: req.postData() ? JSON.parse(req.postData()) : null }) : null;
      if (!r) return route.fulfill({ status: 404, body: "" });
      const cuerpo = Buffer.isBuffer(r.cuerpo) ? r.cuerpo : JSON.stringify(r.cuerpo ?? {});
      return route.fulfill({ status: r.estado ?? 200, headers: r.cabeceras ?? { "Content-Type": "application/json" }, body: cuerpo });
    }
    return route.fulfill({ status: 404, body: "" });
  });
  if (antesDeCargar) await antesDeCargar(page);
  await page.goto(ORIGEN + "/");
  await page.waitForFunction(() => typeof renderGPU === "function");
  await page.addScriptTag({ content: AYUDAS_PAGINA });
  return { page, errores };
}

// Page-side helpers: pictures from pixel lists, renders read back top row first.
const AYUDAS_PAGINA = `
window.arnes = {
  // Uploads a w x h picture of RGBA bytes (top row first) as the 8-bit photo.
  subirBytes(w, h, bytes) {
    const c = document.createElement("canvas");
    c.width = w; c.height = h;
    const ctx = c.getContext("2d");
    ctx.putImageData(new ImageData(new Uint8ClampedArray(bytes), w, h), 0, 0);
    fotoActual.ancho = w; fotoActual.alto = h;
    subirImagenAGPU(c, w, h);
  },
  // Puts a float frame (RGBA floats, top row first) into the photo texture, as RAW mode does.
  subirFloat(w, h, floats) {
    const r = subirFrameRawAGPU(new Float32Array(floats), w, h);
    raw14Activo = true;
    fotoActual.ancho = w; fotoActual.alto = h;
    const t = tamanoLienzoRevelado(w, h, S.rot90, S.corteRaw || null);
    fijarTamanoLienzos(t.w, t.h);
    return r;
  },
  leer() {
    gl.finish();
    const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
    const px = new Uint8Array(w * h * 4);
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
    const out = new Array(w * h * 4);
    for (let y = 0; y < h; y++) for (let i = 0; i < w * 4; i++) out[y * w * 4 + i] = px[(h - 1 - y) * w * 4 + i];
    return { w, h, px: out };
  },
  render() { renderGPU(); return this.leer(); },
};
`;
