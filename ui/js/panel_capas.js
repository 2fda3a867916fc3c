/* The layers and masks panel beside the develop panel: stack operations with their undo
 * steps, the layer cards and the selected layer's editor, and the on-photo handles of the
 * radial and linear sub-masks. Markup handlers take a stack index, never a text of S. */

const TIPOS_CAPA = [["color", "Color / Tinte"], ["exposicion", "Luz / Contraste"], ["monocromo", "Monocromo Sombra→Luz"],
  ["invertir", "Negativo / Invertir"]];
const MODOS_FUSION = ["Normal", "Multiplicar", "Trama", "Luz Suave", "Superponer", "Color", "Texturizar (Luz Lin.)",
  "Luminosidad", "Luz Fuerte"];
const NOMBRES_MASCARA = { global: "Toda la foto", radial: "Circular", gradiente: "Degradado", luces: "Luces", sombras: "Sombras", pincel: "Pincel" };
const OPERACIONES_MASCARA = [[0, "+ Sumar"], [1, "− Restar"], [2, "∩ Intersec."]];
const BOTONES_MASCARA = [
  ["◎ Circular", "radial", 0, "Añadir Máscara Circular (Elipse rotable)"],
  ["▤ Degradado", "gradiente", 0, "Añadir Máscara Degradado Lineal"],
  ["✎ + Pincel", "pincel", 0, "Añadir con Pincel (+ Sumar trazos sobre la foto)"],
  ["⌫ − Pincel", "pincel", 1, "Borrar parte de esta máscara pintando con Pincel (− Restar)"],
  ["☀ Luces", "luces", 0, "Añadir Máscara de Luces"],
  ["☾ Sombras", "sombras", 0, "Añadir Máscara de Sombras"],
];
const LADO_TIRADOR_MIN_PX = 20;

// The layer id being dragged between cards, or null.
let capaArrastradaId = null;

function panelIzquierdoAbierto() {
  const p = document.getElementById("leftPanel");
  return !!p && !p.classList.contains("collapsed");
}

function nombreMascara(tipo) { return propia(NOMBRES_MASCARA, tipo) || "Máscara"; }

// The layer at a stack index, or null (markup handlers pass indices).
function capaEn(i) {
  const capas = capasDe(S);
  return Number.isInteger(i) && i >= 0 && i < capas.length ? capas[i] : null;
}

function trasCambioCapas(etiqueta) {
  renderGPU();
  renderPanelIzquierdo();
  if (etiqueta !== null) registrarHistorial(etiqueta);
}

// ---- stack operations

function capaAgregar(tipo) {
  const capa = agregarCapa(S, tipo);
  if (!capa) { toast("Máximo 8 capas simultáneas en tiempo real"); return null; }
  trasCambioCapas("Añadir " + capa.nombre);
  return capa;
}

function capaEliminar(id) {
  if (!Array.isArray(S.capas)) return;
  eliminarCapa(S, id);
  trasCambioCapas("Eliminar Capa");
}

function capaReordenarDrag(idArrastrada, idDestino) {
  if (!reordenarCapas(S, idArrastrada, idDestino)) return;
  trasCambioCapas("Reordenar Capas");
}

function capaAnadirSubMascara(idCapa, tipo, op = 0) {
  const r = anadirSubmascara(S, idCapa, tipo, op);
  if (!r.sub) {
    if (r.motivo === "limite") toast("Máximo 16 máscaras combinadas en total");
    return null;
  }
  if (tipo === "pincel") {
    S.maskModo = "pintar";
    S.maskMostrar = true;
    const capa = capasDe(S).find((c) => c.id === idCapa);
    toast(`${r.sub.op === 1 ? "Borrador (−)" : "Pincel (+)"} activo sobre ${String(capa.nombre)} · Pintá directo en la foto`);
  }
  renderGPU();
  renderPanelIzquierdo();
  sincronizarPointerOverlay();
  registrarHistorial("Añadir Máscara " + tipo);
  return r.sub;
}

function capaEliminarSubMascara(idCapa, idx) {
  const capa = capasDe(S).find((c) => c.id === idCapa);
  if (!capa || !eliminarSubmascara(capa, idx)) return;
  trasCambioCapas("Quitar Máscara");
}

function invertirMascaraActiva() {
  const capas = capasDe(S);
  if (panelIzquierdoAbierto() && capas.length) {
    const capa = capaSeleccionada(S);
    const sm = submascaraSeleccionada(capa);
    if (sm) sm.invert = sm.invert !== true;
    else capa.maskInvert = capa.maskInvert !== true;
    renderGPU();
    renderPanelIzquierdo();
  } else {
    S.maskInvertir = S.maskInvertir !== true;
    renderGPU();
    if (disciplinaActual === "mascara") renderPanelDerecho();
  }
  registrarHistorial("Invertir Máscara (Ctrl+I)");
  toast("Máscara invertida (Ctrl+I)");
}

// ---- handlers of the panel's markup (by stack index)

function capaSeleccionarEn(i) {
  const capa = capaEn(i);
  if (!capa) return;
  S.capaSelId = capa.id;
  renderPanelIzquierdo();
}

function capaAlternarVisibleEn(i, ev) {
  if (ev) ev.stopPropagation();
  const capa = capaEn(i);
  if (!capa) return;
  capa.visible = capa.visible === false;
  trasCambioCapas(null);
}

function capaEliminarEn(i, ev) {
  if (ev) ev.stopPropagation();
  const capa = capaEn(i);
  if (capa) capaEliminar(capa.id);
}

function capaFijarCampoEn(i, campo, valor) {
  const capa = capaEn(i);
  if (!capa) return;
  if (campo === "tipo" && TIPOS_CAPA.some(([t]) => t === valor)) capa.tipo = valor;
  else if (campo === "blend" && Number.isInteger(valor) && valor >= 0 && valor < MODOS_FUSION.length) capa.blend = valor;
  else return;
  trasCambioCapas(campo === "tipo" ? "Tipo Capa" : "Fusión Capa");
}

function capaDeslizarEn(i, campo, valor) {
  const capa = capaEn(i);
  if (!capa || !esFinito(valor)) return;
  capa[campo] = valor;
  const texto = document.getElementById(`val_capa_${campo}`);
  if (texto) texto.textContent = textoCampoCapa(campo, valor);
  if (campo === "opacidad") {
    const fila = document.getElementById("capaOpLbl_" + i);
    if (fila) fila.textContent = lineaOpacidad(capa);
  }
  renderGPU();
}

function capaColorEn(i, valor, final) {
  const capa = capaEn(i);
  if (!capa || !esColorHex(valor)) return;
  capa.color = valor;
  if (final) trasCambioCapas("Color Capa");
  else renderGPU();
}

function capaInvertirTodoEn(i) {
  const capa = capaEn(i);
  if (!capa) return;
  capa.maskInvert = capa.maskInvert !== true;
  trasCambioCapas("Invertir Capa");
}

function capaLimpiarMascarasEn(i) {
  const capa = capaEn(i);
  if (!capa) return;
  capa.mascaras = [];
  capa.subMaskSel = 0;
  capa.maskInvert = false;
  trasCambioCapas(null);
}

function capaAnadirSubMascaraEn(i, tipo, op) {
  const capa = capaEn(i);
  if (capa) capaAnadirSubMascara(capa.id, tipo, op);
}

function capaAnadirSvgEn(i) {
  const capa = capaEn(i);
  if (capa) capaAnadirMascaraSvg(capa.id);
}

function subSeleccionarEn(i, k) {
  const capa = capaEn(i);
  if (!capa || k < 0 || k >= normalizarSubMasks(capa).length) return;
  capa.subMaskSel = k;
  renderPanelIzquierdo();
}

function subOperacionEn(i, k, op) {
  const capa = capaEn(i);
  const sm = capa ? normalizarSubMasks(capa)[k] : null;
  if (!sm || !OPERACIONES_MASCARA.some(([o]) => o === op)) return;
  sm.op = op;
  renderGPU();
  registrarHistorial("Operación Máscara");
}

function subInvertirEn(i, k, ev) {
  if (ev) ev.stopPropagation();
  const capa = capaEn(i);
  const sm = capa ? normalizarSubMasks(capa)[k] : null;
  if (!sm) return;
  sm.invert = sm.invert !== true;
  trasCambioCapas(null);
}

function subEliminarEn(i, k, ev) {
  if (ev) ev.stopPropagation();
  const capa = capaEn(i);
  if (capa) capaEliminarSubMascara(capa.id, k);
}

function subDeslizarEn(i, campo, valor) {
  const capa = capaEn(i);
  const sm = capa ? submascaraSeleccionada(capa) : null;
  if (!sm || !esFinito(valor)) return;
  sm[campo] = valor;
  const texto = document.getElementById(campo === "rot" ? "val_subMaskRot" : "val_subMaskFeather");
  if (texto) texto.textContent = campo === "rot" ? Math.round(valor) + "°" : Math.round(valor * 100) + "%";
  renderGPU();
  if (campo === "rot") renderTiradoresMascara();
}

function pincelCapaModo(modo) {
  S.maskModo = modo === "borrar" ? "borrar" : "pintar";
  S.maskMostrar = true;
  sincronizarPointerOverlay();
  renderPanelIzquierdo();
}

function pincelCapaDeslizar(clave, valor) {
  if (!esFinito(valor)) return;
  S[clave] = valor;
  const texto = document.getElementById("val_capa_" + clave);
  if (texto) texto.textContent = clave === "maskTam" ? FORMATOS.pixeles(valor) : FORMATOS.porcentaje(valor);
  if (clave === "maskTam") dibujarOverlayGuias();
}

// ---- drag and drop between cards

function capaDragInicio(ev, i) {
  const capa = capaEn(i);
  if (!capa) return;
  capaArrastradaId = capa.id;
  ev.currentTarget.classList.add("arrastrando");
  if (ev.dataTransfer) { ev.dataTransfer.effectAllowed = "move"; ev.dataTransfer.setData("text/plain", String(i)); }
}

function capaDragSobre(ev) {
  if (capaArrastradaId === null) return;
  ev.preventDefault();
  ev.currentTarget.classList.add("destino");
}

function capaDragFuera(ev) { ev.currentTarget.classList.remove("destino"); }

function capaDragFin() {
  capaArrastradaId = null;
  document.querySelectorAll("#leftPanelBody .capa-card").forEach((c) => c.classList.remove("arrastrando", "destino"));
}

function capaSoltarEn(ev, i) {
  ev.preventDefault();
  const destino = capaEn(i);
  const id = capaArrastradaId;
  capaDragFin();
  if (destino && id !== null) capaReordenarDrag(id, destino.id);
}

// ---- panel

function togglePanelIzquierdo(forzarAbierto) {
  const p = document.getElementById("leftPanel");
  if (!p) return;
  const plegar = !p.classList.contains("collapsed") && forzarAbierto !== true;
  p.classList.toggle("collapsed", plegar);
  const b = document.getElementById("btnToggleLeftPanel");
  if (b) b.classList.toggle("active", !plegar);
  if (plegar) renderTiradoresMascara();
  else renderPanelIzquierdo();
  sincronizarPointerOverlay();
  setTimeout(() => { sincronizarOverlay(); renderTiradoresMascara(); }, 40);
}

function lineaOpacidad(capa) {
  return `${MODOS_FUSION[numFinito(capa.blend, 0)] || MODOS_FUSION[0]} · ${Math.round(numFinito(capa.opacidad, 0.7) * 100)}%`;
}

function insigniaMascara(capa) {
  const lista = normalizarSubMasks(capa);
  if (!lista.length) return "Toda la foto";
  return lista.length === 1 ? nombreMascara(lista[0].tipo) : lista.length + " máscaras";
}

function textoCampoCapa(campo, v) {
  if (campo === "ev") return (v >= 0 ? "+" : "") + v.toFixed(2);
  if (campo === "contraste") return String(Math.round(v * 100));
  return Math.round(v * 100) + "%";
}

// 26 × 20 thumbnails: the layer's effect and its first sub-mask's shape.
function miniaturaCapaHtml(capa) {
  const color = colorSeguro(capa.color, "#1a4fd6");
  let d;
  if (capa.tipo === "invertir") d = `<rect width="13" height="20" fill="#18181c"/><rect x="13" width="13" height="20" fill="#e6e6ea"/>`;
  else if (capa.tipo === "exposicion") d = `<rect width="26" height="20" fill="#3a3a40"/><circle cx="13" cy="10" r="4" fill="#f5d08a"/>` +
    `<path d="M13 2v2M13 16v2M5 10h2M19 10h2" stroke="#f5d08a" stroke-width="1.2"/>`;
  else d = `<rect width="26" height="20" fill="${color}"/><circle cx="13" cy="10" r="2" fill="rgba(255,255,255,0.35)"/>`;
  return `<svg class="mini" width="26" height="20" viewBox="0 0 26 20">${d}</svg>`;
}

function miniaturaMascaraHtml(capa, i) {
  const lista = normalizarSubMasks(capa);
  const primera = lista[0];
  const invertida = primera ? (primera.invert === true) !== (capa.maskInvert === true) : capa.maskInvert === true;
  const claro = invertida ? "#141418" : "#f0f0f4", oscuro = invertida ? "#f0f0f4" : "#141418";
  const tipo = primera ? primera.tipo : "global";
  let d;
  if (tipo === "radial") d = `<circle cx="13" cy="10" r="7" fill="${claro}"/>`;
  else if (tipo === "gradiente") d = `<defs><linearGradient id="gm_${i}" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${claro}"/>` +
    `<stop offset="1" stop-color="${oscuro}"/></linearGradient></defs><rect width="26" height="20" fill="url(#gm_${i})"/>`;
  else if (tipo === "luces") d = `<path d="M0 0H26L0 20z" fill="${claro}"/>`;
  else if (tipo === "sombras") d = `<path d="M26 0V20H0z" fill="${claro}"/>`;
  else if (tipo === "pincel") d = `<path d="M4 15C9 4 15 16 22 5" stroke="${claro}" stroke-width="3.5" fill="none" stroke-linecap="round"/>`;
  else d = `<rect width="26" height="20" fill="${claro}"/>`;
  return `<svg class="mini" width="26" height="20" viewBox="0 0 26 20"><rect width="26" height="20" fill="${oscuro}"/>${d}</svg>`;
}

function tarjetaCapaHtml(capa, i, seleccionada) {
  const oculta = capa.visible === false;
  const badge = insigniaMascara(capa);
  return `<div class="capa-card${seleccionada ? " sel" : ""}${oculta ? " oculta" : ""}" draggable="true"` +
    ` title="Arrastrá con el mouse para reordenar esta capa" onclick="capaSeleccionarEn(${i})"` +
    ` ondragstart="capaDragInicio(event, ${i})" ondragover="capaDragSobre(event)" ondragleave="capaDragFuera(event)"` +
    ` ondrop="capaSoltarEn(event, ${i})" ondragend="capaDragFin()">` +
    `<div class="capa-fila"><button class="btn icon small" title="Mostrar / Ocultar capa" onclick="capaAlternarVisibleEn(${i}, event)">${oculta ? "◌" : "👁"}</button>` +
    miniaturaCapaHtml(capa) + `<span class="capa-link">🔗</span><span title="${escaparHtml(badge)}">${miniaturaMascaraHtml(capa, i)}</span>` +
    `<span class="capa-nombre">${escaparHtml(String(capa.nombre))}</span>` +
    `<button class="btn icon small" title="Eliminar capa" onclick="capaEliminarEn(${i}, event)">✕</button></div>` +
    `<div class="capa-fila2"><span id="capaOpLbl_${i}">${lineaOpacidad(capa)}</span> · ${badge}${capa.maskInvert === true ? " · Inv" : ""}</div></div>`;
}

function deslizadorCapaHtml(i, campo, texto, min, max, step, valor, etiqueta) {
  return `<div class="ctrl"><div class="ctrl-head"><span>${texto}</span><span id="val_capa_${campo}" class="ctrl-val">${textoCampoCapa(campo, valor)}</span></div>` +
    `<input type="range" id="sl_capa_${campo}" min="${min}" max="${max}" step="${step}" value="${valor}"` +
    ` oninput="capaDeslizarEn(${i}, '${campo}', Number(this.value))" onchange="registrarHistorial('${etiqueta}')"></div>`;
}

function editorSubmascaraHtml(i, sm) {
  const partes = [];
  const feather = numFinito(sm.feather, 0.45);
  partes.push(`<div class="ctrl"><div class="ctrl-head"><span>Degradé / Calado</span><span id="val_subMaskFeather" class="ctrl-val">${Math.round(feather * 100)}%</span></div>` +
    `<input type="range" id="sl_subMaskFeather" min="0.02" max="1" step="0.02" value="${feather}"` +
    ` oninput="subDeslizarEn(${i}, 'feather', Number(this.value))" onchange="registrarHistorial('Calado Máscara')"></div>`);
  if (sm.tipo === "radial") {
    const rot = numFinito(sm.rot, 0);
    partes.push(`<div class="ctrl"><div class="ctrl-head"><span>Rotación</span><span id="val_subMaskRot" class="ctrl-val">${Math.round(rot)}°</span></div>` +
      `<input type="range" id="sl_subMaskRot" min="-180" max="180" step="1" value="${rot}"` +
      ` oninput="subDeslizarEn(${i}, 'rot', Number(this.value))" onchange="registrarHistorial('Rotar Máscara')"></div>`);
  }
  if (sm.tipo === "pincel") {
    const tam = numFinito(S.maskTam, 64), dureza = numFinito(S.maskDureza, 0.45);
    const rTam = RANGOS_SLIDERS.maskTam;
    partes.push(filaHtml(
      botonHtml("✎ Pintar (+)", "pincelCapaModo('pintar')", { activo: S.maskModo !== "borrar", titulo: "Pintar blanco en la máscara (Alt+clic borra)" }),
      botonHtml("⌫ Borrar (−)", "pincelCapaModo('borrar')", { activo: S.maskModo === "borrar", titulo: "Borrar trazos pintados de la máscara" })));
    partes.push(`<div class="ctrl"><div class="ctrl-head"><span>Tamaño Pincel</span><span id="val_capa_maskTam" class="ctrl-val">${FORMATOS.pixeles(tam)}</span></div>` +
      `<input type="range" id="sl_capa_maskTam" min="${rTam.min}" max="${rTam.max}" step="${rTam.step}" value="${tam}" oninput="pincelCapaDeslizar('maskTam', Number(this.value))"></div>`);
    partes.push(`<div class="ctrl"><div class="ctrl-head"><span>Dureza</span><span id="val_capa_maskDureza" class="ctrl-val">${FORMATOS.porcentaje(dureza)}</span></div>` +
      `<input type="range" id="sl_capa_maskDureza" min="0" max="1" step="0.02" value="${dureza}" oninput="pincelCapaDeslizar('maskDureza', Number(this.value))"></div>`);
  }
  return partes.join("");
}

function editorCapaHtml(capa, i) {
  const lista = normalizarSubMasks(capa);
  const filas = lista.map((sm, k) => `<div class="sub-fila${k === capa.subMaskSel ? " sel" : ""}" onclick="subSeleccionarEn(${i}, ${k})">` +
    `<span>${k + 1}. ${nombreMascara(sm.tipo)}</span>` +
    `<select onclick="event.stopPropagation()" onchange="subOperacionEn(${i}, ${k}, Number(this.value))">` +
    OPERACIONES_MASCARA.map(([o, t]) => `<option value="${o}"${numFinito(sm.op, 0) === o ? " selected" : ""}>${t}</option>`).join("") + `</select>` +
    `<button class="btn icon small${sm.invert === true ? " active" : ""}" title="Invertir esta máscara" onclick="subInvertirEn(${i}, ${k}, event)">⇄</button>` +
    `<button class="btn icon small" title="Quitar máscara" onclick="subEliminarEn(${i}, ${k}, event)">✕</button></div>`);
  const sm = lista.length ? lista[capa.subMaskSel] : null;
  const conColor = capa.tipo === "color" || capa.tipo === "monocromo";
  return [
    `<div class="capa-editor"><div class="sub-label">Ajuste · ${escaparHtml(String(capa.nombre))}</div>`,
    `<div class="btn-row">${listaHtml(TIPOS_CAPA, capa.tipo, `capaFijarCampoEn(${i}, 'tipo', this.value)`, { titulo: "Efecto de la capa", id: "selCapaTipo" })}` +
      listaHtml(MODOS_FUSION.map((t, k) => [k, t]), numFinito(capa.blend, 0), `capaFijarCampoEn(${i}, 'blend', Number(this.value))`, { titulo: "Modo de Fusión", id: "selCapaBlend" }) + `</div>`,
    deslizadorCapaHtml(i, "opacidad", "Opacidad", 0, 1, 0.02, numFinito(capa.opacidad, 0.7), "Opacidad Capa"),
    conColor ? `<div class="row2"><label>Color de Capa</label><input type="color" id="colorCapa" value="${colorSeguro(capa.color, "#1a4fd6")}"` +
      ` oninput="capaColorEn(${i}, this.value, false)" onchange="capaColorEn(${i}, this.value, true)"></div>` : "",
    capa.tipo === "exposicion" ? deslizadorCapaHtml(i, "ev", "Exposición (EV)", -2.5, 2.5, 0.05, numFinito(capa.ev, 0), "EV Capa") +
      deslizadorCapaHtml(i, "contraste", "Contraste", -0.8, 1.2, 0.02, numFinito(capa.contraste, 0), "Contraste Capa") : "",
    `<div class="btn-row"><span>Máscaras de esta Capa (${lista.length})</span>` +
      botonHtml("Inv. Todo", `capaInvertirTodoEn(${i})`, { activo: capa.maskInvert === true, titulo: "Invertir resultado completo de las máscaras de esta capa" }) + `</div>`,
    lista.length ? `<div class="sub-lista">${filas.join("")}</div>`
      : notaHtml("Aplica a toda la foto. Añadí una máscara abajo para recortar o combinar zonas."),
    sm ? editorSubmascaraHtml(i, sm) : "",
    `<div class="sub-label">+ Añadir o combinar máscara:</div>`,
    `<div class="btn-grid">${BOTONES_MASCARA.map(([t, tipo, op, titulo]) => botonHtml(t, `capaAnadirSubMascaraEn(${i}, '${tipo}', ${op})`, { titulo })).join("")}</div>`,
    filaHtml(botonHtml("◇ + SVG Vector", `capaAnadirSvgEn(${i})`, { titulo: "Proyecta el SVG de Ctrl+K (o marco vectorial) como máscara nítida sobre esta capa" }),
      botonHtml("Limpiar máscaras", `capaLimpiarMascarasEn(${i})`, { titulo: "Limpiar todas las máscaras de esta capa" })),
    `</div>`,
  ].join("");
}

function renderPanelIzquierdo() {
  const body = document.getElementById("leftPanelBody");
  if (!body || !panelIzquierdoAbierto()) return;
  const capas = capasDe(S);
  const sel = capaSeleccionada(S);
  S.capaSelId = sel ? sel.id : null;
  const partes = [];
  if (!capas.length) {
    partes.push(notaHtml("Sin capas extra.<br>Usá <b>+ Capa Color</b> o <b>+ Capa Luz</b> abajo para apilar efectos y máscaras."));
  }
  for (let i = capas.length - 1; i >= 0; i--) partes.push(tarjetaCapaHtml(capas[i], i, capas[i] === sel));
  partes.push(`<div class="capa-card fondo"><span>🔒</span> <span>Fondo (Foto Base)</span> <span class="nota">${escaparHtml(fotoActual.formato || "—")}</span></div>`);
  if (sel) partes.push(editorCapaHtml(sel, capas.indexOf(sel)));
  body.innerHTML = partes.join("");
  renderTiradoresMascara();
  sincronizarPointerOverlay();
}

// ---- brush input and handles

function estaPintandoMascara() {
  if (cropRect.activo) return false;
  if (disciplinaActual === "mascara") return true;
  if (!panelIzquierdoAbierto()) return false;
  const capa = capaSeleccionada(S);
  const sm = capa ? submascaraSeleccionada(capa) : null;
  return !!sm && sm.tipo === "pincel";
}

function sincronizarPointerOverlay() {
  const o = document.getElementById("overlayCanvas");
  if (o) o.style.pointerEvents = cropRect.activo || estaPintandoMascara() ? "auto" : "none";
}

// The selected layer and its radial or linear sub-mask while the handles show, else null.
function objetivoTiradores() {
  if (!panelIzquierdoAbierto()) return null;
  const capa = capaSeleccionada(S);
  const sm = capa ? submascaraSeleccionada(capa) : null;
  return sm && (sm.tipo === "radial" || sm.tipo === "gradiente") ? { capa, sm } : null;
}

// The photo's box in the artboard's own (untransformed) layout: the handles layer sits in the
// same box, so zoom and pan move both together.
function cajaFotoEnTablero() {
  return glCanvas ? { x: glCanvas.offsetLeft, y: glCanvas.offsetTop, w: glCanvas.offsetWidth, h: glCanvas.offsetHeight } : null;
}

function circuloSvg(nombre, p, r, relleno, borde, cursor) {
  return `<circle data-tirador="${nombre}" cx="${p.x}" cy="${p.y}" r="${r}" fill="${relleno}" stroke="${borde}" stroke-width="1.5"` +
    ` style="pointer-events:auto;cursor:${cursor}"/>`;
}

function renderTiradoresMascara() {
  const svg = document.getElementById("maskHandlesSvg");
  if (!svg) return;
  const obj = objetivoTiradores();
  const caja = cajaFotoEnTablero();
  if (!obj || !caja || caja.w < LADO_TIRADOR_MIN_PX || caja.h < LADO_TIRADOR_MIN_PX) { svg.innerHTML = ""; return; }
  const pt = (q) => ({ x: caja.x + q.x * caja.w, y: caja.y + q.y * caja.h });
  let m;
  if (obj.sm.tipo === "radial") {
    const d = contornoRadial(obj.sm).map((q, k) => { const p = pt(q); return (k ? "L" : "M") + p.x.toFixed(2) + " " + p.y.toFixed(2); }).join("") + "Z";
    const h = puntosRadial(obj.sm);
    const tope = pt(h.tope), giro = pt(h.rrot);
    m = `<path id="contornoMascara" d="${d}" fill="none" stroke="rgba(0,0,0,0.65)" stroke-width="2.6" stroke-dasharray="5 4"/>` +
      `<path d="${d}" fill="none" stroke="rgba(255,255,255,0.9)" stroke-width="1.4" stroke-dasharray="5 4"/>` +
      `<line x1="${tope.x}" y1="${tope.y}" x2="${giro.x}" y2="${giro.y}" stroke="#fff" stroke-width="1"/>` +
      circuloSvg("rcenter", pt(h.rcenter), 7, "#141418", "#fff", "move") +
      circuloSvg("rrx", pt(h.rrx), 5.5, "#d0d0d4", "#141418", "ew-resize") +
      circuloSvg("rry", pt(h.rry), 5.5, "#d0d0d4", "#141418", "ns-resize") +
      circuloSvg("rrot", giro, 6, "#c9ab52", "#141418", "grab");
  } else {
    const h = puntosLineal(obj.sm);
    const a = pt(h.g0), b = pt(h.g1);
    m = `<line x1="${a.x}" y1="${a.y}" x2="${b.x}" y2="${b.y}" stroke="#141418" stroke-width="3"/>` +
      `<line x1="${a.x}" y1="${a.y}" x2="${b.x}" y2="${b.y}" stroke="#fff" stroke-width="1.2" stroke-dasharray="4 3"/>` +
      circuloSvg("g0", a, 7, "#fff", "#141418", "move") + circuloSvg("gmid", pt(h.gmid), 5.5, "#c9ab52", "#141418", "move") +
      circuloSvg("g1", b, 6.5, "#141418", "#fff", "move");
  }
  svg.innerHTML = m;
  for (const c of svg.querySelectorAll("[data-tirador]")) {
    c.addEventListener("pointerdown", (ev) => iniciarDragTirador(ev, obj.capa.id, c.dataset.tirador));
  }
}

// The pointer in fractions of the photo as shown (its client rectangle carries zoom and pan).
function fraccionEnFoto(ev) {
  return glCanvas ? clienteAFraccion(glCanvas.getBoundingClientRect(), ev.clientX, ev.clientY) : null;
}

function iniciarDragTirador(ev, idCapa, nombre) {
  ev.preventDefault();
  ev.stopPropagation();
  const capa = capasDe(S).find((c) => c.id === idCapa);
  const sm = capa ? submascaraSeleccionada(capa) : null;
  const f = fraccionEnFoto(ev);
  if (!sm || !f) return;
  const g = geometriaLineal(sm);
  const inicio = { a: f.x, b: f.y, gx0: g.x0, gy0: g.y0, gx1: g.x1, gy1: g.y1 };
  const mover = (e) => {
    const p = fraccionEnFoto(e);
    if (!p) return;
    Object.assign(sm, arrastrarTirador(sm, nombre, p.x, p.y, inicio));
    if (nombre === "rrot") {
      const sl = document.getElementById("sl_subMaskRot"), t = document.getElementById("val_subMaskRot");
      if (sl) sl.value = String(sm.rot);
      if (t) t.textContent = sm.rot + "°";
    }
    renderGPU();
    renderTiradoresMascara();
  };
  const soltar = () => {
    window.removeEventListener("pointermove", mover);
    window.removeEventListener("pointerup", soltar);
    window.removeEventListener("pointercancel", soltar);
    registrarHistorial("Ajustar Máscara");
  };
  window.addEventListener("pointermove", mover);
  window.addEventListener("pointerup", soltar);
  window.addEventListener("pointercancel", soltar);
}
