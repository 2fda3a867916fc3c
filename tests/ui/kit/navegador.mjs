// The browser half of the interface test kit: Debian's chromium driven by playwright-core,
// software WebGL2 through ANGLE's SwiftShader, quiet network, a fresh profile, loopback only.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { chromiumRuta } from "./rutas.mjs";

export const BANDERAS_CHROMIUM = [
  "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--no-first-run", "--disable-quic", "--no-default-browser-check", "--no-sandbox",
];
export const LOCALE = "es-AR";
export const VIEWPORT = { width: 1480, height: 900 };
const HOSTS_PERMITIDOS = new Set(["127.0.0.1", "localhost", "[::1]"]);

// A persistent context on a fresh user-data folder; every request to a host other than
// loopback is aborted and remembered in `bloqueadas`. extra: more chromium flags.
// rutas false: no interception at all (the browser then sends CORS pre-flights itself); pass
// a dead proxy in `extra` so that other hosts fail, and `bloqueadas` still lists them.
export async function abrirNavegador({ extra = [], viewport = VIEWPORT, rutas = true } = {}) {
  if (!fs.existsSync(chromiumRuta)) throw new Error(`no está chromium en ${chromiumRuta}`);
  const perfil = fs.mkdtempSync(path.join(os.tmpdir(), "quill-chromium-"));
  const contexto = await chromium.launchPersistentContext(perfil, {
    executablePath: chromiumRuta,
    headless: true,
    args: [...BANDERAS_CHROMIUM, ...extra],
    locale: LOCALE,
    timezoneId: "UTC",
    viewport,
    deviceScaleFactor: 1,
  });
  // Page start-up compiles the develop shader on the software rasteriser: generous waits.
  contexto.setDefaultTimeout(60000);
  const bloqueadas = [];
  const ajeno = (u) => (u.protocol === "http:" || u.protocol === "https:" || u.protocol === "ws:") && !HOSTS_PERMITIDOS.has(u.hostname);
  if (!rutas) {
    contexto.on("request", (r) => { const u = new URL(r.url()); if (ajeno(u)) bloqueadas.push(u.href); });
    const cerrarSolo = async () => { await contexto.close().catch(() => {}); fs.rmSync(perfil, { recursive: true, force: true }); };
    return { contexto, bloqueadas, cerrar: cerrarSolo };
  }
  await contexto.route("**/*", (ruta) => {
    const u = new URL(ruta.request().url());
    if ((u.protocol === "http:" || u.protocol === "https:" || u.protocol === "ws:") && !HOSTS_PERMITIDOS.has(u.hostname)) {
      bloqueadas.push(u.href);
      return ruta.abort("blockedbyclient");
    }
    return ruta.fallback();
  });
  const cerrar = async () => {
    await contexto.close().catch(() => {});
    fs.rmSync(perfil, { recursive: true, force: true });
  };
  return { contexto, bloqueadas, cerrar };
}

// Opens the document served at `url` and waits until the start-up handshake has been routed
// (the hardware pill no longer shows its placeholder). Options: reloj (install the fake
// clock first), antes (async function(page) run before navigation).
export async function abrirDocumento(contexto, url, { reloj = false, antes = null } = {}) {
  const page = await contexto.newPage();
  const errores = [];
  page.on("pageerror", (e) => errores.push(String(e)));
  if (reloj) {
    // The clock belongs to the whole context; tests that use it open a context of their own.
    await page.clock.install({ time: new Date("2026-01-15T12:00:00Z") });
    await page.clock.pauseAt(new Date("2026-01-15T12:00:01Z"));
  }
  if (antes) await antes(page);
  await page.goto(url, { waitUntil: "load" });
  return { page, errores };
}

export async function esperarHandshake(page) {
  await page.waitForFunction(() => {
    const p = document.getElementById("hwPill");
    return p && p.textContent !== "Iniciando Propiocepción...";
  }, null, { timeout: 90000 });
}

const RUTA_MARCA = "/__marca_kit";

// Collects the commands the page posts to /api: [{cmd, cuerpo}] in order.
// `await lista.alDia()` returns once every command the page has sent so far is in the list: the
// page sends a marker request then, and the browser reports requests in the order they leave.
export function registrarComandos(page) {
  const lista = [];
  const marcas = new Map();
  let ultimaMarca = 0;
  page.on("request", (r) => {
    const u = new URL(r.url());
    if (u.pathname === RUTA_MARCA) {
      const vista = marcas.get(u.searchParams.get("n"));
      if (vista) vista();
      return;
    }
    if (r.method() === "POST" && u.pathname === "/api") {
      let cuerpo = null;
      try { cuerpo = JSON.parse(r.postData() || "null"); } catch (e) { cuerpo = null; }
      lista.push({ cmd: cuerpo && cuerpo.cmd, cuerpo, tipo: r.headers()["content-type"] });
    }
  });
  const marcaRespondida = page.route("**" + RUTA_MARCA + "*", (ruta) => ruta.fulfill({ status: 204 })).catch(() => {});
  lista.alDia = async () => {
    await marcaRespondida;
    const n = String(++ultimaMarca);
    const vista = new Promise((r) => marcas.set(n, r));
    await page.evaluate((u) => fetch(u).then(() => {}, () => {}), RUTA_MARCA + "?n=" + n);
    await vista;
    marcas.delete(n);
  };
  return lista;
}

// Holds every POST /api of the page whose cmd is `cmd` until soltar(): the test asserts what
// the page shows while the request is still out, whatever the load of the machine.
// llegada(n) resolves once n of them have arrived; cuerpos() lists their bodies in order;
// responder(i, respuesta) answers the i-th alone (replies out of order); soltar(respuesta)
// answers the other held ones (and any later one) with `respuesta`, or lets them through to the
// server when it is undefined.
export async function retenerComando(page, cmd) {
  const retenidas = [];
  const esperas = [];
  let soltado = false;
  let respuesta;
  const responder = (ruta) => (respuesta === undefined ? ruta.fallback()
    : ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(respuesta) }));
  await page.route("**/api", (ruta) => {
    let cuerpo = null;
    try { cuerpo = JSON.parse(ruta.request().postData() || "null"); } catch (e) { cuerpo = null; }
    if (!cuerpo || cuerpo.cmd !== cmd) return ruta.fallback();
    retenidas.push({ ruta, cuerpo });
    for (const w of esperas.filter((x) => retenidas.length >= x.n)) w.resolver();
    return soltado ? responder(ruta) : undefined;
  });
  return {
    cuerpos: () => retenidas.map((r) => r.cuerpo),
    llegada(n = 1) {
      if (retenidas.length >= n) return Promise.resolve();
      return new Promise((resolver, rechazar) => {
        const t = setTimeout(() => rechazar(new Error(`la página no envió ${n} × ${cmd} (llegaron ${retenidas.length})`)), 60000);
        esperas.push({ n, resolver: () => { clearTimeout(t); resolver(); } });
      });
    },
    responder(i, r) {
      const x = retenidas[i];
      x.respondida = true;
      return x.ruta.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(r) });
    },
    async soltar(r) {
      respuesta = r;
      const pendientes = soltado ? [] : retenidas.filter((x) => !x.respondida);
      soltado = true;
      await Promise.all(pendientes.map((x) => responder(x.ruta)));
    },
  };
}

// From now on the page notes in window.__atendidos each picture it loads or fails to load
// ("img /path", "img data:") and each /api reply it reads ("api cmd"), one task after the
// page's own handlers of that event have run (a message-channel task: the fake clock leaves
// those alone). A test waits with esperarAtendidos for a late continuation to have been
// handled, where a sleep would only guess.
export function vigilarAtendidos(page) {
  return page.evaluate(() => {
    if (window.__atendidos) return;
    const atendidos = (window.__atendidos = []);
    const canal = new MessageChannel();
    const cola = [];
    canal.port1.onmessage = () => atendidos.push(cola.shift());
    const anotarDespues = (marca) => { cola.push(marca); canal.port2.postMessage(0); };
    const ImagenOriginal = window.Image;
    const Imagen = function (...a) {
      const img = new ImagenOriginal(...a);
      const anotar = () => anotarDespues("img " + (img.src.startsWith("data:") ? "data:" : new URL(img.src).pathname));
      img.addEventListener("load", anotar);
      img.addEventListener("error", anotar);
      return img;
    };
    Imagen.prototype = ImagenOriginal.prototype;
    window.Image = Imagen;
    // Every toast shown, in order: two replies racing each put up their own.
    const toastOriginal = window.toast;
    window.__toasts = [];
    if (typeof toastOriginal === "function") {
      window.toast = function (msg) { window.__toasts.push(String(msg)); return toastOriginal.apply(this, arguments); };
    }
    const fetchOriginal = window.fetch;
    window.fetch = function (recurso, opciones) {
      let cmd = null;
      try { cmd = JSON.parse(opciones && opciones.body).cmd; } catch (e) { cmd = null; }
      return fetchOriginal.call(this, recurso, opciones).then((r) => {
        if (typeof cmd !== "string") return r;
        const leer = r.text.bind(r);
        r.text = () => leer().then((t) => { anotarDespues("api " + cmd); return t; },
          (e) => { anotarDespues("api " + cmd); throw e; });
        return r;
      });
    };
  });
}

// The toasts shown since vigilarAtendidos, in order.
export function toastsVistos(page) {
  return page.evaluate(() => window.__toasts.slice());
}

// Waits until the page has handled `n` events noted as `marca` by vigilarAtendidos.
export function esperarAtendidos(page, marca, n = 1) {
  return page.waitForFunction(([m, k]) => window.__atendidos.filter((x) => x === m).length >= k, [marca, n]);
}

// The parsed reply the server gives to the page's next POST /api whose cmd is `cmd`.
export function respuestaDe(page, cmd) {
  return page.waitForResponse((r) => {
    if (!r.url().endsWith("/api")) return false;
    try { return JSON.parse(r.request().postData() || "{}").cmd === cmd; } catch (x) { return false; }
  }, { timeout: 60000 }).then((r) => r.json());
}

export const texto = (page, id) => page.evaluate((i) => document.getElementById(i).textContent, id);
