/* Bodies of the optics and sharpness, living optics and effects, framing and guides,
 * telemetry and quick access disciplines. */

const ESTILOS_BRILLO = [[1, "Línea (Rayos Direccionales)"], [2, "Radial (Foco de Luz)"], [0, "Suave (Orton Difuso)"],
  [3, "Estrella (Difracción 6 Aspas)"]];
const MUESTRAS_AURA = ["#f5d08a", "#ffffff", "#9acbff", "#ffb8c6"];
const MUESTRAS_MESA = ["#f6f5f0", "#080808", "#777777", "#ede6d6"];
const PROPORCIONES_CORTE = [["Libre", "0", "Libre"], ["IG 4:5", "4/5", "IG 4:5"], ["Story", "9/16", "Story 9:16"],
  ["1:1", "1", "1:1"], ["16:9", "16/9", "16:9"], ["Pin 2:3", "2/3", "Pin 2:3"], ["3:4", "3/4", "3:4"]];
const GUIAS = [["espiral", "1. Espiral Áurea C¹ (Fibonacci)"], ["phi", "2. Cuadrícula Phi (Proporción Áurea)"],
  ["tercios", "3. Regla de los Tercios (con nodos)"], ["triangulos", "4. Triángulos Áureos"],
  ["simetria_dinamica", "5. Simetría Dinámica (Armadura)"], ["diagonal_45", "6. Método Diagonal Exacto (45°)"],
  ["centro_cruz", "7. Cruz Central + Diagonales + Círculo"], ["piramide", "8. Pirámide Clásica (Retrato)"],
  ["arquitectura", "9. Cuadrícula Arquitectónica (8×8)"], ["cine_redes", "10. Zonas Seguras (4:5 IG + 2.39:1 Cine)"]];
const UNIDADES = [["px", "Píxeles (px)"], ["cm", "Centímetros (cm)"], ["mm", "Milímetros (mm)"]];
const RESOLUCIONES = [[300, "300 DPI"], [150, "150 DPI"], [72, "72 DPI"]];
const PASOS_HISTORIAL_VISIBLES = 18;
const ATAJOS = ["<b>1–9</b>: Cambiar disciplina izquierda", "<b>Tab</b>: Plegar / Desplegar panel derecho",
  "<b>Z</b>: Activar / desactivar Lupa · <b>0</b>: Ajustar", "<b>Espacio + arrastrar</b>: Manito (mover foto)",
  "<b>Doble clic en deslizador</b>: Volver a 0"];

function cuerpoNitidez() {
  return [
    seccionHtml("Nitidez, Textura &amp; Claridad"),
    deslizador("claridad", "Claridad (Micro-Contraste)", "centesimas"),
    deslizador("textura", "Textura Fina", "centesimas"),
    deslizador("nitidez", "Unsharp Mask (Luminancia)", "porcentaje"),
    deslizador("nitidezMascara", "Máscara de Bordes (Protege Piel)", "porcentaje"),
    seccionHtml("Reducción de Ruido"),
    deslizador("ruidoLuma", "Denoise Luminancia", "porcentaje"),
    deslizador("ruidoCroma", "Denoise Crominancia", "porcentaje"),
    seccionHtml("Viñetas Posteriores al Recorte"),
    deslizador("vineteo", "Cantidad", "centesimas"),
    deslizador("vigMid", "Punto Medio", "centesimas"),
    deslizador("vigRedondez", "Redondez (Oval / Círculo)", "centesimas"),
    deslizador("vigFeather", "Desvanecer", "centesimas"),
    deslizador("vigLuces", "Prioridad de Iluminación", "porcentaje"),
  ].join("");
}

function cuerpoAura() {
  const alcance = S.efectoScope;
  const estilo = numFinito(S.brilloEstilo, 1);
  const aura = colorSeguro(S.auraColor, "#f5d08a");
  const medio = estilo === 2
    ? [deslizador("brilloFocoX", "Foco X", "porcentaje"), deslizador("brilloFocoY", "Foco Y", "porcentaje")]
    : [deslizador("brilloDir", "Dirección (°)", "grados"),
      estilo === 1 ? deslizador("brilloApertura", "Apertura Haz (Cerrada ↔ Abierta)", "haz") : ""];
  return [
    seccionHtml("Alcance de Efectos"),
    filaHtml(botonHtml("Toda la Foto", "fijarAlcanceEfectos('global')", { activo: alcance === "global" }),
      botonHtml("Solo Máscara", "fijarAlcanceEfectos('mascara')", { activo: alcance === "mascara" }),
      botonHtml("Fondo (Inv.)", "fijarAlcanceEfectos('invertida')", { activo: alcance === "invertida" })),
    seccionHtml("Brillo / Rayos Volumétricos (Oclusión Z)"),
    `<div class="row2"><label>Estilo</label>${listaHtml(ESTILOS_BRILLO, estilo, "fijarEstiloBrillo(Number(this.value))", { id: "selBrilloEstilo" })}</div>`,
    deslizador("brilloCant", "Cantidad", "centesimas"),
    deslizador("brilloRango", "Rango (Umbral Luces)", "centesimas"),
    deslizador("brilloExtender", "Extender (Longitud)", "centesimas"),
    deslizador("brilloCalidez", "Calidez (Frío / Oro)", "centesimasSignoDesdeCero"),
    ...medio,
    deslizador("brilloSuavizado", "Suavizado", "centesimas"),
    deslizador("brilloOclusion", "Detección Objeto (Oclusión)", "porcentaje"),
    seccionHtml("Neblina Volumétrica &amp; Profundidad Z"),
    deslizador("neblinaCant", "Neblina por Profundidad", "porcentaje"),
    deslizador("neblinaProf", "Alcance de Profundidad", "porcentaje"),
    deslizador("neblinaCalidez", "Calidez Neblina", "centesimasSignoDesdeCero"),
    deslizador("dehaze", "Borrar Neblina (Dehaze)", "centesimas"),
    seccionHtml("Cine 35mm · Halación &amp; Aura"),
    deslizador("halacion", "Halación Analógica 35mm", "porcentaje"),
    deslizador("auraInt", "Aura Óptica (Orton)", "porcentaje"),
    `<div class="ctrl"><div class="ctrl-head"><span>Paleta de Aura sRGB</span><span class="ctrl-val">${aura.toUpperCase()}</span></div>` +
      `<div class="fila-color">${colorHtml("auraColor", "#f5d08a", "fijarColorS('auraColor', this.value)", "elegirColorS('auraColor', this.value)")}` +
      muestrasHtml("auraColor", MUESTRAS_AURA, "elegirColorS") + `</div></div>`,
    seccionHtml("Granulado Fílmico Orgánico"),
    deslizador("grano", "Cantidad", "porcentaje"),
    deslizador("granoTam", "Tamaño", "multiplicador"),
    deslizador("granoRug", "Rugosidad", "porcentaje"),
  ].join("");
}

function fijarAlcanceEfectos(v) {
  S.efectoScope = v;
  renderGPU();
  renderPanelDerecho();
}

function fijarEstiloBrillo(v) {
  if (!ESTILOS_BRILLO.some(([n]) => n === v)) return;
  S.brilloEstilo = v;
  renderGPU();
  renderPanelDerecho();
}

// ---- framing

function cuerpoEncuadre() {
  const corte = cropRect.activo;
  const unidad = escaparHtml(String(S.unidadMedida));
  const cw = glCanvas ? glCanvas.width : fotoActual.ancho, ch = glCanvas ? glCanvas.height : fotoActual.alto;
  const mw = Math.max(cw, numFinito(S.mesaAnchoPx, 1024)), mh = Math.max(ch, numFinito(S.mesaAltoPx, 682));
  const campo = (id, texto, px, accion) => `<label class="campo">${texto} (${unidad})` +
    `<input type="text" inputmode="decimal" id="${id}" value="${numFinito(pxAUnidad(px), 0)}" onkeydown="if (event.key === 'Enter') ${accion}"></label>`;
  const solido = S.mesaFondoTipo === "color";
  const guias = [
    filaHtml(botonHtml(flags.espiral ? "Ocultar Guía (G)" : "Mostrar Guía (G)", "alternarGuia()"),
      botonHtml("↻ Orientar Guía", "orientarGuia()")),
    listaHtml(GUIAS, S.guia, "elegirGuia(this.value)", { id: "selGuia" }),
    S.guia === "espiral" ? casillaHtml("Mostrar rectángulos áureos internos", S.guiaSubdiv !== false,
      "fijarCasillaS('guiaSubdiv', this.checked)", "chkGuiaSubdiv") : "",
    deslizador("guiaOpacidad", "Opacidad de Líneas", "porcentaje"),
  ].join("");
  const reglas = [
    casillaHtml("Mostrar Reglas en Lienzo", S.reglasActivas === true, "fijarReglas(this.checked)", "chkReglas"),
    `<div class="row2"><label>Unidad</label>${listaHtml(UNIDADES, S.unidadMedida, "fijarUnidadMedida(this.value)", { id: "selUnidad" })}</div>`,
    `<div class="row2"><label>Resolución</label>${listaHtml(RESOLUCIONES, S.dpiTrabajo, "fijarDpiTrabajo(Number(this.value))", { id: "selDpi" })}</div>`,
  ].join("");
  const mesa = [
    `<div class="nota">Tamaño actual de la foto (${unidad}): <b>${numFinito(pxAUnidad(cw), 0)} × ${numFinito(pxAUnidad(ch), 0)} ${unidad}</b></div>`,
    `<div class="campos">${campo("inpFotoW", "Foto Ancho", cw, "redimensionarFotoTrabajo()")}${campo("inpFotoH", "Foto Alto", ch, "redimensionarFotoTrabajo()")}</div>`,
    botonHtml("Aplicar Tamaño a la Foto", "redimensionarFotoTrabajo()", { clase: "ancho" }),
    `<div class="sub-label">Mesa de Trabajo (Artboard)</div>`,
    `<div class="campos">${campo("inpMesaW", "Mesa Ancho", mw, "aplicarTamanoMesa()")}${campo("inpMesaH", "Mesa Alto", mh, "aplicarTamanoMesa()")}</div>`,
    filaHtml(botonHtml("Aplicar Mesa", "aplicarTamanoMesa()"), botonHtml("+15% Margen", "agregarMargenFineArt()"),
      botonHtml("Igualar Mesa a la Foto", "igualarMesaAFoto()")),
    `<div class="sub-label">Fondo y Cuadrícula de Mesa</div>`,
    filaHtml(botonHtml("Transparente", "fijarFondoMesa('transparente')", { activo: S.mesaFondoTipo === "transparente" }),
      botonHtml("Color Sólido", "fijarFondoMesa('color')", { activo: solido })),
    solido ? `<div class="fila-color">${colorHtml("mesaColor", "#080808", "fijarColorMesa(this.value, false)")}` +
      muestrasHtml("mesaColor", MUESTRAS_MESA, "elegirColorMesa") + `</div>` : "",
    casillaHtml("Mostrar Cuadrícula en Mesa", S.mesaCuadricula === true, "fijarCuadriculaMesa(this.checked)", "chkMesaCuadricula"),
  ].join("");
  return [
    seccionHtml("Orientación e Inversión"),
    filaHtml(botonHtml("↺ -90°", "girarCuarto(3)"), botonHtml("↻ +90°", "girarCuarto(1)"),
      botonHtml("⇄ Espejar", "alternarEspejo('flipH')", { activo: S.flipH === true }),
      botonHtml("⇅ Invertir", "alternarEspejo('flipV')", { activo: S.flipV === true })),
    deslizador("rotFino", "Giro Fino (Enderezar)", "grados1"),
    seccionHtml("Recorte 1-Clic · Redes Sociales"),
    filaHtml(botonHtml(corte ? "Cancelar (Esc)" : "Activar Recorte", "toggleRecorte()", { activo: corte }),
      botonHtml("Aplicar (Enter)", "aplicarRecorteActual()")),
    `<div class="btn-grid">${PROPORCIONES_CORTE.map(([t, r, nombre]) => botonHtml(t, `fijarProporcionCrop(${r}, '${nombre}')`,
      { activo: corte && cropRect.presetLabel === nombre })).join("")}` +
      botonHtml("⇄ H/V", "invertirOrientacionCrop()", { titulo: "Invertir Horizontal / Vertical" }) + `</div>`,
    notaHtml("Esquinas exteriores: <b>girar malla</b> (auto-ajusta a la foto) · Tirador superior: <b>girar foto</b> · Doble clic: <b>aplicar</b>."),
    cajaPlegable("guias", IC.guia + " Líneas de Composición (10 Guías)", guias),
    cajaPlegable("reglas", IC.regla + ` Reglas y Unidades (${escaparHtml(String(S.unidadMedida).toUpperCase())})`, reglas),
    cajaPlegable("mesa", IC.mesa + " Foto y Mesa de Trabajo", mesa),
  ].join("");
}

// A quarter turn (3: counter-clockwise, 1: clockwise); the body follows the new photo size.
function girarCuarto(paso) {
  S.rot90 = (Math.round(numFinito(S.rot90, 0)) + paso) & 3;
  aplicarDimensionesRotacion();
  renderPanelDerecho();
  registrarHistorial();
}

function alternarEspejo(clave) {
  S[clave] = S[clave] !== true;
  renderGPU();
  renderPanelDerecho();
  registrarHistorial();
}

function alternarGuia() {
  toggleFlag("espiral");
  renderPanelDerecho();
}

function orientarGuia() {
  S.espiralOrient = (Math.round(numFinito(S.espiralOrient, 0)) + 1) & 3;
  flags.espiral = true;
  renderGPU();
}

function elegirGuia(id) {
  if (!GUIAS.some(([g]) => g === id)) return;
  S.guia = id;
  flags.espiral = true;
  renderGPU();
  renderPanelDerecho();
}

function fijarReglas(marcada) {
  S.reglasActivas = !!marcada;
  sincronizarOverlay();
  renderPanelDerecho();
}

// The export dialog's field takes the value too, and its own change handler runs.
function fijarCampoExport(id, valor) {
  const el = document.getElementById(id);
  if (!el) return;
  el.value = String(valor);
  el.dispatchEvent(new Event("change", { bubbles: true }));
}

function fijarUnidadMedida(u) {
  if (!UNIDADES.some(([x]) => x === u)) return;
  S.unidadMedida = u;
  fijarCampoExport("expUnidad", u);
  actualizarMesaYReglas();
  renderPanelDerecho();
}

function fijarDpiTrabajo(dpi) {
  if (!RESOLUCIONES.some(([x]) => x === dpi)) return;
  S.dpiTrabajo = dpi;
  fijarCampoExport("expDpi", dpi);
  actualizarMesaYReglas();
  renderPanelDerecho();
}

function igualarMesaAFoto() {
  S.mesaPersonalizada = false;
  sincronizarOverlay();
  renderPanelDerecho();
}

function fijarFondoMesa(tipo) {
  S.mesaFondoTipo = tipo === "transparente" ? "transparente" : "color";
  actualizarMesaYReglas();
  renderPanelDerecho();
}

function fijarColorMesa(valor, reconstruir) {
  if (!esColorHex(valor)) return;
  S.mesaColor = valor;
  actualizarMesaYReglas();
  if (reconstruir) renderPanelDerecho();
}

function elegirColorMesa(clave, valor) { fijarColorMesa(valor, true); }

function fijarCuadriculaMesa(marcada) {
  S.mesaCuadricula = !!marcada;
  actualizarMesaYReglas();
}

// ---- telemetry

function textoSiHay(v, respaldo) {
  return v === null || v === undefined || v === "" ? respaldo : escaparHtml(String(v));
}

function lineasExif(ex, w, h) {
  const orient = h > w ? "Vertical" : w > h ? "Apaisada" : "Cuadrada";
  const ap = esFinito(ex.apertura) && ex.apertura > 0 ? ex.apertura.toFixed(1).replace(/\.0$/, "") : "—";
  const focal = esFinito(ex.focal_mm) && ex.focal_mm > 0 ? Math.round(ex.focal_mm * 10) / 10 + " mm" : "—";
  const iso = esFinito(ex.iso) && ex.iso > 0 ? String(ex.iso) : "—";
  const lineas = [
    `${textoSiHay(ex.lente, "Lente estándar")} · ${w} × ${h} px (${(w * h / 1e6).toFixed(1)} MP · ${orient})`,
    `ISO ${iso} · f/${ap} · ${textoSiHay(ex.velocidad_texto, "—")} · ${focal}`,
  ];
  if (ex.fecha) lineas.push("Captura: " + escaparHtml(String(ex.fecha)));
  return lineas;
}

function cuerpoTelemetria() {
  const ex = fotoActual.exif && typeof fotoActual.exif === "object" ? fotoActual.exif : {};
  const w = glCanvas ? glCanvas.width : numFinito(fotoActual.ancho, 0), h = glCanvas ? glCanvas.height : numFinito(fotoActual.alto, 0);
  const ob = cifrasObturador(ex);
  const hw = hardwareInfo && typeof hardwareInfo === "object" ? hardwareInfo : {};
  const atp = esFinito(hw.atp) ? hw.atp.toLocaleString() : textoSiHay(hw.atp, "—");
  return [
    seccionHtml("Histograma RGB en Vivo"),
    `<canvas id="histCanvas" class="hist" width="260" height="86"></canvas>`,
    ob.tiene ? seccionHtml("Obturador Verificado (Offline)") + tarjetaHtml(`${ob.nTexto} disparos`,
      [`${ob.usado}% utilizado · ${ob.restante}% vida útil restante (${ob.vidaTexto} ref.) · <u>Ver ficha</u>`],
      { accion: "abrirFormObturador()", titulo: "Clic para abrir ficha detallada de vida útil" }) : "",
    seccionHtml("Telemetría EXIF Nativa (100% Offline)"),
    tarjetaHtml(textoSiHay(ex.camara, escaparHtml(fotoActual.nombre)), lineasExif(ex, w, h)),
    seccionHtml("Propiocepción de Silicio (Paso 0)"),
    tarjetaHtml(textoSiHay(hw.gpu, "—"), [textoSiHay(hw.tier, "—")]),
    tarjetaHtml(`CPU: ${textoSiHay(hw.cpu, "—")} hilos lógicos`, [`Red: ${textoSiHay(hw.red, "—")} · Metabolismo: ${atp} ATP`]),
    seccionHtml("Veedor Científico (Anti-Alucinación)"),
    botonHtml("🔬 Auditar Verdad del Sistema", "ejecutarAuditoriaVeedor()", { primario: true, clase: "ancho" }),
    `<div id="veedorAuditBox" class="veedor">Verificá invariantes OKLCH, secuencia LibRaw +2 EV y headroom físico real del RAW 14-bit.</div>`,
  ].join("");
}

// ---- quick access

function listaPasosHtml() {
  const filas = [];
  for (let i = historialUndo.length - 1; i >= 0 && filas.length < PASOS_HISTORIAL_VISIBLES; i--) {
    const actual = i === historialIdx;
    const etiqueta = historialUndo[i] && historialUndo[i].label ? historialUndo[i].label : "Ajuste";
    filas.push(`<div class="paso${actual ? " actual" : ""}" onclick="irAPasoHistorial(${i})">${i}. ${escaparHtml(String(etiqueta))}` +
      `${actual ? ' <span class="paso-actual">Actual</span>' : ""}</div>`);
  }
  return `<div class="pasos">${filas.join("")}</div>`;
}

function cuerpoAccesos() {
  const pos = numFinito(splitState.pos, 0.5);
  const cortina = flags.antesDespues ? [
    seccionHtml("Propiedades Antes / Después"),
    filaHtml(botonHtml("Vertical (Izq | Der)", "fijarOrientacionCortina('v')", { activo: splitState.orient === "v" }),
      botonHtml("Horizontal (Sup | Inf)", "fijarOrientacionCortina('h')", { activo: splitState.orient === "h" })),
    filaHtml(botonHtml("⇄ Invertir Lados", "invertirLadosCortina()", { activo: splitState.invert === true }),
      botonHtml("Centrar 50%", "animarCortinaHacia(0.5); renderPanelDerecho()")),
    casillaHtml("Mostrar etiquetas ANTES / DESPUÉS", splitState.etiquetas !== false, "fijarEtiquetasCortina(this.checked)", "chkEtiquetasCortina"),
    `<div class="ctrl"><div class="ctrl-head"><span>Posición Cortina</span><span id="valSplitPos" class="ctrl-val">${Math.round(pos * 100)}%</span></div>` +
      `<input type="range" id="slSplitPos" min="0.02" max="0.98" step="0.01" value="${pos}" oninput="moverCortina(Number(this.value))"` +
      ` ondblclick="animarCortinaHacia(0.5)"></div>`,
  ].join("") : "";
  return [
    seccionHtml("Lupa y Navegación"),
    filaHtml(botonHtml(`${IC.lupa} Lupa (${Math.round(numFinito(zoomNivel, 1) * 100)}%)`, "toggleModoLupa(); renderPanelDerecho()", { activo: modoLupa }),
      botonHtml("Ajustar 100% (0)", "resetearZoomPan(); renderPanelDerecho()")),
    notaHtml("Con Lupa activa: Clic izq. aumenta · Clic der. reduce.<br>Mantener <b>Espacio</b>: Manito para mover la foto."),
    seccionHtml("Vista y Composición"),
    `<div class="btn-grid">` +
      botonHtml("Antes / Después (Y)", "toggleFlag('antesDespues'); renderPanelDerecho()", { activo: flags.antesDespues }) +
      botonHtml("Recorte Blinkies (J)", "toggleFlag('blinkies'); renderPanelDerecho()", { activo: flags.blinkies }) +
      botonHtml("Espiral Áurea (G)", "toggleFlag('espiral'); renderPanelDerecho()", { activo: flags.espiral }) +
      botonHtml("Pantalla Comp. (F11)", "togglePantallaCompleta()") + `</div>`,
    cortina,
    seccionHtml("Historial y Acciones"),
    `<div class="btn-grid">` + botonHtml("↶ Deshacer (Ctrl+Z)", "deshacerPaso()") + botonHtml("↷ Rehacer (Ctrl+Shift+Z)", "rehacerPaso()") +
      botonHtml("↺ Reset RAW (Virgen)", "resetearRawCompleto(true)") + botonHtml("🗑 Borrar Historial", "borrarHistorialFotoActual()") + `</div>`,
    listaPasosHtml(),
    seccionHtml("Atajos de Teclado"),
    tarjetaHtml("", ATAJOS),
  ].join("");
}

function fijarOrientacionCortina(o) {
  splitState.orient = o === "h" ? "h" : "v";
  renderGPU();
  renderPanelDerecho();
}

function invertirLadosCortina() {
  splitState.invert = splitState.invert !== true;
  renderGPU();
  renderPanelDerecho();
}

function fijarEtiquetasCortina(marcada) {
  splitState.etiquetas = !!marcada;
  renderGPU();
}

function moverCortina(v) {
  if (!esFinito(v)) return;
  splitState.pos = v;
  splitState.target = v;
  const t = document.getElementById("valSplitPos");
  if (t) t.textContent = Math.round(v * 100) + "%";
  renderGPU();
}

Object.assign(CUERPOS_PANEL, {
  nitidez: { html: cuerpoNitidez },
  aura: { html: cuerpoAura },
  encuadre: { html: cuerpoEncuadre },
  telemetria: { html: cuerpoTelemetria, iniciar: () => setTimeout(() => dibujarHistogramaRGB(), 10) },
  accesos: { html: cuerpoAccesos },
});
