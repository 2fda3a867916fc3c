// WebKitGTK, the product's own engine, through WebKitWebDriver under a fresh Xvfb: one session
// and the few WebDriver calls the tests make (script, wait for a state, keys, clicks, typing,
// screenshot). Loopback only: the driver listens on 127.0.0.1 and the pages are the test server's.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { arrancarXvfb, XVFB } from "./x11.mjs";
import { artefactosDir } from "./rutas.mjs";

export const DRIVER = "/usr/bin/WebKitWebDriver";
export const TECLA = { derecha: "\uE014", izquierda: "\uE012", escape: "\uE00C" };

// Why a WebKit test cannot run here, or false.
export function faltaWebKit() {
  if (!fs.existsSync(XVFB)) return "falta Xvfb";
  if (!fs.existsSync(DRIVER)) return "falta WebKitWebDriver (paquete webkit2gtk-driver)";
  return false;
}

// A loopback port the system had free a moment ago (the driver takes a port number only).
function puertoLibre() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

// One WebDriver call: its value, or an error naming the route and the driver's reason.
export async function wd(base, metodo, ruta, cuerpo) {
  const res = await fetch(base + ruta, { method: metodo, headers: { "Content-Type": "application/json" },
    body: cuerpo ? JSON.stringify(cuerpo) : undefined });
  const j = await res.json();
  if (j.value && j.value.error) throw new Error(`${ruta}: ${j.value.error}: ${j.value.message}`);
  return j.value;
}

// Starts Xvfb and the driver, opens a 1480 × 900 browser window; `cerrar()` ends all three.
export async function abrirSesionWebKit() {
  const xvfb = await arrancarXvfb();
  const puerto = await puertoLibre();
  const driver = spawn(DRIVER, [`--port=${puerto}`, "--host=127.0.0.1"], { stdio: "ignore", env: Object.assign({}, process.env, { DISPLAY: xvfb.display }) });
  const base = `http://127.0.0.1:${puerto}`;
  let sid = null;
  const cerrar = async () => {
    if (sid) await wd(base, "DELETE", `/session/${sid}`).catch(() => {});
    driver.kill("SIGTERM");
    xvfb.proceso.kill("SIGTERM");
  };
  try {
    // The driver is up once it answers its status.
    for (let listo = false; !listo;) {
      listo = await fetch(base + "/status").then(() => true, () => false);
      if (!listo) await new Promise((r) => setImmediate(r));
      if (driver.exitCode !== null) throw new Error("WebKitWebDriver terminó");
    }
    sid = (await wd(base, "POST", "/session", { capabilities: { alwaysMatch: {
      "webkitgtk:browserOptions": { args: ["--automation", "--geometry=1480x900"] } } } })).sessionId;
  } catch (x) {
    await cerrar();
    throw x;
  }
  const s = `/session/${sid}`;
  const elemento = async (css) => Object.values(await wd(base, "POST", `${s}/element`, { using: "css selector", value: css }))[0];
  const js = (script, args = []) => wd(base, "POST", `${s}/execute/sync`, { script, args });
  return {
    js,
    ir: (url) => wd(base, "POST", `${s}/url`, { url }),
    // Polls the page until `expr` holds (each poll is a round trip to the browser).
    async esperar(expr, que, limite = 60000) {
      const t0 = Date.now();
      for (;;) {
        if (await js(`return !!(${expr});`)) return;
        if (Date.now() - t0 > limite) throw new Error("tiempo agotado: " + que);
      }
    },
    teclas: (valor) => wd(base, "POST", `${s}/actions`, { actions: [{ type: "key", id: "teclado",
      actions: [{ type: "keyDown", value: valor }, { type: "keyUp", value: valor }] }] }),
    clic: async (css) => wd(base, "POST", `${s}/element/${await elemento(css)}/click`, {}),
    escribir: async (css, t) => wd(base, "POST", `${s}/element/${await elemento(css)}/value`, { text: t }),
    // Keeps a screenshot of the window in tests/ui/artefactos/NOMBRE.png.
    async guardarCaptura(nombre) {
      const png = await wd(base, "GET", `${s}/screenshot`);
      fs.mkdirSync(artefactosDir, { recursive: true });
      fs.writeFileSync(path.join(artefactosDir, nombre + ".png"), Buffer.from(png, "base64"));
    },
    cerrar,
  };
}
