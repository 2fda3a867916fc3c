// The command bar and its assistant in the page: opening rules, the list and its keys, orders
// answered by a fake provider on loopback (and every way it fails), the check of "set"
// actions, a new layer at the stack's limit, a reset that asks first, the loopback-only
// switch, and the API key that never reaches local storage.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { registrarComandos, texto } from "../kit/navegador.mjs";
import { fotoCargada } from "../kit/foto.mjs";
import { png } from "../kit/imagenes.mjs";
import { arrancarProveedorFalso } from "../kit/proveedor_falso.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
let falso = null;
before(async () => { falso = await arrancarProveedorFalso(); });
after(async () => { if (falso) await falso.cerrar(); });

async function proveedor(page, prov, url, key = "") {
  await page.evaluate(([p, u, k]) => {
    onCambiarProveedorIA(p);
    if (u) document.getElementById("aiUrlInp").value = u;
    document.getElementById("aiKeyInp").value = k;
    guardarConfigIA();
  }, [prov, url, key]);
}

const abierta = (page) => page.evaluate(() => document.getElementById("cmdPaletteModal").classList.contains("open"));

// Types an order into the open bar and waits for the strip to report its outcome.
async function ordenar(page, orden) {
  await page.evaluate(() => { document.getElementById("cmdTrustMsg").textContent = ""; });
  if (!(await abierta(page))) await page.evaluate(() => abrirBarraUniversal());
  await page.locator("#cmdPaletteInput").fill(orden);
  await page.locator("#cmdPaletteInput").press("Enter");
  await page.waitForFunction(() => document.getElementById("cmdTrustMsg").textContent.startsWith("✓"));
  return texto(page, "cmdTrustMsg");
}

test("Ctrl+K abre la barra salvo con el foco en un campo; lista, flechas, Enter, Escape y clics", { skip }, async () => {
  const { page, errores } = await e.pagina();
  await page.evaluate(() => {
    for (const tipo of ["text", "number", "range"]) {
      const i = document.createElement("input");
      i.type = tipo;
      i.id = "campo_" + tipo;
      document.body.appendChild(i);
    }
  });
  for (const tipo of ["text", "number", "range"]) {
    await page.locator("#campo_" + tipo).focus();
    await page.keyboard.press("Control+k");
    assert.equal(await abierta(page), false, "foco en un input " + tipo);
  }
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press("Control+k");
  await page.waitForFunction(() => document.activeElement === document.getElementById("cmdPaletteInput"));
  const lista = () => page.evaluate(() => [...document.querySelectorAll("#cmdPaletteList .cmd-item")].map((x) =>
    (x.classList.contains("sel") ? "*" : "") + x.firstChild.textContent));
  assert.equal((await lista()).length, 11);
  assert.equal((await lista())[0], "*Ir a Exposición & Luz");
  await page.locator("#cmdPaletteInput").fill("ex");
  assert.deepEqual(await lista(), ["Ir a Exposición & Luz", "Abrir Exportador (Dovir)"]);
  await page.locator("#cmdPaletteInput").fill("ir a");
  assert.deepEqual(await lista(), ["*✦ Ejecutar orden con IA: “ir a”", "Ir a Exposición & Luz", "Ir a Color OKLCH & HSL",
    "Ir a Atelier Quillmere (Monocromo LAB)"]);
  // Typed text always goes to the assistant, never to the first filtered action.
  await proveedor(page, "offline");
  await page.locator("#cmdPaletteInput").press("Enter");
  await page.waitForFunction(() => document.getElementById("cmdTrustMsg").textContent.startsWith("✓ Sin cambios"));
  assert.equal(await page.evaluate(() => disciplinaActual), "exposicion");
  assert.equal(await abierta(page), true);

  // A click inside the box keeps it open, one on the dark area closes it.
  await page.locator("#cmdPaletteModal .cmd-mark").click();
  assert.equal(await abierta(page), true);
  await page.mouse.click(5, 880);
  assert.equal(await abierta(page), false);

  // Empty input: the arrows move within the table's bounds; Enter runs the highlighted action.
  await page.keyboard.press("Control+k");
  await page.waitForFunction(() => document.activeElement === document.getElementById("cmdPaletteInput"));
  for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowUp");
  assert.equal(await page.evaluate(() => cmdIdxSel), 0);
  for (let i = 0; i < 14; i++) await page.keyboard.press("ArrowDown");
  assert.equal(await page.evaluate(() => cmdIdxSel), 10);
  for (let i = 0; i < 6; i++) await page.keyboard.press("ArrowUp");
  assert.equal((await lista()).filter((t) => t.startsWith("*")).join(), "*Abrir / Plegar Capas & Máscaras");
  const plegado = () => page.evaluate(() => document.getElementById("leftPanel").classList.contains("collapsed"));
  const antes = await plegado();
  await page.keyboard.press("Enter");
  assert.equal(await abierta(page), false);
  assert.equal(await plegado(), !antes);
  // Escape closes, from the input and from the page.
  await page.keyboard.press("Control+k");
  await page.waitForFunction(() => document.activeElement === document.getElementById("cmdPaletteInput"));
  await page.keyboard.press("Escape");
  assert.equal(await abierta(page), false);
  await page.evaluate(() => abrirBarraUniversal());
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press("Escape");
  assert.equal(await abierta(page), false);
  assert.deepEqual(errores, []);
  await page.close();
});

test("orden offline: un paso de deshacer, y el botón de la tira lo deshace", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => abrirBarraUniversal());
  await proveedor(page, "offline");
  const pasos = await page.evaluate(() => historialUndo.length);
  assert.equal(await ordenar(page, "subí la exposición 0,8 y capa amarilla circular"), "✓ EV +0.8 · + Capa (radial)");
  assert.deepEqual(await page.evaluate(() => [S.ev, S.capas.length, S.capas[0].color, S.capas[0].mascaras.map((m) => m.tipo),
    historialUndo.length, historialUndo[historialIdx].label]), [0.8, 1, "#d4a017", ["radial"], pasos + 1, "IA: subí la exposición 0,8 y cap"]);
  await page.locator("#cmdTrustBar button").click();
  assert.deepEqual(await page.evaluate(() => [S.ev, S.capas.length]), [0, 0]);
  assert.equal(await abierta(page), false);
  await page.close();
});

const RESPUESTA = JSON.stringify({ resumen: "Más luz", acciones: [{ tipo: "set", campo: "ev", valor: 1.25 }] });
test("proveedor falso: respuesta aplicada, cercada aplicada, y cada fallo cae a las reglas offline con su causa", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => abrirBarraUniversal());
  const casos = [
    // [escenario, proveedor, ev esperado, tira, causa en el aviso (null: sin aviso), insignia]
    [{ tipo: "ok", texto: RESPUESTA }, "openai_local", 1.25, "✓ Más luz", null, "API OK ✓"],
    [{ tipo: "cercado", texto: RESPUESTA }, "ollama", 1.25, "✓ Más luz", null, "Ollama OK ✓"],
    [{ tipo: "ok", texto: RESPUESTA }, "gemini", 1.25, "✓ Más luz", null, "API OK ✓"],
    [{ tipo: "401" }, "openai_local", 0.5, "✓ EV +0.5", "HTTP 401", null],
    [{ tipo: "html500" }, "ollama", 0.5, "✓ EV +0.5", "HTTP 500", null],
    [{ tipo: "sin_miembros" }, "gemini", 0.5, "✓ EV +0.5", "Respuesta sin texto del proveedor", null],
    [{ tipo: "ok", texto: "no es JSON" }, "openai_local", 0.5, "✓ EV +0.5", "JSON", null],
  ];
  for (const [esc, prov, ev, tira, causa, insignia] of casos) {
    const que = `${esc.tipo} ${prov}`;
    await page.evaluate(() => { S.ev = 0; document.getElementById("cmdAiStatusBadge").textContent = "—"; document.getElementById("toast").textContent = ""; });
    await proveedor(page, prov, falso.url, "sk-prueba");
    falso.escenario(esc);
    falso.olvidar();
    assert.equal(await ordenar(page, "subí la exposición 0.5"), tira, que);
    assert.equal(await page.evaluate(() => S.ev), ev, que);
    const badge = await page.evaluate(() => document.getElementById("cmdAiStatusBadge").textContent);
    if (insignia) assert.equal(badge, insignia, que);
    else {
      assert.equal(badge.includes("OK"), false, que);
      assert.match(await texto(page, "toast"), new RegExp("^IA no disponible \\(.*" + causa), que);
    }
    const pedidos = falso.pedidos();
    assert.equal(pedidos.length, 1, que);
    const k = pedidos[0].cabeceras;
    if (prov === "gemini") { assert.equal(k["x-goog-api-key"], "sk-prueba", que); assert.equal(pedidos[0].url.includes("key="), false, que); }
    else if (prov === "ollama") assert.equal(k.authorization, undefined, que);
    else assert.equal(k.authorization, "Bearer sk-prueba", que);
  }
  // Model detection and the connection test on the same fake.
  await proveedor(page, "ollama", falso.url);
  await page.evaluate(() => detectarModelosOllama());
  assert.deepEqual(await page.evaluate(() => [aiConfig.model, document.getElementById("aiModelsHint").textContent,
    document.getElementById("cmdAiStatusBadge").textContent]), ["llama3.1:8b", "Modelos detectados: llama3.1:8b, qwen2.5", "Ollama OK ✓"]);
  await proveedor(page, "openai_local", falso.url);
  falso.escenario({ tipo: "401" });
  await page.evaluate(() => probarConexionIA());
  assert.deepEqual(await page.evaluate(() => [document.getElementById("cmdAiStatusBadge").textContent,
    document.getElementById("aiModelsHint").textContent]), ["Error API", "Error: HTTP 401"]);
  falso.escenario({ tipo: "ok", texto: '{"resumen":"Conexión OK","acciones":[]}' });
  await page.evaluate(() => probarConexionIA());
  assert.deepEqual(await page.evaluate(() => [document.getElementById("cmdAiStatusBadge").textContent,
    document.getElementById("aiModelsHint").textContent]), ["API OK ✓", "Conexión verificada: Conexión OK"]);
  await page.close();
});

test("acciones set revisadas contra el estado por defecto; la tira cuenta las ignoradas", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => abrirBarraUniversal());
  await proveedor(page, "ollama", falso.url);
  const acciones = [
    { tipo: "set", campo: "ev", valor: 9 }, { tipo: "set", campo: "contraste", valor: "0.3" }, { tipo: "set", campo: "rot90", valor: 1 },
    { tipo: "set", campo: "bnViradoCustom", valor: "red\" onload=\"x" }, { tipo: "set", campo: "bnActivo", valor: true },
    { tipo: "set", campo: "capas", valor: null }, { tipo: "set", campo: "inventado", valor: 1 }, { tipo: "bailar" },
    { tipo: "set", campo: "luces", valor: -0.25 },
  ];
  falso.escenario({ tipo: "ok", texto: JSON.stringify({ resumen: "Mixto", acciones }) });
  assert.equal(await ordenar(page, "varias cosas"), "✓ Mixto · 6 ajuste(s) ignorado(s)");
  assert.deepEqual(await page.evaluate(() => [S.ev, S.contraste, S.rot90, S.bnViradoCustom, S.bnActivo, Array.isArray(S.capas), S.luces,
    Object.prototype.hasOwnProperty.call(S, "inventado")]), [4, 0, 0, "#6ca0dc", true, true, -0.25, false]);
  // Not an array: nothing applied, no undo step, the summary still shows.
  const pasos = await page.evaluate(() => historialUndo.length);
  falso.escenario({ tipo: "ok", texto: JSON.stringify({ resumen: "", acciones: { tipo: "set" } }) });
  assert.equal(await ordenar(page, "nada"), "✓ Orden aplicada");
  assert.equal(await page.evaluate(() => historialUndo.length), pasos);
  await page.close();
});

test("un reset del asistente pregunta y rechazar conserva la receta; una capa pedida con 8 capas no toca la última", { skip }, async () => {
  const { page } = await e.pagina();
  // A photo with a recipe sidecar on disk.
  const dir = fs.mkdtempSync(path.join(e.servidor.dir, "foto-"));
  const foto = path.join(dir, "con_receta.png");
  fs.writeFileSync(foto, png(64, 48));
  fs.writeFileSync(foto + ".qmv", "{}");
  await page.evaluate((f) => window.__onFotoCargada(f), fotoCargada({ ruta: foto, ancho: 64, alto: 48 }));
  await page.waitForFunction((r) => fotoActual.ruta === r, foto);
  await page.evaluate(() => abrirBarraUniversal());
  await proveedor(page, "offline");
  const cmds = registrarComandos(page);
  const dialogos = [];
  page.on("dialog", (d) => { dialogos.push(d.message()); d.dismiss(); });
  await page.evaluate(() => { S.ev = 1; });
  assert.equal(await ordenar(page, "hacé un reset."), "✓ Reset · 1 ajuste(s) ignorado(s)");
  assert.deepEqual(dialogos, ["¿Borrar la receta .qmv y el historial de esta foto?"]);
  assert.equal(await page.evaluate(() => S.ev), 1);
  // «preset cálido» holds "reset" inside a word: no question at all.
  await ordenar(page, "preset cálido");
  assert.equal(dialogos.length, 1);
  await cmds.alDia();
  assert.deepEqual(cmds.filter((c) => c.cmd === "historial_borrar"), []);
  assert.equal(fs.existsSync(foto + ".qmv"), true);

  // A full stack (built without a render per layer): the order's layer is refused, the top one kept.
  await page.evaluate(() => { while (S.capas.length < 8) agregarCapa(S, "exposicion"); renderPanelIzquierdo(); });
  const ultima = await page.evaluate(() => JSON.stringify(S.capas[7]));
  assert.equal(await ordenar(page, "capa verde circular"), "✓ + Capa (radial) · 1 ajuste(s) ignorado(s)");
  assert.deepEqual(await page.evaluate(() => [S.capas.length, JSON.stringify(S.capas[7])]), [8, ultima]);
  assert.equal(await texto(page, "toast"), "Máximo 8 capas simultáneas en tiempo real");
  await page.close();
});

test("solo local: con el proveedor público por defecto no sale ningún pedido y manda la regla offline", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => abrirBarraUniversal());
  for (const prov of ["openai", "gemini"]) {
    await proveedor(page, prov, "", "sk-nunca");
    assert.equal(await ordenar(page, "subí la exposición 0.25"), "✓ EV +0.25", prov);
    assert.match(await texto(page, "toast"), /Solo direcciones locales \(QUILLMERE_IA_SOLO_LOCAL\): .* bloqueado/, prov);
  }
  assert.deepEqual(e.nav.bloqueadas, []);
  await page.close();
});

test("la clave API nunca va al almacenamiento local; una recarga la trae del lado nativo y un registro viejo migra", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
  await page.evaluate(() => abrirBarraUniversal());
  await proveedor(page, "openai_local", falso.url, "sk-secreta-1");
  await page.waitForFunction(() => document.getElementById("aiModelsHint").textContent === "Sin llavero del sistema: la clave vale solo durante esta sesión");
  await cmds.alDia();
  assert.deepEqual(cmds.filter((c) => c.cmd === "ia_guardar_clave").map((c) => c.cuerpo.clave), ["sk-secreta-1"]);
  const guardado = await page.evaluate(() => localStorage.getItem("quillmere_ai_cfg_v1"));
  assert.deepEqual(JSON.parse(guardado), { prov: "openai_local", url: falso.url, model: "local-model" });
  await page.reload();
  await page.waitForFunction(() => typeof abrirBarraUniversal === "function");
  await page.evaluate(() => abrirBarraUniversal());
  await page.waitForFunction(() => document.getElementById("aiKeyInp").value === "sk-secreta-1");
  assert.equal(await page.evaluate(() => document.getElementById("aiProvSel").value), "openai_local");

  // A record written before the key moved out of local storage.
  await page.evaluate(() => localStorage.setItem("quillmere_ai_cfg_v1", JSON.stringify({ prov: "ollama", url: "http://127.0.0.1:9", model: "m", key: "sk-vieja" })));
  const cmds2 = registrarComandos(page);
  await page.reload();
  await page.waitForFunction(() => typeof aiConfig === "object");
  await cmds2.alDia();
  assert.deepEqual(cmds2.filter((c) => c.cmd === "ia_guardar_clave").map((c) => c.cuerpo.clave), ["sk-vieja"]);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("quillmere_ai_cfg_v1"))),
    { prov: "ollama", url: "http://127.0.0.1:9", model: "m" });
  await page.evaluate(() => abrirBarraUniversal());
  await page.waitForFunction(() => document.getElementById("aiKeyInp").value === "sk-vieja");
  await page.evaluate(() => localStorage.removeItem("quillmere_ai_cfg_v1"));
  await page.close();
});

test("un proveedor que no contesta: a los 90 s del reloj falso cae a las reglas offline", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  await page.evaluate(() => abrirBarraUniversal());
  await proveedor(page, "ollama", falso.url);
  falso.escenario({ tipo: "cuelga" });
  falso.olvidar();
  await page.locator("#cmdPaletteInput").fill("subí la exposición 0.5");
  await page.locator("#cmdPaletteInput").press("Enter");
  await page.waitForFunction(() => document.getElementById("cmdTrustMsg").textContent === "✦ Consultando a llama3.1...");
  const llegado = Date.now();
  while (falso.pedidos().length === 0) {
    if (Date.now() - llegado > 60000) throw new Error("el pedido no llegó al proveedor falso");
    await new Promise((r) => setImmediate(r));
  }
  await page.clock.runFor(89000);
  assert.equal(await texto(page, "cmdTrustMsg"), "✦ Consultando a llama3.1...");
  await page.clock.runFor(1500);
  await page.waitForFunction(() => document.getElementById("cmdTrustMsg").textContent === "✓ EV +0.5");
  assert.match(await texto(page, "toast"), /^IA no disponible \(sin respuesta en 90 s\)/);
  await page.close();
});
