// The bridge: request form, the routing of the five reply keys, unknown commands, cancelled
// dialogs, a dead server, notifications as text, the toast's timing and the error traps.
import { test } from "node:test";
import assert from "node:assert/strict";
import { entornoPagina, motivoSinServidor } from "../kit/entorno.mjs";
import { registrarComandos, retenerComando, texto } from "../kit/navegador.mjs";
import { comandoDisponible } from "../kit/servidor.mjs";

const e = entornoPagina();
const skip = motivoSinServidor || false;

// Answers the next POST /api of the page with `respuesta` (or aborts it when null).
async function responderUnaVez(page, respuesta) {
  await page.route("**/api", (ruta) => {
    if (respuesta === null) return ruta.abort("connectionrefused");
    return ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(respuesta) });
  }, { times: 1 });
}

// Replaces the five callbacks by recorders.
const espiarCallbacks = (page) => page.evaluate(() => {
  window.__llamadas = [];
  for (const n of ["__onHardware", "__onEstilosActualizados", "__onFotoCargada", "__onCarpetaCargada", "__onNotificacion"]) {
    window[n] = (v) => window.__llamadas.push([n, v]);
  }
});

test("petición: POST a /api con JSON y cmd como primera clave", { skip }, async () => {
  const { page } = await e.pagina();
  const cmds = registrarComandos(page);
  await page.evaluate(() => enviarDruvo("cargar_ruta", { ruta: "/no/existe.jpg", otra: 1 }));
  const c = cmds.at(-1);
  assert.equal(c.tipo, "application/json");
  assert.deepEqual(Object.keys(c.cuerpo), ["cmd", "ruta", "otra"]);
  assert.equal(c.cmd, "cargar_ruta");
  await page.close();
});

test("las cinco claves de respuesta se enrutan en orden, sólo las verdaderas", { skip }, async () => {
  const { page } = await e.pagina();
  await espiarCallbacks(page);
  await responderUnaVez(page, { msg: "hola", carpeta: [], foto: { ruta: "x" }, estilos: [{ nombre: "E" }],
    hardware: { gpu: "G" }, ok: true, otra: 1 });
  await page.evaluate(() => enviarDruvo("x"));
  const orden = await page.evaluate(() => window.__llamadas.map((l) => l[0]));
  assert.deepEqual(orden, ["__onHardware", "__onEstilosActualizados", "__onFotoCargada", "__onCarpetaCargada", "__onNotificacion"]);

  await page.evaluate(() => { window.__llamadas = []; });
  await responderUnaVez(page, { hardware: 0, estilos: [], foto: null, carpeta: "", msg: "", ok: false });
  await page.evaluate(() => enviarDruvo("x"));
  assert.deepEqual(await page.evaluate(() => window.__llamadas), [["__onEstilosActualizados", []]]);
  await page.close();
});

test("estilos y mensaje: primero la lista, después el aviso", { skip }, async () => {
  const { page } = await e.pagina();
  await responderUnaVez(page, { estilos: [{ nombre: "Cálido" }], msg: "Estilo guardado", ok: true });
  await page.evaluate(() => {
    const orig = window.__onNotificacion;
    window.__onNotificacion = (m) => { window.__vistoAlAvisar = estilosGuardados.length; orig(m); };
    return enviarDruvo("guardar_estilo");
  });
  assert.equal(await page.evaluate(() => window.__vistoAlAvisar), 1);
  assert.equal(await texto(page, "toast"), "Estilo guardado");
  await page.close();
});

test("comando desconocido: barra de estado y aviso con el texto del servidor", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => enviarDruvo("orden_inexistente"));
  assert.equal(await texto(page, "statusLeft"), "DRUVO · Comando desconocido: orden_inexistente");
  assert.equal(await page.evaluate(() => document.querySelector("#statusLeft b").textContent), "DRUVO");
  assert.equal(await texto(page, "toast"), "Comando desconocido: orden_inexistente");
  await page.close();
});

test("diálogo cancelado: nada cambia en la página", { skip }, async () => {
  const { page } = await e.pagina();
  const foto = () => page.evaluate(() => JSON.stringify([fotoActual, S, document.getElementById("statusLeft").innerHTML,
    document.getElementById("toast").className, document.getElementById("toast").textContent]));
  const inicial = await foto();
  await responderUnaVez(page, { cancelado: true, ok: true });
  await page.evaluate(() => enviarDruvo("abrir_archivo"));
  assert.equal(await foto(), inicial);
  if (await comandoDisponible(page, "abrir_carpeta")) {
    e.servidor.responderDialogo(null);
    for (const cmd of ["abrir_archivo", "abrir_carpeta"]) {
      await page.evaluate((c) => enviarDruvo(c), cmd);
      assert.equal(await foto(), inicial, cmd);
    }
  }
  await page.close();
});

test("servidor caído o respuesta que no es JSON: aviso de comunicación local", { skip }, async () => {
  const { page } = await e.pagina();
  await responderUnaVez(page, null);
  const r = await page.evaluate(() => enviarDruvo("listo"));
  assert.equal(r, undefined);
  assert.match(await texto(page, "toast"), /^Error de comunicación local: /);
  await page.route("**/api", (ruta) => ruta.fulfill({ status: 500, contentType: "text/html", body: "<b>no</b>" }), { times: 1 });
  await page.evaluate(() => enviarDruvo("listo"));
  assert.match(await texto(page, "toast"), /^Error de comunicación local: /);
  await page.close();
});

test("apiArchivista devuelve la respuesta entera y rechaza sin conexión", { skip }, async () => {
  const { page } = await e.pagina();
  const r = await page.evaluate(() => apiArchivista({ cmd: "historial_cargar", ruta: "/nunca/guardada.jpg" }));
  assert.equal(r.ok, true);
  await responderUnaVez(page, null);
  const rechazo = await page.evaluate(() => apiArchivista({ cmd: "listo" }).then(() => "resuelta", () => "rechazada"));
  assert.equal(rechazo, "rechazada");
  await page.close();
});

test("textos ajenos entran como texto, nunca como marcado", { skip }, async () => {
  const { page } = await e.pagina();
  const hostil = `<img src=x onerror="window.__pwned=1">"'&`;
  await page.evaluate((h) => {
    window.__onNotificacion(h);
    window.__onHardware({ gpu: h, tier: h, cpu: 1, red: h, atp: 5 });
  }, hostil);
  await page.waitForTimeout(50);
  assert.equal(await texto(page, "statusLeft"), "DRUVO · " + hostil);
  assert.equal(await texto(page, "toast"), hostil);
  assert.equal(await texto(page, "hwPill"), hostil + " · " + hostil);
  assert.equal(await page.evaluate(() => document.querySelectorAll("#statusLeft img, #toast img, #hwPill img, #statusRight img").length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});

test("el aviso dura 2600 ms y uno nuevo reemplaza el texto y reinicia la cuenta", { skip }, async () => {
  const { page } = await e.pagina({ reloj: true });
  const visible = () => page.evaluate(() => document.getElementById("toast").classList.contains("show"));
  await page.evaluate(() => toast("uno"));
  await page.clock.runFor(2000);
  await page.evaluate(() => toast("dos"));
  assert.equal(await texto(page, "toast"), "dos");
  await page.clock.runFor(2599);
  assert.equal(await visible(), true);
  await page.clock.runFor(1);
  assert.equal(await visible(), false);
  await page.close();
});

test("errores sin atrapar y promesas rechazadas se avisan", { skip }, async () => {
  const { page } = await e.pagina();
  await page.evaluate(() => { setTimeout(() => { throw new Error("fallo suelto"); }, 0); });
  await page.waitForFunction(() => document.getElementById("statusLeft").textContent.startsWith("ERROR JS L"));
  assert.match(await texto(page, "statusLeft"), /^ERROR JS L\d+: .*fallo suelto$/);
  assert.match(await texto(page, "toast"), /^Error JS \(L\d+\): .*fallo suelto$/);
  await page.evaluate(() => { Promise.reject(new Error("promesa rota")); });
  await page.waitForFunction(() => document.getElementById("toast").textContent === "promesa rota");
  await page.close();
});

test("carpeta abierta: barra de selección, aviso con la cuenta y la primera foto pedida", { skip }, async () => {
  const { page } = await e.pagina();
  // The photo the folder asks for stays out until the folder's own effects are read: its
  // reply (an error toast from the test server) would otherwise replace the folder toast.
  const cargas = await retenerComando(page, "cargar_ruta");
  const items = [
    { es_raw: false, formato: "JPG", nombre: "a.jpg", ruta: "/tmp/q/c/a.jpg", tiene_qmv: false },
    { es_raw: true, formato: "NEF", nombre: "b.nef", ruta: "/tmp/q/c/b.nef", tiene_qmv: true },
  ];
  await responderUnaVez(page, { carpeta: items, ok: true });
  await page.evaluate(() => enviarDruvo("abrir_carpeta"));
  await cargas.llegada(1);
  assert.equal(await texto(page, "toast"), "Carpeta abierta: 2 fotografías");
  assert.equal(await page.evaluate(() => cullingBar.classList.contains("visible")), true);
  await cargas.soltar({ ok: true });
  await responderUnaVez(page, { carpeta: [], ok: true });
  await page.evaluate(() => enviarDruvo("abrir_carpeta"));
  assert.deepEqual(await page.evaluate(() => [cullingBar.classList.contains("visible"), carpetaFotos.length, carpetaIdxActual]), [false, 0, 0]);
  // Every load the first folder asked for went out before the second folder request did.
  assert.deepEqual(cargas.cuerpos().map((c) => c.ruta), ["/tmp/q/c/a.jpg"]);
  await page.close();
});
