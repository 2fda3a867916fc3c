/* Stand-ins for page functions whose real pieces are not in the document yet. Each one is
 * installed only when no page-level function of that name exists (declarations of the whole
 * script are hoisted, so a real piece anywhere in the bundle wins), and each one is removable:
 * delete its entry once its owner's piece lands.
 *
 *   EXIF strip, versions, module switch: actualizarExifStrip, actualizarSelectorVersiones,
 *                                 cargarVersion, guardarNuevaVersion, toggleModuloActivo
 *   Filmstrip and culling:        renderFilmstrip, seleccionarDeCarpeta, navegarCarpeta,
 *                                 toggleCullFlag, toggleComparar2Fotos
 *   Resets:                       resetearRawCompleto, resetearTodo, resetearDisciplina
 *   Archive view:                 construirPanelArchivista
 *   Command bar (assistant):      abrirBarraUniversal
 */

function provisional(nombre, f) {
  if (typeof window[nombre] === "undefined") window[nombre] = f;
}


// ---- EXIF strip, versions, module switch
provisional("actualizarExifStrip", function (ex) {
  const el = document.getElementById("exifStrip");
  if (!el) return;
  el.textContent = ex ? [ex.camara, ex.lente, ex.iso ? "ISO " + ex.iso : "", ex.velocidad_texto]
    .filter((t) => t).join(" · ") : "";
});
provisional("actualizarSelectorVersiones", function () {});
provisional("cargarVersion", function () {});
provisional("guardarNuevaVersion", function () {});
provisional("toggleModuloActivo", function (activo) {
  S.modActivos[disciplinaActual] = !!activo;
  renderGPU();
  registrarHistorial();
});

// ---- filmstrip and culling
provisional("renderFilmstrip", function () {
  const fs = document.getElementById("filmstrip");
  if (fs) fs.classList.toggle("visible", carpetaFotos.length > 0);
});
provisional("seleccionarDeCarpeta", function (idx) {
  const it = carpetaFotos[idx];
  if (!it) return;
  carpetaIdxActual = idx;
  enviarDruvo("cargar_ruta", { ruta: it.ruta });
});
provisional("navegarCarpeta", function (delta) {
  if (carpetaFotos.length) seleccionarDeCarpeta((carpetaIdxActual + delta + carpetaFotos.length) % carpetaFotos.length);
});
provisional("toggleCullFlag", function () {});
provisional("toggleComparar2Fotos", function () {});

// ---- resets
provisional("resetearRawCompleto", function (borrarDisco = true) {
  const ex = fotoActual.exif;
  const ori = orientacionDesdeExif(ex ? Number(ex.orientacion) || 1 : 1);
  S = estadoDefecto();
  S.rot90 = ori.rot90;
  S.flipH = ori.flipH;
  refrescarTrasReemplazoDeS();
  reiniciarPilaHistorial("RAW Virgen");
  if (borrarDisco && fotoActual.ruta) {
    apiArchivista({ cmd: "historial_borrar", ruta: fotoActual.ruta, borrar_qmv: true }).catch(() => {});
  }
  toast(borrarDisco ? "Reset RAW completo: negativo virgen e historial limpio" : "Ajustes restablecidos");
});
provisional("resetearTodo", function () { resetearRawCompleto(false); });
provisional("resetearDisciplina", function () { resetearRawCompleto(false); });

// ---- archive view
provisional("construirPanelArchivista", function () {});

// ---- command bar
provisional("abrirBarraUniversal", function () {});

// ---- rail clicks (one listener on the rail element)
(function () {
  const rail = document.getElementById("rail");
  if (!rail || rail.dataset.escucha) return;
  rail.dataset.escucha = "1";
  rail.addEventListener("click", (e) => {
    const b = e.target.closest(".rail-btn");
    if (!b) return;
    if (b.id === "railBtnLupa") toggleModoLupa();
    else if (b.dataset.disc) activarDisciplina(b.dataset.disc);
  });
})();
