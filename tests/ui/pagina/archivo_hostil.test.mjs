// Hostile names through every surface of the archive view and the show: records, replies,
// style and person names go in as text only (no element or script comes from data), they read
// back verbatim, and each row, chip and option hands over exactly its own path, name or id.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { esperarAtendidos, texto, vigilarAtendidos } from "../kit/navegador.mjs";
import { apiFalsa, resumenFalso } from "../kit/archivo_falso.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

const HOSTILES = [
  '<img src=x onerror="window.__hostil=1">',
  "</option><script>window.__hostil=2</script>",
  "\"'><svg onload=\"window.__hostil=3\">",
  "literal &amp; y &lt;b&gt;",
  "reemplazo $& y $1 y $$",
  "barra \\ invertida \\n",
  "\u202Egpj.exe",
  "x".repeat(4000),
];

function resumenHostil() {
  const base = resumenFalso({ raiz: "/h/" + HOSTILES[0], n: HOSTILES.length });
  base.registros.forEach((r, i) => {
    const h = HOSTILES[i];
    Object.assign(r, { nombre: h, ruta: base.raiz + "/" + i + "/" + h, stem_normalizado: h, cliente: h, tema: h, camara: h, lente: h,
      anio_mes: h, color_familia: h, formato: i % 2 ? h : "NEF", es_raw: true, foco_score: 50 });
  });
  return base;
}

test("nombres hostiles en listas, selects, plan, muestra, estados, toasts, personas y rostros", { skip }, async () => {
  const resumen = resumenHostil();
  const regs = resumen.registros;
  const agenda = { personas: HOSTILES.map((h, i) => ({ id: "id-" + h + i, nombre: h, apodo: h, contacto: h, fotos: [regs[i].ruta] })) };
  let api;
  const { page, errores } = await e.pagina({ antes: async (p) => {
    await p.addInitScript(() => { window.__hostil = undefined; });
    api = await apiFalsa(p, {
      tamborela_estado: () => ({ ok: true, instalada: true, ruta_tamborela: HOSTILES[1] }),
      oxvel_estado: () => ({ ok: true, activo: true, health: { vram_libre_gb: HOSTILES[2], motivo: HOSTILES[0] } }),
      archivista_indexar: () => ({ ok: true, resumen }),
      archivista_miniatura: () => ({ ok: true, data_url: "javascript:window.__hostil=9" }),
      archivista_simular_orden: () => ({ ok: true, plan: { movimientos_necesarios: 1, duplicados_detectados: HOSTILES[0], editados_huerfanos: 0,
        vista_previa: regs.map((r) => ({ destino: r.ruta, origen: "", motivo: HOSTILES[2] })) } }),
      archivista_actualizar: () => ({ ok: false, msg: HOSTILES[1] }),
      guardar_sidecar: () => ({ ok: true }),
      aplicar_revelado_rutas: () => ({ ok: false, msg: HOSTILES[4] }),
      cargar_ruta: () => ({ ok: true, foto: { data_url: "javascript:window.__hostil=8" } }),
      oxvel_buscar_semantica: () => ({ ok: false, msg: HOSTILES[3] }),
      historial_cargar: () => ({ ok: true, encontrado: false }),
    });
  } });
  await vigilarAtendidos(page);
  await page.click('#rail [data-disc="archivista"]');
  await page.locator("#panelBody button", { hasText: "Elegir carpeta" }).click();
  await esperarAtendidos(page, "api archivista_indexar");
  await page.evaluate(([ag, h]) => {
    archivistaState.agenda = ag;
    archivistaState.apilar = false;
    estilosGuardados = h.map((n) => ({ nombre: n }));
    fotoActual.ruta = archivistaState.resumen.registros[0].ruta;
    archivistaState.rostrosActuales = h.map((n) => ({ persona_nombre: n, foco_ocular: 50 }));
    renderPanelDerecho();
  }, [agenda, HOSTILES]);

  const leer = () => page.evaluate(() => {
    const cuerpo = document.getElementById("panelBody");
    const t = (sel) => Array.from(cuerpo.querySelectorAll(sel), (n) => n.textContent);
    return {
      ajenos: cuerpo.querySelectorAll("script, svg, img:not(.arch-mini-img), iframe, object").length,
      tarjetas: t(".arch-tarjeta .card-name"), filas: t(".arch-fila .card-name"),
      opciones: Array.from(cuerpo.querySelectorAll("select"), (s) => Array.from(s.options, (o) => [o.value, o.text])),
      plan: t(".arch-plan-lista div"), personas: t(".btn-row .btn").filter((x) => x.endsWith(" (1)")),
      rostros: t(".arch-persona"), tamborela: document.getElementById("tamborelaStatusTxt").textContent,
      badge: document.getElementById("oxvelBadge").textContent, oxvelMsg: (document.getElementById("oxvelMsg") || {}).textContent,
      ficha: ["archCli", "archPed", "archTema"].map((id) => document.getElementById(id).value),
    };
  });
  await page.locator("#panelBody button", { hasText: "↻" }).first().click();
  await esperarAtendidos(page, "api oxvel_estado", 1);
  await page.locator("#panelBody button", { hasText: "Simular (Dry-Run)" }).click();
  await esperarAtendidos(page, "api archivista_simular_orden");
  let v = await leer();
  assert.equal(v.ajenos, 0);
  assert.deepEqual(v.tarjetas, HOSTILES);
  const hay = (lista) => v.opciones.some((o) => JSON.stringify(o.slice(1)) === JSON.stringify(lista));
  const ordenados = [...HOSTILES].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  assert.ok(hay([...ordenados].reverse().map((h) => [h, h])), "fechas");
  assert.ok(hay(ordenados.map((h) => [h, h])), "colores");
  assert.ok(v.opciones.some((o) => JSON.stringify(o.slice(1)) === JSON.stringify(HOSTILES.map((h) => [h, "Estilo: " + h]))), "estilos por nombre");
  assert.deepEqual(v.plan, regs.map((r) => "→ /" + r.ruta.slice(resumen.raiz.length + 1)));
  assert.deepEqual(v.personas, HOSTILES.map((h) => h + " (1)"));
  assert.deepEqual(v.rostros, HOSTILES);
  assert.equal(v.tamborela, "🟢 La Tamborela detectada en " + HOSTILES[1]);
  assert.equal(v.badge, "🟡 En reposo · VRAM " + HOSTILES[2] + " GB");
  assert.equal(v.oxvelMsg, HOSTILES[0]);
  assert.deepEqual(v.ficha, [HOSTILES[0], regs[0].pedido, HOSTILES[0]]);

  // Replies' messages as toasts, verbatim.
  await page.locator("#panelBody button", { hasText: "💾 Archivar foto + revelado" }).click();
  await esperarAtendidos(page, "api archivista_actualizar");
  await esperarAtendidos(page, "api guardar_sidecar");
  assert.equal(await texto(page, "toast"), HOSTILES[1]);
  assert.equal(api.cuerpos.find((c) => c.cmd === "guardar_sidecar").ruta, regs[0].ruta);
  await page.fill("#oxvelBusq", HOSTILES[5]);
  await page.press("#oxvelBusq", "Enter");
  await esperarAtendidos(page, "api oxvel_buscar_semantica");
  assert.equal(await texto(page, "toast"), HOSTILES[3]);
  assert.equal(await page.inputValue("#archBusq"), HOSTILES[5].trim());
  assert.equal(api.cuerpos.find((c) => c.cmd === "oxvel_buscar_semantica").consulta, HOSTILES[5]);

  // The full list: each row's own path, verbatim names; the filter text matched literally.
  // Each style option carries its own name into the batch.
  await page.selectOption("#archEstiloLote", HOSTILES[2]);
  await page.fill("#archBusq", "");
  v = await leer();
  assert.deepEqual(v.filas, HOSTILES);
  for (let i = 0; i < HOSTILES.length; i++) {
    await page.locator("#archListaResultados .arch-fila").nth(i).locator("button").click();
    await esperarAtendidos(page, "api aplicar_revelado_rutas", i + 1);
    assert.equal(await texto(page, "toast"), HOSTILES[4]);
  }
  const lotes = api.cuerpos.filter((c) => c.cmd === "aplicar_revelado_rutas");
  assert.deepEqual(lotes.map((c) => c.rutas), regs.map((r) => [r.ruta]));
  assert.deepEqual(new Set(lotes.map((c) => c.estilo)), new Set([HOSTILES[2]]));
  await page.fill("#archBusq", "$&");
  assert.deepEqual((await leer()).filas, [HOSTILES[4]]);
  await page.fill("#archBusq", "");
  // Each person chip filters by its own id.
  for (let i = 0; i < 3; i++) {
    await page.locator("#panelBody .btn", { hasText: HOSTILES[i] + " (1)" }).first().click();
    assert.equal(await page.evaluate(() => archivistaState.filtroPersonaId), "id-" + HOSTILES[i] + i);
    assert.deepEqual((await leer()).tarjetas, [HOSTILES[i]]);
    await page.locator("#panelBody .btn", { hasText: HOSTILES[i] + " (1)" }).first().click();
  }
  await page.selectOption("#archEstiloLote", HOSTILES[7]);
  await page.evaluate(() => archivistaState.seleccionRaw.add(archivistaState.resumen.registros[3].ruta));
  await page.evaluate(() => archivistaAplicarRevelado());
  const ultimo = api.cuerpos.filter((c) => c.cmd === "aplicar_revelado_rutas").pop();
  assert.deepEqual([ultimo.estilo, ultimo.rutas], [HOSTILES[7], [regs[3].ruta]]);

  // The show's title and line.
  await page.locator("#panelBody button", { hasText: "🏛 Muestra en Pantalla" }).click();
  await esperarAtendidos(page, "api cargar_ruta");
  for (let i = 0; i < HOSTILES.length; i++) {
    const s = await page.evaluate(() => ({ t: document.getElementById("corvaneTitulo").textContent, m: document.getElementById("corvaneMeta").textContent,
      ajenos: document.querySelectorAll("#corvaneOverlay script, #corvaneOverlay svg, #corvaneOverlay img:not(#corvaneImg)").length,
      src: document.getElementById("corvaneImg").getAttribute("src") }));
    assert.deepEqual([s.t, s.ajenos, s.src], [HOSTILES[i], 0, null]);
    assert.ok(s.m.includes("Cliente: " + HOSTILES[i]));
    await page.keyboard.press("ArrowRight");
  }
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => window.__hostil), undefined);
  assert.deepEqual(errores, []);
  await page.close();
});
