// The server half of the kit: the test-only entry point of the program's server with a
// launch token, a temporary data folder and a file that answers the native dialogs.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { servidorPruebas } from "./rutas.mjs";

export function servidorDisponible() {
  return servidorPruebas !== "" && fs.existsSync(servidorPruebas);
}

export async function arrancarServidor(extraEnv = {}) {
  if (!servidorDisponible()) throw new Error("QUILL_SERVIDOR_PRUEBAS no apunta a servidor_pruebas_ui");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-servidor-"));
  const datos = path.join(dir, "datos");
  fs.mkdirSync(datos);
  const dialogo = path.join(dir, "dialogo.txt");
  const token = "prueba" + Math.random().toString(16).slice(2);
  const hijo = spawn(servidorPruebas, [], {
    env: Object.assign({}, process.env, {
      QUILLMERE_TOKEN: token, LOCALAPPDATA: datos, XDG_DATA_HOME: datos,
      QUILL_DIALOGO_RESPUESTA: dialogo, QUILLMERE_SONDA_RED: "127.0.0.1:9",
      // Provider requests stay on this machine; the assistant's key never reaches a real keyring.
      QUILLMERE_IA_SOLO_LOCAL: "1", DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/quill-pruebas-bus",
    }, extraEnv),
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  hijo.stderr.on("data", (d) => { stderr += d; });
  const puerto = await new Promise((resolve, reject) => {
    let salida = "";
    const t = setTimeout(() => reject(new Error("el servidor no dio su puerto: " + stderr)), 15000);
    hijo.stdout.on("data", (d) => {
      salida += d;
      const m = salida.match(/PUERTO (\d+)/);
      if (m) { clearTimeout(t); resolve(Number(m[1])); }
    });
    hijo.on("exit", (c) => { clearTimeout(t); reject(new Error(`el servidor terminó (${c}): ${stderr}`)); });
  });
  hijo.removeAllListeners("exit");
  const origen = `http://127.0.0.1:${puerto}`;
  return {
    puerto, token, origen, dir, datos,
    url: `${origen}/?k=${token}`,
    // Next native dialogs answer `ruta`, or are cancelled with null.
    responderDialogo(ruta) { fs.writeFileSync(dialogo, ruta === null ? "" : ruta + "\n"); },
    async cerrar() {
      hijo.kill("SIGTERM");
      await new Promise((r) => { if (hijo.exitCode !== null) r(); else hijo.once("exit", r); });
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Whether the server knows a command (pending ones answer like an unknown command).
export async function comandoDisponible(page, cmd, extra = {}) {
  const r = await page.evaluate((b) => apiArchivista(b), Object.assign({ cmd }, extra));
  return !(r && r.ok === false && typeof r.msg === "string" && r.msg.startsWith("Comando desconocido"));
}
