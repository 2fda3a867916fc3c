// The fake AI service of the native tests (tests/soporte/oxvel_falso.py) on a free loopback
// port, for the interface's end-to-end tests. extra: its options (--bandera DIR, --clave K).
// cerrar() ends it by its pid and waits for it to be gone.
import { spawn } from "node:child_process";
import path from "node:path";
import { raizRepo } from "./rutas.mjs";

export async function arrancarOxvelFalso(extra = []) {
  const guion = path.join(raizRepo, "tests", "soporte", "oxvel_falso.py");
  const hijo = spawn(process.env.QUILLMERE_PYTHON || "python3", [guion, "--puerto", "0", ...extra], { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  hijo.stderr.on("data", (d) => { stderr += d; });
  const cerrar = async () => {
    if (hijo.exitCode !== null || hijo.signalCode !== null) return;
    const fin = new Promise((r) => hijo.once("exit", r));
    hijo.kill("SIGTERM");
    await fin;
  };
  // Its first line says where it listens, once it does.
  const puerto = await new Promise((resolve, reject) => {
    let salida = "";
    hijo.stdout.on("data", (d) => {
      salida += d;
      const m = salida.match(/^puerto (\d+)\n/);
      if (m) resolve(Number(m[1]));
    });
    hijo.once("exit", (c) => reject(new Error(`el servicio falso terminó (${c}): ${stderr}`)));
    hijo.once("error", reject);
  }).catch(async (e) => { await cerrar(); throw e; });
  return { puerto, cerrar };
}
