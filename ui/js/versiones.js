/* Four small tools of the right panel and the status bar: the per-module switch, the named
 * versions of the photo on screen, the RGB probe under the pointer and the EXIF strip. */

const PROBE_MS = 45;
let ultimaMuestraProbe = -Infinity;

// ---- module switch

// Silences or wakes the open module; no undo step of its own (the next step carries it), but
// the state is stored with the next history save.
function toggleModuloActivo(activo) {
  if (!S.modActivos || typeof S.modActivos !== "object") S.modActivos = estadoDefecto().modActivos;
  if (!DISCIPLINAS_CON_INTERRUPTOR.includes(disciplinaActual)) return;
  S.modActivos[disciplinaActual] = !!activo;
  renderGPU();
  programarAutoGuardadoHistorial();
  toast(tituloDisciplina(disciplinaActual) + ": " + (activo ? "Activado" : "Desactivado temporalmente"));
}

// ---- versions

// Rebuilds the selector: "Actual", then one option per version; `sel` is the index to show
// (−1 leaves "Actual" shown).
function actualizarSelectorVersiones(sel = -1) {
  const el = document.getElementById("selVersion");
  if (!el) return;
  const lista = Array.isArray(versionesFoto) ? versionesFoto : [];
  const opciones = [new Option("Actual", "actual")];
  lista.forEach((v, i) => opciones.push(new Option(String(v && v.nombre), String(i))));
  el.replaceChildren(...opciones);
  el.value = sel >= 0 && sel < lista.length ? String(sel) : "actual";
}

function guardarNuevaVersion() {
  if (!Array.isArray(versionesFoto)) versionesFoto = [];
  const nombre = nombreVersion(versionesFoto.length, S.bnActivo);
  versionesFoto.push({ nombre, snap: JSON.stringify(S) });
  actualizarSelectorVersiones(versionesFoto.length - 1);
  // The version reaches the stored history even when it is the last thing done on this photo.
  programarAutoGuardadoHistorial();
  toast("Versión guardada: " + nombre);
}

// Loads version `val` (its index as text; "actual" does nothing) as one undo step. A snapshot
// that is not a JSON text leaves S as it is.
function cargarVersion(val) {
  if (val === "actual") return;
  const i = Number(val);
  const v = Number.isInteger(i) && Array.isArray(versionesFoto) ? versionesFoto[i] : undefined;
  if (!v || typeof v !== "object") return;
  const nombre = String(v.nombre);
  let crudo;
  try { crudo = typeof v.snap === "string" ? JSON.parse(v.snap) : undefined; } catch (e) { crudo = undefined; }
  if (!crudo || typeof crudo !== "object" || Array.isArray(crudo)) {
    toast("No se pudo cargar la versión " + nombre + ": sus datos están dañados");
    return;
  }
  S = fusionarEstadoGuardado(crudo);
  refrescarTrasReemplazoDeS();
  registrarHistorial();
  const el = document.getElementById("selVersion");
  if (el) el.value = String(i);
  toast("Versión cargada: " + nombre);
}

// A new photo on screen starts with no versions (its sidecar or stored history may bring some).
function vaciarVersionesFoto() {
  versionesFoto = [];
  actualizarSelectorVersiones();
}

// ---- RGB probe

// One sample of the rendered picture under the pointer, at most one per PROBE_MS.
function muestrearProbe(e) {
  const ahora = performance.now();
  if (ahora - ultimaMuestraProbe < PROBE_MS) return;
  const px = pixelRenderBajoCliente(e.clientX, e.clientY);
  if (!px) return;
  ultimaMuestraProbe = ahora;
  const el = document.getElementById("rgbCursor");
  if (el) el.textContent = "R: " + px[0] + " · G: " + px[1] + " · B: " + px[2];
  if (vectState.modo !== "vect") return;
  const [, a, b] = rgbLinToOklabJS(srgb8ToLin(px[0]), srgb8ToLin(px[1]), srgb8ToLin(px[2]));
  vectState.probe = { a, b, chroma: Math.hypot(a, b), hue: Math.atan2(b, a) };
  dibujarProbeVectorscopio();
}

// ---- EXIF strip

function actualizarExifStrip(ex) {
  const el = document.getElementById("exifStrip");
  if (!el) return;
  el.replaceChildren(...celdasExif(ex).map((t) => {
    const c = document.createElement("span");
    c.className = "exif-celda";
    c.textContent = t;
    return c;
  }));
}

(function () {
  if (typeof document === "undefined") return;
  actualizarExifStrip(null);
  // The artboard holds the picture and the layers above it (crop frame, brush): the probe reads
  // under all of them.
  const box = document.getElementById("artboardBox");
  if (box) box.addEventListener("pointermove", muestrearProbe);
})();
