// The export dialog in WebKitGTK (the product's engine) through WebKitWebDriver under Xvfb,
// against the test server: a photo shown, the dialog opened by its toolbar button and seen, the
// unit switched by a real choice, the export written where the answered Save dialog says. The
// screenshot of the open dialog is kept in tests/ui/artefactos/.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { arrancarServidor, servidorDisponible } from "../kit/servidor.mjs";
import { fotoCargada } from "../kit/foto.mjs";
import { tamanoJpeg } from "../kit/exportacion.mjs";
import { abrirSesionWebKit, faltaWebKit } from "../kit/webdriver.mjs";

function motivoSkip() {
  if (!servidorDisponible()) return "falta servidor_pruebas_ui (QUILL_SERVIDOR_PRUEBAS)";
  return faltaWebKit();
}

test("WebKitGTK: diálogo de exportación abierto y visto, unidad cambiada, archivo escrito", { skip: motivoSkip(), timeout: 140000 }, async () => {
  const servidor = await arrancarServidor();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-webkit-exportar-"));
  let w = null;
  try {
    w = await abrirSesionWebKit();
    await w.ir(servidor.url);
    await w.esperar(`document.getElementById("hwPill") && document.getElementById("hwPill").textContent !== "Iniciando Propiocepción..."`, "handshake");
    const foto = fotoCargada({ ruta: path.join(dir, "mitad.png"), ancho: 60, alto: 40, color: (x) => (x < 30 ? [200, 40, 40] : [40, 40, 200]) });
    await w.js("window.__onFotoCargada(arguments[0]);", [foto]);
    await w.esperar(`fotoMostrada.ruta === ${JSON.stringify(foto.ruta)} && restauracionPendiente === null && glCanvas.width === 60`, "foto mostrada");

    await w.clic(`.topbar-actions button[onclick="abrirModal('modalExportar')"]`);
    await w.esperar(`(() => { const r = document.querySelector("#modalExportar .modal").getBoundingClientRect();
      return document.getElementById("modalExportar").classList.contains("open") && r.width > 200 && r.height > 200; })()`, "diálogo visible");
    assert.deepEqual(await w.js(`return [expAncho.value, expAlto.value, expUnidad.value, expResumenPx.textContent];`), ["60", "40", "px", "60 × 40 px"]);
    await w.guardarCaptura("webkit_exportar_dialogo");

    await w.clic(`#expUnidad option[value="cm"]`);
    await w.esperar(`expUnidad.value === "cm" && expAncho.value === "0.51"`, "campos en cm");
    assert.deepEqual(await w.js(`return [expAncho.value, expAlto.value, expResumenPx.textContent];`), ["0.51", "0.34", "60 × 40 px"]);

    const archivo = path.join(dir, "salida.jpg");
    servidor.responderDialogo(archivo);
    await w.js(`window.__toastsExport = []; const t = window.toast; window.toast = (m) => { window.__toastsExport.push(String(m)); return t(m); };`);
    await w.clic("#btnExportarDisco");
    await w.esperar(`window.__toastsExport.length > 0`, "respuesta de la exportación");
    assert.deepEqual(await w.js(`return window.__toastsExport;`), [`Exportado ${archivo} (60×40 px · sRGB)`]);
    assert.deepEqual(tamanoJpeg(fs.readFileSync(archivo)), [60, 40]);
    assert.equal(await w.js(`return document.getElementById("modalExportar").classList.contains("open");`), false);
  } finally {
    if (w) await w.cerrar();
    await servidor.cerrar();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
