/* The develop state to and from the native side: the photo's recipe sidecar, new styles and the
 * folder batches with their undo. Every outcome reaches the user through the reply's `msg`. */

// The recipe object of the current S.
function empaquetarRecetaDruvo() { return empaquetarReceta(S); }

// Writes a recipe into S and redraws; records no undo step (the callers do).
function aplicarRecetaDesdeDruvo(r) {
  if (!r || typeof r !== "object") return;
  aplicarRecetaAEstado(S, r);
  renderGPU();
  renderPanelDerecho();
}

function guardarSidecarActual() {
  if (!fotoActual.ruta) { toast("Primero abrí una foto para guardar su receta .qmv"); return; }
  enviarDruvo("guardar_sidecar", { ruta: fotoActual.ruta, receta: empaquetarRecetaDruvo() });
}

// The trimmed text of the field `id`, or "Estilo_" and the next count when it is empty.
function nombreEstiloDeCampo(id) {
  const el = document.getElementById(id);
  const t = el ? String(el.value).trim() : "";
  return t || "Estilo_" + (estilosGuardados.length + 1);
}

// A box's state, true when the box is not in the page.
function casillaOVerdadero(id) {
  const el = document.getElementById(id);
  return el ? !!el.checked : true;
}

function vaciarCampo(id) {
  const el = document.getElementById(id);
  if (el) el.value = "";
}

function enviarNuevoEstilo(nombre, relativo, isoParam) {
  return enviarDruvo("guardar_estilo", { nombre, relativo, iso_param: isoParam, receta: empaquetarRecetaDruvo() });
}

// "Guardar Estilo (.qmvstyle)" of the presets panel.
function guardarNuevoEstilo() {
  const nombre = nombreEstiloDeCampo("presetNombreEstilo");
  const envio = enviarNuevoEstilo(nombre, casillaOVerdadero("presetChkRelativo"), casillaOVerdadero("presetChkIso"));
  vaciarCampo("presetNombreEstilo");
  presetState.mostrarGuardar = false;
  if (disciplinaActual === "estilos") renderPanelDerecho();
  return envio;
}

// The archive panel's "Guardar estilo": the reply's own text says whether it was saved.
function guardarSoloEstiloDesdeArchivo() {
  const nombre = nombreEstiloDeCampo("archSoloEstiloNombre");
  vaciarCampo("archSoloEstiloNombre");
  return enviarNuevoEstilo(nombre, true, true);
}

// A user style's "Lote": the style by its name, taken from the list by index.
function aplicarEstiloGuardadoACarpeta(idx) {
  const e = estilosGuardados[idx];
  if (!e || typeof e.nombre !== "string") return;
  return enviarDruvo("aplicar_estilo_carpeta", { estilo: e.nombre });
}

function aplicarEstiloACarpetaActual() {
  return enviarDruvo("aplicar_receta_carpeta", { receta: empaquetarRecetaDruvo() });
}

function deshacerUltimoLote() { return enviarDruvo("deshacer_lote"); }
