// The vision panel in the page with the native face analysis: a photo holding a skin-coloured
// oval, opened by path, gets one box over the oval at zoom 1 and after the zoom onto its
// eyes; a face is saved under a name (or not, when the prompt is cancelled); the photo's
// automatic tags come from a fake vision model in each provider's form, or from local rules.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { registrarComandos } from "../kit/navegador.mjs";
import { arrancarProveedorFalso } from "../kit/proveedor_falso.mjs";
import { resumenFalso } from "../kit/archivo_falso.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
let falso = null;
before(async () => { falso = await arrancarProveedorFalso(); });
after(async () => { if (falso) await falso.cerrar(); });

// The oval's centre and radii as fractions of the 600 × 400 picture.
const OVALO = { cx: 0.5, cy: 0.45, rx: 0.13, ry: 0.27 };

async function fotoConRostro(page) {
  const b64 = await page.evaluate((o) => {
    const c = document.createElement("canvas");
    c.width = 600; c.height = 400;
    const x = c.getContext("2d");
    x.fillStyle = "rgb(30,40,60)"; x.fillRect(0, 0, 600, 400);
    x.fillStyle = "rgb(224,172,140)";
    x.beginPath(); x.ellipse(o.cx * 600, o.cy * 400, o.rx * 600, o.ry * 400, 0, 0, 2 * Math.PI); x.fill();
    x.fillStyle = "rgb(40,30,30)";
    for (const dx of [-0.045, 0.045]) { x.beginPath(); x.arc((o.cx + dx) * 600, (o.cy - 0.07) * 400, 6, 0, 2 * Math.PI); x.fill(); }
    return c.toDataURL("image/png").split(",")[1];
  }, OVALO);
  const dir = fs.mkdtempSync(path.join(e.servidor.dir, "vision-"));
  const ruta = path.join(dir, "retrato.png");
  fs.writeFileSync(ruta, Buffer.from(b64, "base64"));
  await page.evaluate((r) => enviarDruvo("cargar_ruta", { ruta: r }), ruta);
  await page.waitForFunction((r) => fotoMostrada.ruta === r && glCanvas.width === 600, ruta);
  return ruta;
}

// The first face box and the oval, both in screen pixels.
const cajaYOvalo = (page) => page.evaluate((o) => {
  const rect = document.querySelector("#visionOverlaySvg rect").getBoundingClientRect();
  const c = glCanvas.getBoundingClientRect();
  return { caja: { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2, w: rect.width },
    ovalo: { x: c.left + o.cx * c.width, y: c.top + o.cy * c.height, w: 2 * o.rx * c.width } };
}, OVALO);

function sobreElOvalo(m, que) {
  assert.ok(Math.abs(m.caja.x - m.ovalo.x) < 0.2 * m.ovalo.w, `${que}: caja en x ${m.caja.x}, óvalo ${m.ovalo.x}`);
  assert.ok(Math.abs(m.caja.y - m.ovalo.y) < 0.35 * m.ovalo.w, `${que}: caja en y ${m.caja.y}, óvalo ${m.ovalo.y}`);
  assert.ok(Math.abs(m.caja.w - m.ovalo.w) < 0.35 * m.ovalo.w, `${que}: ancho ${m.caja.w}, óvalo ${m.ovalo.w}`);
}

test("rostros: una caja sobre el óvalo a zoom 1 y tras el zoom al ojo; agendar con nombre, cancelar no envía nada", { skip }, async () => {
  const { page, errores } = await e.pagina();
  const ruta = await fotoConRostro(page);
  const cmds = registrarComandos(page);
  await page.evaluate(() => detectarRostrosYOjos());
  await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("Detectados"));
  assert.equal(await page.evaluate(() => document.getElementById("toast").textContent), "Detectados 1 rostro(s)/persona(s) y landmarks de ojos");
  await cmds.alDia();
  const envio = cmds.find((c) => c.cmd === "vision_analizar_foto").cuerpo;
  assert.deepEqual([envio.ruta, envio.raiz, envio.data_url.startsWith("data:")], [ruta, "", false]);
  assert.equal(await page.evaluate(() => document.querySelectorAll("#visionOverlaySvg > rect").length), 1);
  sobreElOvalo(await cajaYOvalo(page), "zoom 1");
  assert.match(await page.evaluate(() => document.querySelector("#visionOverlaySvg text").textContent), /^Persona #1 · 👁 /);

  // Cancel: nothing is sent. A name: saved, labelled at once, the person's id taken.
  page.once("dialog", (d) => d.dismiss());
  await page.evaluate(() => agendarPersonaDesdeRostro(0));
  page.once("dialog", (d) => { assert.equal(d.message(), "Nombre de la persona para agendar en .qmvdb:"); d.accept("  Ana Pérez "); });
  await page.locator("#visionOverlaySvg g").click();
  await page.waitForFunction(() => document.getElementById("toast").textContent === "Persona agendada: Ana Pérez");
  await cmds.alDia();
  const guardados = cmds.filter((c) => c.cmd === "agenda_guardar_persona").map((c) => c.cuerpo);
  assert.equal(guardados.length, 1);
  assert.deepEqual([guardados[0].nombre, guardados[0].ruta, guardados[0].embedding.length], ["Ana Pérez", ruta, 64]);
  assert.match(await page.evaluate(() => document.querySelector("#visionOverlaySvg text").textContent), /^Ana Pérez · 👁 /);
  const [id, ids] = await page.evaluate(() => [archivistaState.rostrosActuales[0].persona_id, archivistaState.agenda.personas.map((p) => p.id)]);
  assert.ok(ids.includes(id), `persona_id ${id} en ${ids}`);
  await page.evaluate(() => zoomAlOjo(0));
  assert.equal(await page.evaluate(() => zoomNivel), 2.4);
  assert.match(await page.evaluate(() => document.getElementById("artboardBox").style.transform), /scale\(2\.4\)/);
  assert.match(await page.evaluate(() => document.getElementById("toast").textContent), /^Zoom 2\.4× al ojo \(Foco /);
  sobreElOvalo(await cajaYOvalo(page), "zoom 2.4");

  await page.evaluate(() => limpiarOverlayVision());
  assert.equal(await page.evaluate(() => document.getElementById("visionOverlaySvg").childNodes.length), 0);
  assert.deepEqual(errores, []);
  await page.close();
});

test("auto-etiquetado: la imagen en la forma de cada proveedor, la respuesta cercada, y reglas locales sin proveedor", { skip }, async () => {
  const { page } = await e.pagina();
  await fotoConRostro(page);
  const respuesta = JSON.stringify({ escena: "retrato de estudio", tags: ["piel", "fondo azul"], iluminacion: "suave" });
  const casos = [
    // [proveedor, escenario, aviso esperado, lectura de la imagen enviada]
    ["ollama", { tipo: "cercado", texto: respuesta }, "Etiquetado (Ollama Vision): retrato de estudio · piel, fondo azul · luz suave",
      (c) => ({ b64: c.messages[0].images[0], mime: "image/jpeg" })],
    ["gemini", { tipo: "ok", texto: respuesta }, "Etiquetado (Gemini Vision): retrato de estudio · piel, fondo azul · luz suave",
      (c) => ({ b64: c.contents[0].parts[1].inline_data.data, mime: c.contents[0].parts[1].inline_data.mime_type })],
    ["openai_local", { tipo: "ok", texto: '{"escena":"solo escena"}' }, "Etiquetado (Vision API): solo escena",
      (c) => { const [cab, b64] = c.messages[0].content[1].image_url.url.split(","); return { b64, mime: cab.slice(5, -7) }; }],
    ["openai_local", { tipo: "ok", texto: "no es JSON" }, "Etiquetado (Vision API): Fotografía revelada", null],
  ];
  for (const [prov, esc, aviso, imagen] of casos) {
    await page.evaluate((u) => { document.getElementById("toast").textContent = ""; }, null);
    await page.evaluate(([p, u]) => { onCambiarProveedorIA(p); document.getElementById("aiUrlInp").value = u; guardarConfigIA(); }, [prov, falso.url]);
    falso.escenario(esc);
    falso.olvidar();
    await page.evaluate(() => etiquetarFotoConVision());
    assert.match(await page.evaluate(() => document.getElementById("toast").textContent), new RegExp("^" + aviso.replace(/[()]/g, "\\$&")), prov);
    assert.equal(falso.pedidos().length, 1, prov);
    if (imagen) {
      const img = imagen(falso.pedidos()[0].cuerpo);
      assert.equal(img.mime, "image/jpeg", prov + ": Chromium codifica el proxy como JPEG");
      assert.match(img.b64, /^\/9j\//, prov + ": base64 de un JPEG, sin prefijo");
      const jpeg = Buffer.from(img.b64, "base64");
      // SOF0 holds the height then the width.
      const sof = jpeg.indexOf(Buffer.from([0xff, 0xc0]));
      assert.deepEqual([jpeg.readUInt16BE(sof + 7), jpeg.readUInt16BE(sof + 5)], [512, 341], prov);
    }
  }
  assert.equal(await page.evaluate(() => document.getElementById("cmdTrustMsg").textContent), "✓ [Vision API] Etiquetas: Fotografía revelada");
  await page.evaluate(() => { onCambiarProveedorIA("offline"); S.bnActivo = true; });
  falso.olvidar();
  await page.evaluate(() => etiquetarFotoConVision());
  assert.equal(await page.evaluate(() => document.getElementById("toast").textContent), "Etiquetado (EXIF+OKLCH): Blanco y Negro");
  assert.equal(falso.pedidos().length, 0);
  await page.close();
});

test("auto-etiquetado con un archivo abierto: el tema nuevo entra en el filtro rápido; la respuesta de una raíz ya cambiada no pisa el archivo", { skip }, async () => {
  const { page } = await e.pagina();
  const ruta = await fotoConRostro(page);
  const raiz = path.dirname(ruta);
  const antes = resumenFalso({ raiz, n: 6, reales: [ruta] });
  const despues = JSON.parse(JSON.stringify(antes));
  despues.registros.find((r) => r.ruta === ruta).tema = "Blanco y Negro";
  let soltar = null, llego = null;
  const llegada = new Promise((r) => { llego = r; });
  const retenida = { activa: false };
  await page.route("**/api", async (ruta_) => {
    let c = null;
    try { c = JSON.parse(ruta_.request().postData() || "null"); } catch (x) { c = null; }
    if (!c || c.cmd !== "archivista_actualizar") return ruta_.fallback();
    if (retenida.activa) await new Promise((r) => { soltar = r; llego(); });
    return ruta_.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ ok: true, resumen: despues }) });
  });
  await page.evaluate((r) => { archivistaAceptarResumen(r, archGeneracionRaiz); onCambiarProveedorIA("offline"); S.bnActivo = true; }, antes);
  const filtrado = (t) => page.evaluate((t) => { archivistaState.texto = t; return archivistaFiltrar().map((x) => x.ruta); }, t);
  assert.deepEqual(await filtrado("blanco y negro"), []);
  await page.evaluate(() => etiquetarFotoConVision());
  assert.deepEqual(await filtrado("blanco y negro"), [ruta]);

  // The tags leave for the old root; another root is indexed before the reply comes back.
  await page.evaluate((r) => archivistaAceptarResumen(r, archGeneracionRaiz), antes);
  retenida.activa = true;
  const pendiente = page.evaluate(() => etiquetarFotoConVision());
  await llegada;
  const otra = resumenFalso({ raiz: "/tmp/otra-raiz", n: 3 });
  await page.evaluate((r) => archivistaAceptarResumen(r, archGeneracionRaiz), otra);
  soltar();
  await pendiente;
  assert.equal(await page.evaluate(() => archivistaState.resumen.raiz), "/tmp/otra-raiz");
  await page.close();
});
