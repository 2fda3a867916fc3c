// The archive view in WebKitGTK (the product's engine) through WebKitWebDriver under Xvfb,
// against the test server: a summary set by script over the two fixture photos, the archive
// opened, one real filter keystroke, the show stepped and closed by real keys. The last
// screenshot is kept in tests/ui/artefactos/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { arrancarXvfb, XVFB } from "../kit/x11.mjs";
import { arrancarServidor, servidorDisponible } from "../kit/servidor.mjs";
import { artefactosDir, fixturesDir } from "../kit/rutas.mjs";
import { resumenFalso } from "../kit/archivo_falso.mjs";

const DRIVER = "/usr/bin/WebKitWebDriver";
const TECLA = { derecha: "\uE014", izquierda: "\uE012", escape: "\uE00C" };

function motivoSkip() {
  if (!servidorDisponible()) return "falta servidor_pruebas_ui (QUILL_SERVIDOR_PRUEBAS)";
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

async function wd(base, metodo, ruta, cuerpo) {
  const res = await fetch(base + ruta, { method: metodo, headers: { "Content-Type": "application/json" },
    body: cuerpo ? JSON.stringify(cuerpo) : undefined });
  const j = await res.json();
  if (j.value && j.value.error) throw new Error(`${ruta}: ${j.value.error}: ${j.value.message}`);
  return j.value;
}

test("WebKitGTK: archivo, una tecla de filtro, la muestra por teclas reales", { skip: motivoSkip(), timeout: 140000 }, async () => {
  const servidor = await arrancarServidor();
  const xvfb = await arrancarXvfb();
  const puerto = await puertoLibre();
  const driver = spawn(DRIVER, [`--port=${puerto}`, "--host=127.0.0.1"], { stdio: "ignore", env: Object.assign({}, process.env, { DISPLAY: xvfb.display }) });
  const base = `http://127.0.0.1:${puerto}`;
  let sid = null;
  try {
    // The driver is up once it answers its status.
    for (let listo = false; !listo;) {
      listo = await fetch(base + "/status").then(() => true, () => false);
      if (!listo) await new Promise((r) => setImmediate(r));
      assert.equal(driver.exitCode, null, "WebKitWebDriver terminó");
    }
    sid = (await wd(base, "POST", "/session", { capabilities: { alwaysMatch: {
      "webkitgtk:browserOptions": { args: ["--automation", "--geometry=1480x900"] } } } })).sessionId;
    const js = (script, args = []) => wd(base, "POST", `/session/${sid}/execute/sync`, { script, args });
    const esperar = async (expr, que) => {
      const t0 = Date.now();
      for (;;) {
        if (await js(`return !!(${expr});`)) return;
        if (Date.now() - t0 > 60000) throw new Error("tiempo agotado: " + que);
      }
    };
    const teclas = (valor) => wd(base, "POST", `/session/${sid}/actions`, { actions: [{ type: "key", id: "teclado",
      actions: [{ type: "keyDown", value: valor }, { type: "keyUp", value: valor }] }] });
    const clic = async (css) => {
      const el = await wd(base, "POST", `/session/${sid}/element`, { using: "css selector", value: css });
      await wd(base, "POST", `/session/${sid}/element/${Object.values(el)[0]}/click`, {});
    };

    await wd(base, "POST", `/session/${sid}/url`, { url: servidor.url });
    await esperar(`document.getElementById("hwPill") && document.getElementById("hwPill").textContent !== "Iniciando Propiocepción..."`, "handshake");
    const fotos = ["bosque.jpg", "hoja.jpg"].map((n) => path.join(fixturesDir, "fotos", n));
    const resumen = resumenFalso({ raiz: path.join(fixturesDir, "fotos"), n: 40, reales: fotos });
    await js("archivistaAceptarResumen(arguments[0], archGeneracionRaiz); archivistaState.apilar = false; activarDisciplina('archivista');", [resumen]);
    await esperar(`document.getElementById("archCountLabel")`, "lista del archivo");

    const el = await wd(base, "POST", `/session/${sid}/element`, { using: "css selector", value: "#archBusq" });
    await wd(base, "POST", `/session/${sid}/element/${Object.values(el)[0]}/value`, { text: "j" });
    await esperar(`document.querySelectorAll("#archListaResultados .arch-fila").length > 0`, "lista completa");
    const tras = await js(`return { q: archivistaState.texto, foco: document.activeElement.id, filas: document.querySelectorAll("#archListaResultados .arch-fila").length };`);
    assert.deepEqual([tras.q, tras.foco], ["j", "archBusq"]);
    assert.equal(tras.filas, resumen.registros.filter((r) => r.nombre.toLowerCase().includes("j") || r.formato.toLowerCase().includes("j")
      || [r.cliente, r.pedido, r.tema, r.camara, r.lente].some((t) => t.toLowerCase().includes("j"))).slice(0, 80).length);

    await js("archivistaState.texto = ''; renderPanelDerecho();");
    await clic("#btnAbrirMuestra");
    await esperar(`corvaneAbierta() && document.getElementById("corvaneImg").src.startsWith("data:image/")`, "primera obra");
    for (const [k, cuenta] of [["derecha", "2 / 40"], ["derecha", "3 / 40"], ["izquierda", "2 / 40"], ["izquierda", "1 / 40"], ["izquierda", "40 / 40"]]) {
      await teclas(TECLA[k]);
      assert.equal(await js(`return document.getElementById("corvaneCount").textContent;`), cuenta, k);
    }
    await teclas(TECLA.derecha);
    await teclas(TECLA.derecha);
    await esperar(`corvaneState.cacheUrls.size >= 2`, "segunda vista");
    await esperar(`(() => { const i = document.getElementById("corvaneImg"); return i.complete && i.naturalWidth > 0 && getComputedStyle(i).opacity === "1"; })()`, "obra pintada");
    const png = await wd(base, "GET", `/session/${sid}/screenshot`);
    fs.mkdirSync(artefactosDir, { recursive: true });
    fs.writeFileSync(path.join(artefactosDir, "webkit_archivo_muestra.png"), Buffer.from(png, "base64"));
    await teclas(TECLA.escape);
    assert.deepEqual(await js(`return [corvaneAbierta(), document.getElementById("corvaneOverlay").classList.contains("open"), document.activeElement.id];`),
      [false, false, "btnAbrirMuestra"]);
  } finally {
    if (sid) await wd(base, "DELETE", `/session/${sid}`).catch(() => {});
    driver.kill("SIGTERM");
    xvfb.proceso.kill("SIGTERM");
    await servidor.cerrar();
  }
});
