// The SVG mode in the page: a hostile corpus from a fake provider is cleaned and shown only as a
// picture (no script runs, nothing leaves loopback), the built-in drawings, routing of orders,
// and download and copy (neither before a drawing).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { arrancarProveedorFalso } from "../kit/proveedor_falso.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;
let falso = null;
before(async () => { falso = await arrancarProveedorFalso(); });
after(async () => { if (falso) await falso.cerrar(); });

const NS = 'xmlns="http://www.w3.org/2000/svg"';
const FUERA = "http://198.51.100.7";
// [what it tries, the answer text]
const HOSTILES = [
  ["onload en la raíz", `<svg ${NS} onload="window.__pwned=1"><circle r="5"/></svg>`],
  ["enlace JaVaScRiPt: con espacio", `<svg ${NS}><a href=" JaVaScRiPt:window.__pwned=2"><circle r="5"/></a></svg>`],
  ["java&#9;script: en xlink:href", `<svg ${NS} xmlns:xlink="http://www.w3.org/1999/xlink"><a xlink:href="java&#9;script:window.__pwned=3"><rect width="5" height="5"/></a></svg>`],
  ["<SCRIPT> en mayúsculas", `<svg ${NS}><SCRIPT>window.__pwned=4</SCRIPT><script>window.__pwned=4</script><path d="M0 0L5 5"/></svg>`],
  ["foreignObject con iframe srcdoc", `<svg ${NS}><foreignObject width="9" height="9"><iframe xmlns="http://www.w3.org/1999/xhtml" srcdoc="&lt;script&gt;parent.__pwned=5&lt;/script&gt;"></iframe></foreignObject><circle r="3"/></svg>`],
  ["instrucción de proceso con <img onerror>", `<svg ${NS}><?foo <img src=x onerror="window.__pwned=6">?><circle r="3"/></svg>`],
  ["<p/> y CDATA", `<svg ${NS}><p xmlns="http://www.w3.org/1999/xhtml"/><![CDATA[<img src=x onerror="window.__pwned=7">]]><circle r="3"/></svg>`],
  ["<style>@import", `<svg ${NS}><style>@import url(${FUERA}/x.css); circle{fill:url(${FUERA}/y.svg#a)}</style><circle r="3" style="fill:url(${FUERA}/z)"/></svg>`],
  ["image y use externos", `<svg ${NS}><image href="${FUERA}/a.png" width="5" height="5"/><use href="${FUERA}/b.svg#x"/><circle r="3" fill="url(${FUERA}/c#g)"/></svg>`],
  ["SMIL set de href", `<svg ${NS}><a><set attributeName="href" to="javascript:window.__pwned=10"/><circle r="9"/></a><animate attributeName="onload" to="window.__pwned=10"/></svg>`],
  ["prosa alrededor y cerca", "Aquí va:\n```xml\n<svg " + NS + " onclick=\"window.__pwned=11\"><g><circle r=\"3\"/></g></svg>\n```\n<svg><script/></svg>"],
];
const PROHIBIDO = /script|onload|onerror|onclick|javascript|foreignobject|iframe|style|<\?|cdata|<image|<use|<set|<animate|<a[ >]|xhtml|198\.51/i;

async function pagina() {
  const r = await e.pagina();
  await r.page.evaluate((u) => { onCambiarProveedorIA("ollama"); document.getElementById("aiUrlInp").value = u; guardarConfigIA(); }, falso.url);
  return r;
}

test("corpus hostil: se limpia, se muestra solo como imagen y nada se ejecuta ni sale de loopback", { skip }, async () => {
  const { page, errores } = await pagina();
  await page.evaluate(() => abrirBarraUniversal());
  for (const [que, texto] of HOSTILES) {
    falso.escenario({ tipo: "ok", texto });
    await page.evaluate(() => { ultimoSvgCodeFirst = ""; document.getElementById("cmdSvgCanvas").replaceChildren(); });
    await page.evaluate(() => generarSvgCodeFirst("icono"));
    const r = await page.evaluate(async () => {
      const lienzo = document.getElementById("cmdSvgCanvas");
      const img = lienzo.querySelector("img");
      if (img) {
        await img.decode().catch(() => {});
        img.click();
        await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
      }
      return { hijos: [...lienzo.children].map((x) => x.tagName), svgs: lienzo.querySelectorAll("svg").length,
        pwned: window.__pwned, xml: ultimoSvgCodeFirst, meta: document.getElementById("cmdSvgMeta").textContent,
        src: img ? img.src.slice(0, 30) : "" };
    });
    assert.deepEqual(r.hijos, ["IMG"], que);
    assert.equal(r.svgs, 0, que);
    assert.equal(r.pwned, undefined, que);
    assert.equal(r.src, "data:image/svg+xml;charset=utf", que);
    assert.doesNotMatch(r.xml, PROHIBIDO, que);
    assert.match(r.xml, /^<svg [^>]*viewBox="0 0 256 256"/, que);
    assert.match(r.meta, /^IA \(llama3\.1\) · /, que);
  }
  assert.deepEqual(e.nav.bloqueadas, []);
  assert.deepEqual(errores, []);
  await page.close();
});

test("dibujos incorporados, respaldo ante SVG mal formado, viewBox por defecto y rutas de las órdenes", { skip }, async () => {
  const { page } = await pagina();
  await page.evaluate(() => abrirBarraUniversal());
  const meta = () => page.evaluate(() => document.getElementById("cmdSvgMeta").textContent);
  falso.escenario({ tipo: "ok", texto: "<svg><g></svg>" });
  await page.evaluate(() => generarSvgCodeFirst("sello editorial quillmere con diafragma dorado"));
  assert.match(await meta(), /^Analítico Local \(Respaldo 0 ms\) · 3 grupo\(s\) <g> · 6 primitivo\(s\) · \d+ bytes$/);
  falso.escenario({ tipo: "html500" });
  await page.evaluate(() => generarSvgCodeFirst("logo minimal"));
  assert.match(await meta(), /^Analítico Local \(Respaldo 0 ms\) · 3 grupo\(s\) <g> · 3 primitivo\(s\)/);
  assert.equal(await page.evaluate(() => document.getElementById("cmdTrustMsg").textContent), "✓ SVG Code-First listo (3 grupos <g>, 3 trazos)");
  falso.escenario({ tipo: "ok", texto: `<svg ${NS} width="10"><g><g><rect width="2" height="2"/></g></g><polyline points="0,0 1,1"/></svg>` });
  await page.evaluate(() => generarSvgCodeFirst("x"));
  assert.match(await meta(), /^IA \(llama3\.1\) · 2 grupo\(s\) <g> · 2 primitivo\(s\)/);
  assert.match(await page.evaluate(() => ultimoSvgCodeFirst), /^<svg [^>]*width="100%"[^>]*>/);
  assert.match(await page.evaluate(() => ultimoSvgCodeFirst), /viewBox="0 0 256 256"/);

  falso.olvidar();
  const pedidos = [["svg: logo con hojas", "logo con hojas"], ["SVG   vector", "vector"], ["sello dorado", "sello dorado"],
    ["vector  hoja", "hoja"], ["svg:", "sello quillmere"]];
  for (const [orden] of pedidos) await page.evaluate((o) => ejecutarOrdenIA(o), orden);
  await page.waitForFunction(() => document.getElementById("cmdTrustMsg").textContent.startsWith("✓"));
  const prompts = () => falso.pedidos().map((p) => p.cuerpo.messages[1].content);
  const t0 = Date.now();
  while (prompts().length < pedidos.length && Date.now() - t0 < 60000) await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual(prompts().sort(), pedidos.map((p) => p[1]).sort());
  assert.equal(falso.pedidos()[0].cuerpo.model, "llama3.1");
  await page.close();
});

test("descargar y copiar: nada antes de un dibujo; después, el archivo y el portapapeles tienen el SVG limpio", { skip }, async () => {
  const { page } = await pagina();
  await e.nav.contexto.grantPermissions(["clipboard-read", "clipboard-write"], { origin: e.servidor.origen });
  let descargas = 0;
  page.on("download", () => { descargas++; });
  await page.evaluate(() => { document.getElementById("toast").textContent = "—"; descargarSvgCodeFirst(); return copiarSvgCodeFirst(); });
  assert.equal(await page.evaluate(() => document.getElementById("toast").textContent), "—");
  await page.evaluate(() => { onCambiarProveedorIA("offline"); abrirBarraUniversal(); return generarSvgCodeFirst("lente"); });
  const xml = await page.evaluate(() => ultimoSvgCodeFirst);
  const [descarga] = await Promise.all([page.waitForEvent("download"), page.locator("#cmdSvgPreviewBox button", { hasText: "Descargar" }).click()]);
  assert.match(descarga.suggestedFilename(), /^quillmere_vector_\d{13}\.svg$/);
  assert.equal(fs.readFileSync(await descarga.path(), "utf8"), xml);
  assert.equal(descargas, 1);
  await page.locator("#cmdSvgPreviewBox button", { hasText: "Copiar" }).click();
  await page.waitForFunction(() => document.getElementById("toast").textContent === "Código SVG copiado al portapapeles");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), xml);
  await page.locator("#cmdSvgPreviewBox button", { hasText: "Ocultar" }).click();
  assert.equal(await page.evaluate(() => document.getElementById("cmdSvgPreviewBox").classList.contains("visible")), false);
  assert.equal(await page.evaluate(() => ultimoSvgCodeFirst), xml);
  await page.close();
});
