// The archive's AI block against the program's own AI-service commands, with the fake service
// of the native tests on a free loopback port: the badge follows the service (idle, paused by
// hand, away), a description search ranks the archive (and reuses its vectors), and while the
// service is paused the search falls back to the archive's text filter.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { motivoSinServidor } from "../kit/entorno.mjs";
import { abrirDocumento, abrirNavegador, esperarAtendidos, esperarHandshake, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { arrancarServidor, comandoDisponible } from "../kit/servidor.mjs";
import { arrancarOxvelFalso } from "../kit/oxvel_falso.mjs";
import { jpegDesdeNavegador } from "../kit/imagenes.mjs";

const skip = motivoSinServidor || false;
const FOTOS = ["retrato_dorado.jpg", "paisaje_mar.jpg", "mercado_nocturno.jpg"];

test("servicio de IA real: insignia, búsqueda por descripción que ordena el archivo, pausa con respaldo local, servicio ausente", { skip }, async (t) => {
  const bandera = fs.mkdtempSync(path.join(os.tmpdir(), "quill-oxvel-bandera-"));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "quill-archivo-ia-"));
  const oxvel = await arrancarOxvelFalso(["--bandera", bandera]);
  let servidor = null, nav = null;
  try {
    servidor = await arrancarServidor({ QUILLMERE_OXVEL_PUERTO: String(oxvel.puerto), QUILLMERE_OXVEL_BANDERA: bandera, QUILLMERE_OXVEL_HERRAMIENTAS: bandera });
    nav = await abrirNavegador();
    const { page } = await abrirDocumento(nav.contexto, servidor.url);
    await esperarHandshake(page);
    // Asked with nothing to do: the state and an empty description change nothing.
    for (const cmd of ["oxvel_estado", "oxvel_buscar_semantica"]) {
      if (!(await comandoDisponible(page, cmd))) { t.skip(cmd + " aún no está en el servidor"); return; }
    }
    await vigilarAtendidos(page);
    for (let i = 0; i < FOTOS.length; i++) fs.writeFileSync(path.join(dir, FOTOS[i]), await jpegDesdeNavegador(page, 40 + 2 * i, 30));
    const badge = (esperado) => page.waitForFunction((e) => document.getElementById("oxvelBadge")?.textContent === e, esperado);
    const boton = (t) => page.locator("#panelBody button", { hasText: t }).first();
    const nombres = () => page.evaluate(() => archivistaFiltrar().map((x) => x.nombre));

    await page.click('#rail [data-disc="archivista"]');
    await badge("🟡 En reposo · VRAM 7.5 GB");
    servidor.responderDialogo(dir);
    await boton("Elegir carpeta").click();
    await esperarAtendidos(page, "api archivista_indexar");
    assert.deepEqual((await nombres()).sort(), [...FOTOS].sort());
    const catalogo = await nombres();

    // A description ranks the archive; the vectors stay in the folder's cache for the next search.
    await page.fill("#oxvelBusq", "paisaje mar");
    await page.press("#oxvelBusq", "Enter");
    await esperarAtendidos(page, "api oxvel_buscar_semantica");
    assert.equal(await texto(page, "toast"), "Oxvel ordenó 3 coincidencias (+3 indexadas)");
    const ordenados = await nombres();
    const puntos = new Map(await page.evaluate(() => Array.from(archivistaState.oxvelScores, ([r, p]) => [r.split("/").pop(), p])));
    assert.ok(puntos.size === 3 && [...puntos.values()].every((p) => typeof p === "number"), JSON.stringify([...puntos]));
    const clave = (n) => (puntos.get(n) ? puntos.get(n) : -1);
    assert.deepEqual(ordenados, [...catalogo].sort((a, b) => clave(b) - clave(a)), "por puntuación, empates en orden de catálogo");
    assert.equal(ordenados[0], "paisaje_mar.jpg");
    assert.equal(await page.locator("#archListaResultados .card-name").first().textContent(), "paisaje_mar.jpg");
    assert.ok(fs.existsSync(path.join(dir, ".qmv_oxvel_idx.json")));
    await page.fill("#oxvelBusq", "mercado");
    await page.press("#oxvelBusq", "Enter");
    await esperarAtendidos(page, "api oxvel_buscar_semantica", 2);
    assert.equal(await texto(page, "toast"), "Oxvel ordenó 3 coincidencias");
    assert.equal((await nombres())[0], "mercado_nocturno.jpg");

    // Paused by hand: the badge says so and a search falls back to the quick filter.
    await boton("⏸ Pausar RTX").click();
    await badge("🔴 RTX Pausada (Modo Ocupado)");
    assert.ok(fs.existsSync(path.join(bandera, ".oxvel_ocupada")));
    await page.fill("#oxvelBusq", "retrato");
    await page.press("#oxvelBusq", "Enter");
    await esperarAtendidos(page, "api oxvel_buscar_semantica", 3);
    assert.equal(await texto(page, "toast"), "Servidor Oxvel ocupado (Modo ocupado manual). Búsqueda resuelta en esta PC.");
    assert.deepEqual([await page.inputValue("#archBusq"), await nombres()], ["retrato", ["retrato_dorado.jpg"]]);
    assert.equal(await page.evaluate(() => archivistaState.oxvelScores.size), 0);
    await boton("▶ Reanudar RTX").click();
    await badge("🟡 En reposo · VRAM 7.5 GB");

    // The service gone: "↻" says so.
    await oxvel.cerrar();
    await boton("↻").click();
    await badge("🔴 Servidor Apagado");
    assert.equal(await texto(page, "toast"), "Oxvel Studio apagado");
  } finally {
    await oxvel.cerrar();
    if (nav) await nav.cerrar();
    if (servidor) await servidor.cerrar();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(bandera, { recursive: true, force: true });
  }
});
