// The browser's own CORS pre-flights to a provider on loopback (no request interception, which
// would answer them itself), and under the loopback-only switch no request for a public
// provider leaves the page. A dead proxy makes any other host fail; loopback is never proxied.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { abrirNavegador, abrirDocumento, esperarHandshake } from "../kit/navegador.mjs";
import { arrancarServidor } from "../kit/servidor.mjs";
import { motivoSinServidor } from "../kit/entorno.mjs";
import { arrancarProveedorFalso } from "../kit/proveedor_falso.mjs";

const skip = motivoSinServidor || false;
const m = { servidor: null, nav: null, falso: null };
before(async () => {
  if (skip) return;
  m.servidor = await arrancarServidor();
  m.nav = await abrirNavegador({ rutas: false, extra: ["--proxy-server=http://127.0.0.1:9"] });
  m.falso = await arrancarProveedorFalso();
});
after(async () => {
  if (m.falso) await m.falso.cerrar();
  if (m.nav) await m.nav.cerrar();
  if (m.servidor) await m.servidor.cerrar();
});

test("pre-vuelo real con clave, respuesta aplicada; proveedores públicos nunca pedidos en modo solo local", { skip }, async () => {
  const { page } = await abrirDocumento(m.nav.contexto, m.servidor.url);
  await esperarHandshake(page);
  m.falso.escenario({ tipo: "ok", texto: JSON.stringify({ resumen: "Desde el falso", acciones: [{ tipo: "set", campo: "sombras", valor: 0.3 }] }) });
  await page.evaluate((u) => { abrirBarraUniversal(); onCambiarProveedorIA("openai_local"); document.getElementById("aiUrlInp").value = u;
    document.getElementById("aiKeyInp").value = "sk-cors"; guardarConfigIA(); }, m.falso.url);
  await page.evaluate(() => ejecutarOrdenIA("algo"));
  assert.equal(await page.evaluate(() => [document.getElementById("cmdTrustMsg").textContent, S.sombras].join(" | ")), "✓ Desde el falso | 0.3");
  assert.deepEqual(m.falso.registro.map((r) => r.metodo + " " + r.ruta), ["OPTIONS /v1/chat/completions", "POST /v1/chat/completions"]);
  assert.match(m.falso.registro[0].cabeceras["access-control-request-headers"], /authorization/);

  for (const prov of ["openai", "gemini"]) {
    await page.evaluate((p) => { onCambiarProveedorIA(p); document.getElementById("aiKeyInp").value = "sk-no"; guardarConfigIA(); }, prov);
    await page.evaluate(() => ejecutarOrdenIA("subí la exposición"));
    assert.equal(await page.evaluate(() => document.getElementById("cmdTrustMsg").textContent), "✓ EV +0.45", prov);
    await page.evaluate(() => generarSvgCodeFirst("logo"));
    await page.evaluate(() => { fotoActual.ruta = "/tmp/q/x.png"; return etiquetarFotoConVision(); });
  }
  await page.evaluate(() => probarConexionIA());
  assert.equal(await page.evaluate(() => document.getElementById("cmdAiStatusBadge").textContent), "Error API");
  assert.deepEqual(m.nav.bloqueadas, []);
  await page.close();
});
