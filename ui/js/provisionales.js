/* Stand-ins for page functions whose real pieces are not in the document yet. Each one is
 * installed only when no page-level function of that name exists (declarations of the whole
 * script are hoisted, so a real piece anywhere in the bundle wins), and each one is removable:
 * delete its entry once its owner's piece lands.
 *
 *   Recipes, looks, export, reports: aplicarRecetaDesdeDruvo, guardarSidecarActual,
 *                                 actualizarCalculoExport, ejecutarExportacion,
 *                                 aplicarAutoAdaptable, toggleQuillBN, aplicarPerfilAdaptable,
 *                                 abrirFormObturador, aplicarCuraduriaQuillmere, presetFiltroBN,
 *                                 redimensionarFotoTrabajo, aplicarTamanoMesa,
 *                                 agregarMargenFineArt, ejecutarAuditoriaVeedor,
 *                                 capaAnadirMascaraSvg, construirPanelEstilos
 */

function provisional(nombre, f) {
  if (typeof window[nombre] === "undefined") window[nombre] = f;
}


// ---- develop panels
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
provisional("abrirFormObturador", function () { abrirModal("modalObturador"); });

provisional("aplicarCuraduriaQuillmere", function () {});
provisional("presetFiltroBN", function () { renderGPU(); renderPanelDerecho(); registrarHistorial(); });
provisional("redimensionarFotoTrabajo", function () {});
provisional("aplicarTamanoMesa", function () {});
provisional("agregarMargenFineArt", function () {});
provisional("ejecutarAuditoriaVeedor", function () {});
provisional("capaAnadirMascaraSvg", function () {});
provisional("construirPanelEstilos", function () {});

