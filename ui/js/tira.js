/* The folder filmstrip with its culling bar (stars, favourite and rejected marks, the filter) and
 * the two-up compare pane. The marks live in this page only, keyed by path; they follow the
 * photo on screen, so a photo that came from elsewhere (Open, a drop, the archive) marks nothing. */

// Each compare load draws a number; only the latest one's reply counts.
let serieComparacion = 0;
// The folder item asked for and not answered yet: while it is out, photos that arrive (replies
// to earlier steps of a fast walk) do not move the index; its own reply settles it.
let seleccionCarpetaPendiente = null;

function marcasDe(ruta) {
  if (!Object.prototype.hasOwnProperty.call(cullingMeta, ruta)) cullingMeta[ruta] = marcasVacias();
  return cullingMeta[ruta];
}

// The folder item on screen, or null.
function itemEnPantalla() {
  return carpetaIdxActual >= 0 && carpetaIdxActual < carpetaFotos.length ? carpetaFotos[carpetaIdxActual] : null;
}

function filtroTira() {
  const sel = document.getElementById("cullFilter");
  return sel ? sel.value : "all";
}

function chipTira(it, i) {
  const m = marcasDe(it.ruta);
  const chip = document.createElement("div");
  chip.className = "film-item" + (i === carpetaIdxActual ? " active" : "") + (m.rej ? " rej" : "");
  chip.dataset.idx = String(i);
  const nombre = document.createElement("span");
  nombre.textContent = nombreChip(it);
  chip.appendChild(nombre);
  if (m.stars > 0) {
    const s = document.createElement("span");
    s.className = "film-stars";
    s.textContent = m.stars + "★";
    chip.appendChild(s);
  }
  if (it.tiene_qmv === true) {
    const b = document.createElement("span");
    b.className = "badge-qmv";
    b.textContent = ".qmv";
    chip.appendChild(b);
  }
  return chip;
}

function renderFilmstrip() {
  const fs = document.getElementById("filmstrip");
  if (fs) {
    const filtro = filtroTira();
    const frag = document.createDocumentFragment();
    carpetaFotos.forEach((it, i) => {
      if (it && pasaFiltroTira(filtro, marcasDe(it.ruta))) frag.appendChild(chipTira(it, i));
    });
    fs.replaceChildren(frag);
    fs.classList.toggle("visible", carpetaFotos.length > 0);
  }
  actualizarBarraCulling();
}

function actualizarBarraCulling() {
  const it = itemEnPantalla();
  const m = it ? marcasDe(it.ruta) : marcasVacias();
  const cont = document.getElementById("cullCounter");
  if (cont) cont.textContent = textoContadorTira(it ? carpetaIdxActual : -1, carpetaFotos.length);
  const estrellas = document.getElementById("cullStars");
  if (estrellas) {
    const botones = [];
    for (let k = 1; k <= 5; k++) {
      const b = document.createElement("button");
      b.className = "cull-star" + (m.stars >= k ? " on" : "");
      b.title = k + " estrellas";
      b.textContent = "★";
      b.dataset.estrellas = String(k);
      botones.push(b);
    }
    estrellas.replaceChildren(...botones);
  }
  const fav = document.getElementById("btnCullFav"), rej = document.getElementById("btnCullRej");
  if (fav) fav.classList.toggle("active", m.fav);
  if (rej) rej.classList.toggle("active", m.rej);
}

function fijarEstrellas(n) {
  const it = itemEnPantalla();
  if (!it) return;
  const m = marcasDe(it.ruta);
  m.stars = estrellasTras(m.stars, n);
  renderFilmstrip();
}

function toggleCullFlag(tipo) {
  const it = itemEnPantalla();
  if (!it) return;
  cullingMeta[it.ruta] = marcasTras(marcasDe(it.ruta), tipo);
  renderFilmstrip();
}

// The folder index follows the photo on screen (−1 when it is not one of the folder's).
function sincronizarIndiceCarpeta() {
  if (seleccionCarpetaPendiente) return;
  const idx = indiceDeRuta(carpetaFotos, fotoActual.ruta);
  if (idx === carpetaIdxActual) return;
  carpetaIdxActual = idx;
  renderFilmstrip();
}

function seleccionarDeCarpeta(idx) {
  const it = carpetaFotos[idx];
  if (!it) return;
  carpetaIdxActual = idx;
  renderFilmstrip();
  pedirDeCarpeta(idx, it);
}

// Asks for folder item idx (already the current one). A file that cannot be opened stays
// current, so the walk goes on past it.
function pedirDeCarpeta(idx, it) {
  const pedido = { ruta: it.ruta };
  seleccionCarpetaPendiente = pedido;
  enviarDruvo("cargar_ruta", { ruta: it.ruta }).then(() => {
    if (seleccionCarpetaPendiente === pedido) seleccionCarpetaPendiente = null;
  });
  if (comparar2Up) cargarFotoComparacion(idx + 1);
}

// Runs fn in a task after the next frame's callbacks: that frame is drawn without waiting for
// fn. A hidden window draws no frame, and fn then waits until it is shown again.
function trasPintar(fn) {
  requestAnimationFrame(() => setTimeout(fn, 0));
}

// The first photo of a folder just opened (the index already points at it). Its load ends in
// long work on this thread (decode, upload, first render) that would hold back the frame showing
// the new strip, so it is asked for once that frame has been painted. It counts as asked for
// from now on; a step or a click meanwhile, or a photo loaded from elsewhere, takes its place.
function abrirPrimeraDeCarpeta() {
  const it = carpetaFotos[0];
  if (!it) return;
  const pedido = { ruta: it.ruta };
  const cargas = cargasIniciadas;
  seleccionCarpetaPendiente = pedido;
  trasPintar(() => {
    if (seleccionCarpetaPendiente !== pedido) return;
    seleccionCarpetaPendiente = null;
    if (cargasIniciadas === cargas) pedirDeCarpeta(0, it);
  });
}

function navegarCarpeta(delta) {
  const idx = indiceNavegado(carpetaIdxActual, delta, carpetaFotos.length);
  if (idx !== null) seleccionarDeCarpeta(idx);
}

// ---- two-up compare

function vaciarComparacion() {
  const img = document.getElementById("compareImg"), tag = document.getElementById("compareTag");
  if (img) img.removeAttribute("src");
  if (tag) tag.textContent = "Comparación 2-up";
}

function toggleComparar2Fotos() {
  comparar2Up = !comparar2Up;
  serieComparacion++;
  const pane = document.getElementById("comparePane");
  if (pane) pane.classList.toggle("visible", comparar2Up);
  const b = document.getElementById("btnCompare2Up");
  if (b) b.classList.toggle("active", comparar2Up);
  if (comparar2Up) {
    vaciarComparacion();
    if (carpetaFotos.length > 1) cargarFotoComparacion(Math.max(0, carpetaIdxActual) + 1);
  }
  setTimeout(sincronizarOverlay, 30);
}

// Loads item idx (modulo the count) into the pane by a direct request: the photo on screen stays.
// A reply older than the latest load, or arriving after the pane went off, is dropped.
async function cargarFotoComparacion(idx) {
  const n = carpetaFotos.length;
  if (!n) return;
  const it = carpetaFotos[((idx % n) + n) % n];
  const serie = ++serieComparacion;
  let r = null;
  try { r = await apiArchivista({ cmd: "cargar_ruta", ruta: it.ruta }); } catch (e) { r = null; }
  if (serie !== serieComparacion || !comparar2Up) return;
  if (!r || !r.foto || typeof r.foto !== "object") {
    if (r && r.ok === false && r.msg) toast(String(r.msg));
    return;
  }
  const img = document.getElementById("compareImg"), tag = document.getElementById("compareTag");
  if (img) img.src = String(r.foto.data_url || "");
  if (tag) tag.textContent = "Comparando: " + String(r.foto.nombre || nombreChip(it));
}

(function () {
  if (typeof document === "undefined") return;
  const fs = document.getElementById("filmstrip");
  if (fs) {
    fs.addEventListener("click", (e) => {
      const chip = e.target.closest(".film-item");
      if (chip && fs.contains(chip)) seleccionarDeCarpeta(Number(chip.dataset.idx));
    });
  }
  const estrellas = document.getElementById("cullStars");
  if (estrellas) {
    estrellas.addEventListener("click", (e) => {
      const b = e.target.closest("[data-estrellas]");
      if (b) fijarEstrellas(Number(b.dataset.estrellas));
    });
  }
  actualizarBarraCulling();
})();
