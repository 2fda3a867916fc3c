// The archive view in WebKitGTK (the product's engine) through WebKitWebDriver under Xvfb,
// against the test server: a summary set by script over the two fixture photos, the archive
// opened, one real filter keystroke, the show stepped and closed by real keys. The last
// screenshot is kept in tests/ui/artefactos/.
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { arrancarServidor, servidorDisponible } from "../kit/servidor.mjs";
import { fixturesDir } from "../kit/rutas.mjs";
import { resumenFalso } from "../kit/archivo_falso.mjs";
import { abrirSesionWebKit, faltaWebKit, TECLA } from "../kit/webdriver.mjs";

function motivoSkip() {
  if (!servidorDisponible()) return "falta servidor_pruebas_ui (QUILL_SERVIDOR_PRUEBAS)";
  return faltaWebKit();
}

test("WebKitGTK: archivo, una tecla de filtro, la muestra por teclas reales", { skip: motivoSkip(), timeout: 140000 }, async () => {
  const servidor = await arrancarServidor();
  let w = null;
  try {
    w = await abrirSesionWebKit();
    const { js, esperar, teclas, clic } = w;
    await w.ir(servidor.url);
    await esperar(`document.getElementById("hwPill") && document.getElementById("hwPill").textContent !== "Iniciando Propiocepción..."`, "handshake");
    const fotos = ["bosque.jpg", "hoja.jpg"].map((n) => path.join(fixturesDir, "fotos", n));
    const resumen = resumenFalso({ raiz: path.join(fixturesDir, "fotos"), n: 40, reales: fotos });
    await js("archivistaAceptarResumen(arguments[0], archGeneracionRaiz); archivistaState.apilar = false; activarDisciplina('archivista');", [resumen]);
    await esperar(`document.getElementById("archCountLabel")`, "lista del archivo");

    await w.escribir("#archBusq", "j");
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
    await w.guardarCaptura("webkit_archivo_muestra");
    await teclas(TECLA.escape);
    assert.deepEqual(await js(`return [corvaneAbierta(), document.getElementById("corvaneOverlay").classList.contains("open"), document.activeElement.id];`),
      [false, false, "btnAbrirMuestra"]);
  } finally {
    if (w) await w.cerrar();
    await servidor.cerrar();
  }
});
