/* The bridge to the native side, notifications, the callbacks that replies and pushed
 * scripts call, and the page's error traps. Every text that comes from a file, a reply or the
 * user reaches the page through textContent. */

// Reply keys routed by enviarDruvo, in this order, to the page-level callbacks.
const RUTAS_RESPUESTA = [
  ["hardware", "__onHardware"],
  ["estilos", "__onEstilosActualizados"],
  ["foto", "__onFotoCargada"],
  ["carpeta", "__onCarpetaCargada"],
  ["msg", "__onNotificacion"],
];

// POSTs {cmd, ...extra} to /api and hands the recognised reply keys to their callbacks.
// Never throws and resolves to nothing; any failure becomes one toast. The reply of a photo
// request that a later one has outdated shows neither its photo nor, mostly, its message.
async function enviarDruvo(cmd, extra = {}) {
  const pedido = PETICIONES_FOTO.has(cmd) ? iniciarPedidoFoto() : 0;
  try {
    const cuerpo = Object.assign({ cmd }, extra);
    const r = await fetch("/api", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(cuerpo),
    });
    const resp = JSON.parse(await r.text());
    if (resp === null || typeof resp !== "object") return;
    const turno = pedido ? asentarPedidoFoto(pedido, resp) : { foto: true, msg: true };
    for (const [clave, callback] of RUTAS_RESPUESTA) {
      if (!resp[clave] || typeof window[callback] !== "function") continue;
      if (clave === "foto") {
        if (turno.foto) window[callback](resp[clave], pedido || undefined);
      } else if (clave !== "msg" || turno.msg) {
        window[callback](resp[clave]);
      }
    }
  } catch (e) {
    toast("Error de comunicación local: " + (e && e.message ? e.message : String(e)));
  } finally {
    if (pedido && pedidosFotoFuera.has(pedido)) asentarPedidoFoto(pedido, null);
  }
}

// POSTs `body` as JSON to /api and resolves to the whole parsed reply whatever its ok; rejects
// on a connection failure or a body that is not JSON.
async function apiArchivista(body) {
  const r = await fetch("/api", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return JSON.parse(await r.text());
}

// The archive's way to open a photo by its path.
function archivistaAbrirRuta(ruta) {
  return enviarDruvo("cargar_ruta", { ruta });
}

const TOAST_MS = 2600;
let toastTimer = 0;

// One transient notification at a time; a new message replaces the text and restarts the timer.
function toast(msg) {
  const el = document.getElementById("toast");
  if (!el) return;
  el.textContent = String(msg);
  el.classList.add("show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.remove("show"), TOAST_MS);
}

// Replaces an element's content with a bold word, a separator and plain text.
function ponerNegritaYTexto(el, negrita, texto) {
  if (!el) return;
  const b = document.createElement("b");
  b.textContent = negrita;
  el.replaceChildren(b, document.createTextNode(" · " + texto));
}

window.__onHardware = function (hw) {
  hardwareInfo = hw;
  const pill = document.getElementById("hwPill");
  if (pill) ponerNegritaYTexto(pill, String(hw.gpu), String(hw.tier));
  const der = document.getElementById("statusRight");
  if (der) {
    const atp = document.createElement("b");
    atp.textContent = Number(hw.atp).toLocaleString();
    const red = document.createElement("b");
    red.textContent = String(hw.red);
    der.replaceChildren("ATP: ", atp, " · Red: ", red);
  }
  if (disciplinaActual === "telemetria") renderPanelDerecho();
};

window.__onEstilosActualizados = function (lista) {
  estilosGuardados = Array.isArray(lista) ? lista : [];
  if (disciplinaActual === "estilos") renderPanelDerecho();
};

window.__onCarpetaCargada = function (items) {
  carpetaFotos = Array.isArray(items) ? items : [];
  carpetaIdxActual = 0;
  const barra = document.getElementById("cullingBar");
  if (barra) barra.classList.toggle("visible", carpetaFotos.length > 0);
  renderFilmstrip();
  if (carpetaFotos.length > 0) {
    toast("Carpeta abierta: " + carpetaFotos.length + " fotografías");
    abrirPrimeraDeCarpeta();
  }
};

window.__onNotificacion = function (msg) {
  ponerNegritaYTexto(document.getElementById("statusLeft"), "DRUVO", String(msg));
  toast(msg);
};

window.onerror = function (msg, fuente, linea) {
  toast("Error JS (L" + linea + "): " + msg);
  const izq = document.getElementById("statusLeft");
  if (izq) izq.textContent = "ERROR JS L" + linea + ": " + msg;
};

// A rejected promise nobody handled is shown with its own text.
window.onunhandledrejection = function (ev) {
  const r = ev ? ev.reason : undefined;
  toast(r && r.message ? r.message : String(r));
};
