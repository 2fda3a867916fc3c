// The develop panel's memory and defences in the page: folds across a reload, what a rebuild
// keeps, hostile texts from S, EXIF, the hardware reply and the undo labels, junk in S, and the
// top block after S is replaced.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { fotoCargada, exifVacio } from "../kit/foto.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

async function disciplina(page, d) {
  await page.evaluate((x) => activarDisciplina(x), d);
}

test("secciones plegadas: sobreviven al cambio de disciplina y a la recarga; valores basura no rompen nada", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const plegadas = () => page.evaluate(() => [...document.querySelectorAll("#panelBody > .section-label.collapsed")].map((x) => x.textContent.trim()));
  await page.locator("#panelBody > .section-label", { hasText: "Balance de Blancos" }).click();
  assert.deepEqual(await plegadas(), ["Balance de Blancos"]);
  assert.equal(await page.locator("#sl_temp").isVisible(), false);
  await disciplina(page, "nitidez");
  assert.deepEqual(await plegadas(), []);
  await disciplina(page, "exposicion");
  assert.deepEqual(await plegadas(), ["Balance de Blancos"]);
  await page.evaluate(() => toggleFoldScope());
  await page.reload();
  await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...");
  assert.deepEqual(await plegadas(), ["Balance de Blancos"]);
  assert.deepEqual(await page.evaluate(() => [document.getElementById("scopeFoldBody").style.display, document.getElementById("btnFoldScope").textContent]), ["none", "▸"]);
  // "▾/▸": folds all when one is open, unfolds all when all are folded.
  await page.evaluate(() => toggleTodasSecciones());
  assert.equal((await plegadas()).length, 4);
  await page.evaluate(() => toggleTodasSecciones());
  assert.deepEqual(await plegadas(), []);
  // The page cases: a start-up that read {"secs":null} used to throw; a value that is not JSON
  // (the reader's table of junk is in tests/ui/puro/paneles.test.mjs).
  for (const basura of ['{"secs":null}', "{roto"]) {
    await page.evaluate((b) => localStorage.setItem("qmv_fold_state", b), basura);
    await page.reload();
    await page.waitForFunction(() => document.getElementById("hwPill").textContent !== "Iniciando Propiocepción...");
    assert.deepEqual(await plegadas(), [], basura);
    assert.equal(await page.evaluate(() => document.querySelectorAll("#panelBody .ctrl").length > 5), true, basura);
    await page.locator("#panelBody > .section-label", { hasText: "Normalizador RGB Dual" }).click();
    assert.deepEqual(await plegadas(), ["Normalizador RGB Dual"], basura);
  }
  assert.deepEqual(errores, []);
  await page.close();
});

test("una reconstrucción guarda la caja abierta, el foco con su cursor y el desplazamiento", { skip }, async () => {
  const { page } = await e.pagina();
  await disciplina(page, "encuadre");
  await page.locator("details[data-caja=reglas] > summary").click();
  await page.selectOption("#selUnidad", "cm");
  const r = await page.evaluate(() => ({ abierta: document.querySelector("details[data-caja=reglas]").open,
    guias: document.querySelector("details[data-caja=guias]").open, mesa: document.querySelector("details[data-caja=mesa]").open,
    unidad: S.unidadMedida, exp: document.getElementById("expUnidad").value,
    resumen: document.querySelector("details[data-caja=reglas] > summary").textContent.trim() }));
  assert.deepEqual(r, { abierta: true, guias: true, mesa: false, unidad: "cm", exp: "cm", resumen: "Reglas y Unidades (CM)" });
  await page.locator("details[data-caja=mesa] > summary").click();
  const campo = page.locator("#inpMesaW");
  await campo.click();
  await page.keyboard.press("End");
  await page.keyboard.press("ArrowLeft");
  await page.evaluate(() => { document.getElementById("panelBody").scrollTop = 120; renderPanelDerecho(); });
  const f = await page.evaluate(() => {
    const a = document.activeElement;
    return { id: a.id, ini: a.selectionStart, largo: a.value.length, scroll: document.getElementById("panelBody").scrollTop };
  });
  assert.equal(f.id, "inpMesaW");
  assert.equal(f.ini, f.largo - 1);
  assert.ok(f.scroll > 0, "desplazamiento " + f.scroll);
  await page.close();
});

test("textos hostiles quedan como texto y los colores malos toman su valor por defecto", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const HOSTIL = '<img src=x onerror="window.__pwned=1">';
  const COLOR = 'red" onmouseover="window.__pwned=1';
  await page.evaluate(([h, c]) => {
    window.__onFotoCargada;
    S.unidadMedida = h; S.bnVirado = h;
    for (const k of ["bnViradoCustom", "maskTinteColor", "normOscuro", "normClaro", "auraColor", "mesaColor"]) S[k] = c;
    S.capas = [{ id: "c_1_1", nombre: h, tipo: "color", color: c, mascaras: [] }];
    fotoActual = { ruta: "", nombre: h, formato: h, ancho: 10, alto: 10, esRaw: false,
      exif: { camara: "", lente: h, velocidad_texto: h, fecha: h, disparos_obturador: 0 } };
    hardwareInfo = { gpu: h, tier: h, cpu: h, red: h, atp: h };
    historialUndo.push({ snap: "{}", label: "Estilo: " + h });
  }, [HOSTIL, COLOR]);
  const vistos = {};
  for (const d of ["quillmere", "exposicion", "saturacion", "curvas", "nitidez", "aura", "encuadre", "mascara", "telemetria", "accesos"]) {
    vistos[d] = await page.evaluate((x) => {
      activarDisciplina(x);
      const b = document.getElementById("panelBody");
      if (x === "encuadre") b.querySelectorAll("details").forEach((dd) => { dd.open = true; });
      return { imgs: b.querySelectorAll("img").length, texto: b.textContent,
        colores: [...b.querySelectorAll("input[type=color]")].map((i) => i.value) };
    }, d);
  }
  await page.evaluate(() => togglePanelIzquierdo(true));
  const izq = await page.evaluate(() => ({ imgs: document.querySelectorAll("#leftPanelBody img").length,
    texto: document.getElementById("leftPanelBody").textContent, color: document.getElementById("colorCapa").value }));
  await page.mouse.move(700, 300);
  await page.mouse.move(1300, 400);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  for (const [d, v] of Object.entries(vistos)) {
    assert.equal(v.imgs, 0, d);
    for (const c of v.colores) assert.match(c, /^#[0-9a-f]{6}$/, d);
  }
  assert.ok(vistos.quillmere.texto.includes("210° · " + HOSTIL));
  assert.ok(vistos.encuadre.texto.includes(`Reglas y Unidades (${HOSTIL.toUpperCase()})`));
  assert.ok(vistos.telemetria.texto.includes(HOSTIL + " · 10 × 10 px") || vistos.telemetria.texto.includes(HOSTIL + " · "));
  assert.ok(vistos.telemetria.texto.includes("Captura: " + HOSTIL));
  assert.ok(vistos.telemetria.texto.includes(`CPU: ${HOSTIL} hilos lógicos`));
  assert.ok(vistos.accesos.texto.includes("Estilo: " + HOSTIL));
  assert.deepEqual(vistos.exposicion.colores, ["#000000", "#ffffff"]);
  assert.deepEqual(vistos.mascara.colores, ["#d4af37"]);
  assert.deepEqual(vistos.aura.colores, ["#f5d08a"]);
  assert.ok(vistos.aura.texto.includes("#F5D08A"));
  assert.deepEqual(vistos.encuadre.colores, ["#080808"]);
  assert.equal(izq.imgs, 0);
  assert.ok(izq.texto.includes("Ajuste · " + HOSTIL));
  assert.equal(izq.color, "#1a4fd6");
  assert.deepEqual(errores, []);
  await page.close();
});

test("un S de otra fuente con pliegues, capas y máscaras de tipo equivocado no lanza errores", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const r = await page.evaluate(() => {
    const fallos = [];
    for (const raro of [{ capas: "x" }, { capas: [1, null, { id: 5, mascaras: {}, subMaskSel: "z" }] }, { capaSelId: {}, capas: [{}] },
      { modActivos: null, hsl: "x", curvaInfo: 1 }]) {
      try {
        S = Object.assign(estadoDefecto(), raro);
        togglePanelIzquierdo(true);
        refrescarTrasReemplazoDeS();
        for (const d of Object.keys(titulos)) activarDisciplina(d);
        invertirMascaraActiva();
        togglePanelIzquierdo();
      } catch (err) { fallos.push(JSON.stringify(raro) + ": " + err.message); }
    }
    return fallos;
  });
  assert.deepEqual(r, []);
  assert.deepEqual(errores, []);
  await page.close();
});

test("la foto abierta: el estado restaurado del historial sincroniza el perfil y el botón B&N", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: "/tmp/q/p.jpg", exif: exifVacio() }));
  await page.waitForFunction(() => fotoMostrada.ruta === "/tmp/q/p.jpg");
  const r = await page.evaluate(() => {
    S.perfil = "qm_cine"; S.bnActivo = true; registrarHistorial("uno");
    S.perfil = "qm_color"; S.bnActivo = false; registrarHistorial("dos");
    irAPasoHistorial(historialIdx - 1);
    return [document.getElementById("selPerfil").value, document.getElementById("btnQuillBN").classList.contains("active")];
  });
  assert.deepEqual(r, ["qm_cine", true]);
  await page.close();
});
