/* The presets panel (discipline "estilos"): built-in presets and the user's styles with a hover
 * preview, the amount slider, the name filter, collapsible groups, copy and paste of a whole
 * develop, the new-style form and the folder batches. Style names reach the markup escaped and
 * the handlers by their index into estilosGuardados. */

const presetState = {
  filtro: "", cantidad: 1.0, activoNombre: "Ninguno", baseSnap: null, targetSnap: null, hoverSnap: null,
  mostrarGuardar: false, portapapeles: null, gruposAbiertos: { mis: true, bn: true, mono: true, color: false },
  // The photo the two amount snapshots belong to; the preview object in S and its photo.
  rutaSnaps: null, hoverEstado: null, hoverRuta: null,
};

const GRUPOS_PRESETS = [
  ["bn", "Quillmere: Blanco y Negro"], ["mono", "Monocromía en Color (Espectral)"], ["color", "Retrato, Paisaje & Cine"],
];

// The amount snapshots of another photo are dropped: they would blend that photo's values in.
function snapsCantidadVigentes() {
  if (presetState.targetSnap && presetState.rutaSnaps !== fotoActual.ruta) {
    presetState.baseSnap = null;
    presetState.targetSnap = null;
  }
  return !!(presetState.baseSnap && presetState.targetSnap);
}

// Puts S back as it was before a hover preview (nothing when none is showing). A preview that
// S no longer is (undone, replaced, another photo opened) is only forgotten.
function deshacerVistaPreviaPreset() {
  if (!presetState.hoverSnap) return false;
  const vigente = S === presetState.hoverEstado && presetState.hoverRuta === fotoActual.ruta;
  if (vigente) S = presetState.hoverSnap;
  presetState.hoverSnap = null;
  presetState.hoverEstado = null;
  return vigente;
}

function recordarAntesDeHover() {
  if (presetState.hoverSnap && (S !== presetState.hoverEstado || presetState.hoverRuta !== fotoActual.ruta)) {
    presetState.hoverSnap = null;
  }
  if (!presetState.hoverSnap) {
    presetState.hoverSnap = clonar(S);
    presetState.hoverRuta = fotoActual.ruta;
  }
}

// The preview state now in S.
function mostrarVistaPrevia(s) {
  S = s;
  presetState.hoverEstado = s;
  renderGPU();
}

function presetHoverBuiltin(id) {
  const p = presetPorId(id);
  if (!p) return;
  recordarAntesDeHover();
  mostrarVistaPrevia(Object.assign(clonar(presetState.hoverSnap), clonar(p.patch)));
}

function presetHoverUsuario(idx) {
  const e = estilosGuardados[idx];
  if (!e || !e.receta) return;
  recordarAntesDeHover();
  mostrarVistaPrevia(aplicarRecetaAEstado(clonar(presetState.hoverSnap), e.receta));
}

function presetHoverSalir() {
  if (deshacerVistaPreviaPreset()) renderGPU();
}

// The state a click applies over: the one from before the hover, else the current one.
function baseDeAplicacion() {
  deshacerVistaPreviaPreset();
  return clonar(S);
}

function fijarObjetivoPreset(base, nombre) {
  presetState.baseSnap = base;
  presetState.targetSnap = clonar(S);
  presetState.rutaSnaps = fotoActual.ruta;
  presetState.cantidad = 1.0;
  presetState.activoNombre = nombre;
}

function presetAplicarBuiltin(id) {
  const p = presetPorId(id);
  if (!p) return;
  const base = baseDeAplicacion();
  S = Object.assign(clonar(base), clonar(p.patch));
  fijarObjetivoPreset(base, p.nombre);
  refrescarTrasReemplazoDeS();
  registrarHistorial("Preset: " + p.nombre);
}

function presetAplicarUsuario(idx) {
  const e = estilosGuardados[idx];
  if (!e || !e.receta) return;
  const base = baseDeAplicacion();
  S = clonar(base);
  aplicarRecetaAEstado(S, e.receta);
  const nombre = String(e.nombre);
  fijarObjetivoPreset(base, nombre);
  refrescarTrasReemplazoDeS();
  registrarHistorial("Estilo: " + nombre);
}

function textoCantidad(k) { return Math.round(k * 100) + "%"; }

function presetCambiarCantidad(k) {
  if (!snapsCantidadVigentes() || !esFinito(k)) return;
  presetState.cantidad = k;
  mezclarCantidadPreset(S, presetState.baseSnap, presetState.targetSnap, k);
  const v = document.getElementById("presetCantidadValor");
  if (v) v.textContent = textoCantidad(k);
  renderGPU();
}

function presetCopiarAjustes() {
  presetState.portapapeles = clonar(S);
  renderPanelDerecho();
  toast("Ajustes copiados al portapapeles");
}

function presetPegarAjustes() {
  if (!presetState.portapapeles) return;
  S = estadoPegado(presetState.portapapeles, S);
  refrescarTrasReemplazoDeS();
  registrarHistorial("Pegar Ajustes");
  toast("Ajustes pegados en la foto actual");
}

function presetFiltrar(texto) {
  presetState.filtro = String(texto);
  renderPanelDerecho();
}

function presetToggleGuardar() {
  presetState.mostrarGuardar = !presetState.mostrarGuardar;
  renderPanelDerecho();
}

function presetToggleGrupo(g) {
  presetState.gruposAbiertos[g] = presetState.gruposAbiertos[g] === false;
  renderPanelDerecho();
}

// ---- markup

function cabeceraGrupoPreset(g, titulo) {
  const abierto = presetState.gruposAbiertos[g] !== false;
  return [abierto, `<div class="preset-grupo" data-grupo="${g}" onclick="presetToggleGrupo('${g}')">${abierto ? "▾" : "▸"} ${titulo}</div>`];
}

function tarjetaEstiloUsuario(e, i) {
  return `<div class="preset-item preset-usuario" onmouseenter="presetHoverUsuario(${i})" onmouseleave="presetHoverSalir()"` +
    ` onclick="presetAplicarUsuario(${i})"><span class="preset-nombre">${escaparHtml(e.nombre)}</span>` +
    `<button class="btn small" title="Aplicar este estilo a una carpeta" onclick="event.stopPropagation(); aplicarEstiloGuardadoACarpeta(${i})">Lote</button></div>`;
}

function grupoMisEstilos() {
  const [abierto, cab] = cabeceraGrupoPreset("mis", `Mis Estilos (${estilosGuardados.length})`);
  if (!abierto) return cab;
  const items = estilosGuardados.map((e, i) => [e, i]).filter(([e]) => e && pasaFiltroPreset(e.nombre, presetState.filtro));
  const cuerpo = items.length ? items.map(([e, i]) => tarjetaEstiloUsuario(e, i)).join("")
    : `<div class="nota">Sin estilos propios guardados.</div>`;
  return cab + cuerpo;
}

function grupoIncorporado(g, titulo) {
  const [abierto, cab] = cabeceraGrupoPreset(g, titulo);
  if (!abierto) return cab;
  return cab + PRESETS_CATALOGO.filter((p) => p.cat === g && pasaFiltroPreset(p.nombre, presetState.filtro)).map((p) =>
    `<div class="preset-item${p.nombre === presetState.activoNombre ? " active" : ""}" onmouseenter="presetHoverBuiltin('${p.id}')"` +
    ` onmouseleave="presetHoverSalir()" onclick="presetAplicarBuiltin('${p.id}')">${escaparHtml(p.nombre)}</div>`).join("");
}

function formularioNuevoEstilo() {
  if (!presetState.mostrarGuardar) return "";
  return `<div class="preset-form"><input type="text" id="presetNombreEstilo" placeholder="Nombre del estilo (ej. Quill Editorial)">` +
    `<label class="chk"><input type="checkbox" id="presetChkRelativo" checked> Exposición Relativa</label>` +
    `<label class="chk"><input type="checkbox" id="presetChkIso" checked> Adaptación por ISO</label>` +
    botonHtml("Guardar Estilo (.qmvstyle)", "guardarNuevoEstilo()", { primario: true }) + `</div>`;
}

function htmlPanelEstilos() {
  const conSnaps = snapsCantidadVigentes();
  const k = presetState.cantidad;
  const cabecera = `<div class="preset-cabecera"><div>Ajuste: <b id="presetActivoNombre">${escaparHtml(presetState.activoNombre)}</b>` +
    ` <span id="presetCantidadValor">${textoCantidad(k)}</span></div>` +
    `<input type="range" id="presetCantidad" min="0" max="2" step="0.02" value="${k}"${conSnaps ? "" : " disabled"}` +
    ` oninput="presetCambiarCantidad(Number(this.value))" onchange="registrarHistorial('Cantidad Preset')"></div>`;
  const filtro = `<div class="btn-row"><input type="text" id="presetFiltro" placeholder="Filtrar ajustes preestablecidos..."` +
    ` value="${escaparHtml(presetState.filtro)}" oninput="presetFiltrar(this.value)">` +
    botonHtml("+", "presetToggleGuardar()", { titulo: "Crear nuevo ajuste preestablecido (.qmvstyle)", activo: presetState.mostrarGuardar }) + `</div>`;
  const grupos = grupoMisEstilos() + GRUPOS_PRESETS.map(([g, t]) => grupoIncorporado(g, t)).join("");
  const acciones = seccionHtml("Copiar, Pegar y Lotes") + filaHtml(
    botonHtml("Copiar", "presetCopiarAjustes()"),
    `<button class="btn" id="presetPegar" onclick="presetPegarAjustes()"${presetState.portapapeles ? "" : " disabled"}>Pegar</button>`,
    botonHtml("Aplicar a Carpeta...", "aplicarEstiloACarpetaActual()"),
    botonHtml("↺ Deshacer Lote", "deshacerUltimoLote()"));
  return cabecera + filtro + formularioNuevoEstilo() + grupos + acciones;
}

// The body of the "estilos" discipline. A rebuild during a hover preview first puts S back, so
// nothing recorded or drawn afterwards carries the preview.
function construirPanelEstilos(body) {
  if (deshacerVistaPreviaPreset()) renderGPU();
  body.innerHTML = htmlPanelEstilos();
}
