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
 *   Develop panels (develop settings): titulos, renderPanelDerecho, renderPanelIzquierdo,
 *                                 activarDisciplina, togglePanelDerecho, togglePanelIzquierdo,
 *                                 onSlider, aplicarRecetaDesdeDruvo, guardarSidecarActual,
 *                                 actualizarCalculoExport, ejecutarExportacion,
 *                                 aplicarAutoAdaptable, toggleQuillBN, aplicarPerfilAdaptable,
 *                                 toggleFoldScope, toggleFoldPerfil, toggleTodasSecciones,
 *                                 abrirFormObturador, capaAgregar, sliderHtml,
 *                                 estaPintandoMascara, sincronizarPointerOverlay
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
  renderGPU();
  renderPanelDerecho();
  reiniciarPilaHistorial("RAW Virgen");
  if (borrarDisco && fotoActual.ruta) {
    apiArchivista({ cmd: "historial_borrar", ruta: fotoActual.ruta, borrar_qmv: true }).catch(() => {});
  }
  toast(borrarDisco ? "Reset RAW completo: negativo virgen e historial limpio" : "Ajustes restablecidos");
});
provisional("resetearTodo", function () { resetearRawCompleto(false); });
provisional("resetearDisciplina", function () { resetearRawCompleto(false); });

// ---- develop panels
provisional("titulos", {
  quillmere: "Quillmere Atelier", exposicion: "Exposición y Luz", saturacion: "Color OKLCH y HSL",
  curvas: "Curvas de Tonos", nitidez: "Óptica, Nitidez y Ruido", aura: "Atmósfera, Neblina y Grano",
  encuadre: "Encuadre, Giro y Guías", mascara: "Pincel de Máscara Local", estilos: "Ajustes y Lotes",
  archivista: "Archivo", telemetria: "Telemetría y Hardware", accesos: "Accesos Rápidos",
});
provisional("renderPanelDerecho", function () {
  const t = document.getElementById("panelTitle");
  if (t) t.textContent = titulos[disciplinaActual] || disciplinaActual;
  const body = document.getElementById("panelBody");
  if (body) body.replaceChildren();
});
provisional("renderPanelIzquierdo", function () {});
provisional("activarDisciplina", function (disc) {
  disciplinaActual = disc;
  togglePanelDerecho(true);
  document.querySelectorAll("#rail .rail-btn[data-disc]").forEach((b) => b.classList.toggle("active", b.dataset.disc === disc));
  const sw = document.getElementById("modSwitchWrap");
  const conSwitch = ["exposicion", "saturacion", "curvas", "nitidez", "aura", "mascara"].includes(disc);
  if (sw) sw.style.display = conSwitch ? "" : "none";
  const chk = document.getElementById("modSwitchChk");
  if (chk && conSwitch) chk.checked = S.modActivos[disc] !== false;
  renderPanelDerecho();
  renderGPU();
});
provisional("togglePanelDerecho", function (forzarAbierto) {
  const root = document.getElementById("appRoot");
  if (forzarAbierto === true) root.classList.remove("right-collapsed");
  else root.classList.toggle("right-collapsed");
  const b = document.getElementById("btnTogglePanel");
  if (b) b.style.display = root.classList.contains("right-collapsed") ? "" : "none";
  setTimeout(() => sincronizarOverlay(), 40);
});
provisional("togglePanelIzquierdo", function (forzarAbierto) {
  const p = document.getElementById("leftPanel");
  if (forzarAbierto === true) p.classList.remove("collapsed");
  else p.classList.toggle("collapsed");
  const b = document.getElementById("btnToggleLeftPanel");
  if (b) b.classList.toggle("active", !p.classList.contains("collapsed"));
  setTimeout(() => sincronizarOverlay(), 40);
});
provisional("onSlider", function (id, val) {
  const v = Number(val);
  if (!Number.isFinite(v)) return;
  S[id] = v;
  renderGPU();
});
provisional("aplicarRecetaDesdeDruvo", function (r) {
  const num = (x, d) => (typeof x === "number" && Number.isFinite(x) ? x : d);
  S.processVersion = typeof r.process_version === "string" ? r.process_version : "2026.1";
  S.ev = num(r.exposicion_ev, S.ev);
  S.luces = num(r.recuperacion_luces, S.luces);
  S.sombras = num(r.sombras, S.sombras);
  S.temp = num(r.temperatura_norm, S.temp);
  S.matiz = num(r.matiz_norm, S.matiz);
  const sat = r.saturacion && typeof r.saturacion === "object" ? r.saturacion : {};
  S.satOklch = num(sat.saturacion_oklch, S.satOklch);
  S.vibrance = num(sat.vibrance, S.vibrance);
  S.pielLuma = num(sat.luminancia_piel, S.pielLuma);
  S.pielProt = num(sat.proteccion_piel, S.pielProt);
  if (Array.isArray(sat.bandas_hsl_sat)) sat.bandas_hsl_sat.slice(0, 8).forEach((v, i) => { S.hsl[i] = num(v, S.hsl[i]); });
  S.auraInt = num(r.aura_intensidad, S.auraInt);
  S.ruidoLuma = num(r.reduccion_ruido_luma, S.ruidoLuma);
  S.ruidoCroma = num(r.reduccion_ruido_croma, S.ruidoCroma);
  renderGPU();
  renderPanelDerecho();
});
provisional("guardarSidecarActual", function () {
  if (!fotoActual.ruta) { toast("Primero abrí una foto para guardar su receta .qmv"); return; }
});
provisional("actualizarCalculoExport", function () {
  const w = parseNumero(document.getElementById("expAncho").value, fotoActual.ancho);
  const h = parseNumero(document.getElementById("expAlto").value, fotoActual.alto);
  const pw = Math.max(1, Math.round(w)), ph = Math.max(1, Math.round(h));
  document.getElementById("expResumenPx").textContent = pw + " × " + ph + " px";
  return { pw, ph };
});
provisional("ejecutarExportacion", function () {});
provisional("aplicarAutoAdaptable", function () {});
provisional("toggleQuillBN", function () {});
provisional("aplicarPerfilAdaptable", function (id) { S.perfil = id; renderGPU(); registrarHistorial(); });
provisional("toggleFoldScope", function () {});
provisional("toggleFoldPerfil", function () {});
provisional("toggleTodasSecciones", function () {});
provisional("abrirFormObturador", function () { abrirModal("modalObturador"); });
provisional("capaAgregar", function () {});
provisional("sliderHtml", function (id, label, val, min, max, step, fmt) {
  const v = Number.isFinite(Number(val)) ? Number(val) : 0;
  const texto = typeof fmt === "function" ? fmt(v) : v.toFixed(2);
  return `<div class="slider"><div class="slider-head"><span>${escaparHtml(label)}</span><span id="val_${escaparHtml(id)}">${escaparHtml(texto)}</span></div>` +
    `<input type="range" id="sl_${escaparHtml(id)}" min="${Number(min)}" max="${Number(max)}" step="${Number(step)}" value="${v}"` +
    ` oninput="onSlider('${escaparHtml(id)}', this.value)" onchange="registrarHistorial()"></div>`;
});
provisional("estaPintandoMascara", function () { return !cropRect.activo && disciplinaActual === "mascara"; });
provisional("sincronizarPointerOverlay", function () {
  const ov = document.getElementById("overlayCanvas");
  if (ov) ov.style.pointerEvents = cropRect.activo || estaPintandoMascara() ? "auto" : "none";
});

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
