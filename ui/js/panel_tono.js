/* Bodies of the monochrome atelier, exposure and light, colour, tone curves and brush mask
 * disciplines. */

const FILTROS_BN = [["Neutro", "neutro"], ["Rojo", "rojo"], ["Naranja", "naranja"], ["Verde", "verde"]];
const VIRADOS_BN = [
  { texto: "Neutro", id: "neutro", minimo: 0, etiqueta: "Virado Neutro" },
  { texto: "Selenio", id: "selenio", minimo: 0.45, etiqueta: "Virado Selenio" },
  { texto: "Platino", id: "platino", minimo: 0.45, etiqueta: "Virado Platino" },
  { texto: "Sepia", id: "sepia", minimo: 0.40, etiqueta: "Virado Sepia" },
];
const VIRADOS_INUSUALES = [
  ["Cianotipia", "cianotipia", 212, 0.72, "#6ea8f0"], ["Verdigris", "verdigris", 162, 0.58, "#78d6ba"],
  ["Carmesí IR", "carmesi", 352, 0.68, "#ef7d8a"], ["Esmeralda", "esmeralda", 138, 0.64, "#74dc96"],
  ["Sodio", "sodio", 36, 0.78, "#f7be68"], ["Cobalto", "cobalto", 262, 0.68, "#b394f4"],
];
const CURADURIAS_QUILLMERE = [
  ["LAB Puro (Brunvald)", "brunvald"], ["Tescari Retrato", "tescari"], ["Split-Grade Baritado", "split"],
  ["Orvath Zonas", "orvath"], ["Kasteli Tokio", "kasteli"], ["Platino / Paladio", "platino"],
  ["Cine Quill 1940", "cinequill"], ["Kodak Tri-X 400", "trix"], ["Clave Alta (High-Key)", "highkey"],
  ["Plata Selenio Museo", "selenio_museo"],
];
const BANDAS_HSL = ["Rojo", "Naranja (Piel)", "Amarillo", "Verde", "Aguamarina", "Azul", "Púrpura", "Magenta"];
const PRESETS_CURVA = [["", "Elegir preset de curva..."], ["lineal", "Lineal (Neutro)"], ["s_suave", "Contraste S Suave"],
  ["s_fuerte", "Contraste S Fuerte"], ["quill", "Quill Mate (Negros levantados)"], ["cine", "Cine Oro Editorial"],
  ["clave_alta", "Clave Alta (High Key)"], ["clave_baja", "Clave Baja (Low Key)"], ["negativo", "Negativo Invertido"]];
const MUESTRAS_TINTE = ["#d4af37", "#e05252", "#4aa3ff", "#52c47c"];

// The two clipping display toggles (highlights red, shadows blue).
function togglesClippingHtml(textoBlancos, textoNegros, titulos = {}) {
  return filaHtml(
    botonHtml(textoBlancos, "toggleFlag('clipBlancos')", { activo: flags.clipBlancos, clase: "clip-b", titulo: titulos.b }),
    botonHtml(textoNegros, "toggleFlag('clipNegros')", { activo: flags.clipNegros, clase: "clip-n", titulo: titulos.n }));
}

function filtrosBnHtml(enAtelier) {
  return filaHtml(...FILTROS_BN.map(([t, id]) => botonHtml(t, `filtroBN('${id}', ${enAtelier})`)));
}

function viradosBnHtml(enAtelier) {
  return filaHtml(...VIRADOS_BN.map((v) => botonHtml(v.texto, `virarBN('${v.id}', ${enAtelier})`, { activo: S.bnVirado === v.id })));
}

// A filter button: the atelier's also turns monochrome on.
function filtroBN(id, enAtelier) {
  if (enAtelier) S.bnActivo = true;
  presetFiltroBN(id);
}

// A toning button: the atelier's turns monochrome on and records the toning's name; the
// colour panel's leaves monochrome alone and records the discipline's title.
function virarBN(id, enAtelier) {
  const v = VIRADOS_BN.find((x) => x.id === id);
  if (!v) return;
  if (enAtelier) S.bnActivo = true;
  S.bnVirado = v.id;
  S.bnViradoInt = v.id === "neutro" ? 0 : Math.max(numFinito(S.bnViradoInt, 0), v.minimo);
  renderGPU();
  renderPanelDerecho();
  sincronizarBloqueSuperior();
  registrarHistorial(enAtelier ? v.etiqueta : undefined);
}

function atelierMonocromo(activo) {
  S.bnActivo = activo;
  renderGPU();
  renderPanelDerecho();
  sincronizarBloqueSuperior();
  registrarHistorial(activo ? "Atelier Quillmere" : "Volver a Color");
}

// The colour-map badge: hue (210 when unset or zero) and the toning id, "Libre" for custom.
function insigniaMapaHtml() {
  const h = Math.round(numFinito(S.bnMapaH, 0)) || 210;
  const nombre = S.bnVirado === "custom" ? "Libre" : escaparHtml(String(S.bnVirado));
  return `<span class="dot" style="background:${colorSeguro(S.bnViradoCustom, "#6ca0dc")}"></span>${h}° · ${nombre}`;
}

function cuerpoQuillmere() {
  const bn = !!S.bnActivo;
  return [
    seccionHtml("Modo Atelier Quillmere"),
    filaHtml(botonHtml("Activar Monocromo", "atelierMonocromo(true)", { primario: bn }),
      botonHtml("Modo Color", "atelierMonocromo(false)", { activo: !bn })),
    togglesClippingHtml("🔴 Blancos Quemados", "🔵 Negros Quemados"),
    seccionHtml("10 Curadurías Maestras (LAB × Split-Grade)"),
    `<div class="btn-grid">${CURADURIAS_QUILLMERE.map(([t, id]) => botonHtml(t, `aplicarCuraduriaQuillmere('${id}')`)).join("")}</div>`,
    seccionHtml("Cruce CIELAB (L*a*b*) × RGB"),
    deslizador("qmLabMix", "Mezcla LAB L* ↔ RGB", "porcentaje"),
    deslizador("qmLabA", "Inyección Oponente a* (Verde ↔ Rojo)", "centesimasSignoDesdeCero"),
    deslizador("qmLabB", "Inyección Oponente b* (Azul ↔ Oro)", "centesimasSignoDesdeCero"),
    deslizador("qmCalcMul", "Cálculo Multiplicativo RGB", "porcentaje"),
    seccionHtml("Split-Grade &amp; Haluro de Plata"),
    deslizador("qmGrado00", "Grado 00 (Detalle Altas Luces)", "porcentaje"),
    deslizador("qmGrado5", "Grado 5 (Negros Profundos)", "porcentaje"),
    deslizador("qmEstructura", "Estructura Silver-Gelatin", "porcentaje"),
    deslizador("bnContraste", "Contraste Micro-Tonal Quill", "centesimas"),
    seccionHtml("Filtros Ópticos &amp; Virado de Papel"),
    filtrosBnHtml(true),
    deslizador("bnRojo", "Canal Rojo", "porcentaje"),
    deslizador("bnNaranja", "Canal Naranja (Piel)", "porcentaje"),
    deslizador("bnVerde", "Canal Verde", "porcentaje"),
    deslizador("bnAzul", "Canal Azul", "porcentaje"),
    viradosBnHtml(true),
    seccionHtml("Mapa de Color Monocromo (Variantes Inusuales)"),
    `<div class="btn-grid">${VIRADOS_INUSUALES.map(([t, id, h, s, c]) =>
      botonHtml(t, `aplicarViradoInusual('${id}', ${h}, ${s}, '${c}', '${t}')`, { activo: S.bnVirado === id })).join("")}</div>`,
    `<canvas id="quillColorMapCanvas" class="mapa-color" width="248" height="82"></canvas>`,
    notaHtml("Arrastrá en el mapa para teñir monocromía"),
    `<div id="quillColorMapBadge" class="badge-mapa">${insigniaMapaHtml()}</div>`,
    deslizador("bnViradoInt", "Intensidad de Virado", "porcentaje"),
    renderBloqueCapaMonocromo(),
  ].join("");
}

function cuerpoExposicion() {
  return [
    seccionHtml("Luz Lineal f32 · 5 Bandas Perceptuales"),
    togglesClippingHtml("🔴 Altas Quemadas", "🔵 Negros Quemados", {
      b: "Mostrar en rojo los blancos quemados en vivo (o mantené Alt al arrastrar)",
      n: "Mostrar en azul los negros empastados en vivo (o mantené Alt al arrastrar)" }),
    deslizador("ev", "Exposición (EV)", "ev"),
    deslizador("contraste", "Contraste (Curva S)", "centesimasSigno"),
    deslizador("luces", "Luces (Altas Luces)", "centesimasSigno"),
    deslizador("sombras", "Sombras", "centesimasSigno"),
    deslizador("blancos", "Blancos", "centesimasSigno"),
    deslizador("negros", "Negros", "centesimasSigno"),
    seccionHtml("Balance de Blancos"),
    botonHtml(IC.pipeta + " Cuentagotas Gris Neutro (clic en foto)", "toggleCuentagotas()", { activo: modoCuentagotas, clase: "ancho" }),
    deslizador("temp", "Temperatura (Frío / Cálido)", "centesimas"),
    deslizador("matiz", "Matiz (Verde / Magenta)", "centesimas"),
    seccionHtml("Normalizador RGB Dual"),
    deslizador("normFuerza", "Fuerza de Normalización", "porcentaje"),
    deslizador("normIndep", "Independencia Canales (0=Color · 100=AutoWB)", "porcentaje"),
    `<div class="fila-color"><label>Punto Oscuro ${colorHtml("normOscuro", "#000000", "fijarColorS('normOscuro', this.value)")}</label>` +
      `<label>Punto Claro ${colorHtml("normClaro", "#ffffff", "fijarColorS('normClaro', this.value)")}</label></div>`,
    seccionHtml("Cuarto Oscuro Físico"),
    casillaHtml("Mapa 10 Zonas de Orvath", numFinito(S.zonas, 0) > 0.5, "fijarZonas(this.checked)", "chkZonas"),
  ].join("");
}

function fijarZonas(marcada) {
  S.zonas = marcada ? 1 : 0;
  renderGPU();
}

function cuerpoSaturacion() {
  if (S.bnActivo) {
    return [
      seccionHtml("Quillmere Blanco y Negro (Filtros Ópticos)"),
      filtrosBnHtml(false),
      deslizador("bnRojo", "Filtro Rojo (Cielos Dramáticos)", "porcentaje"),
      deslizador("bnNaranja", "Filtro Naranja (Piel Sedosa)", "porcentaje"),
      deslizador("bnVerde", "Filtro Verde (Follaje / Detalle)", "porcentaje"),
      deslizador("bnAzul", "Filtro Azul (Atmósfera / Niebla)", "porcentaje"),
      deslizador("bnContraste", "Contraste Micro-Tonal Quill", "centesimas"),
      seccionHtml("Virado de Cuarto Oscuro (Papel Baritado)"),
      viradosBnHtml(false),
      deslizador("bnViradoInt", "Intensidad de Virado", "porcentaje"),
    ].join("");
  }
  return [
    seccionHtml("Perceptual OKLCH"),
    deslizador("satOklch", "Saturación OKLCH", "porcentaje"),
    deslizador("vibrance", "Vibrance Inteligente", "centesimas"),
    seccionHtml("Ciencia de Piel (Retrato)"),
    deslizador("pielLuma", "Luminancia de Piel", "centesimas"),
    deslizador("pielProt", "Protección de Piel", "porcentaje"),
    seccionHtml("Mezclador 8 Bandas HSL"),
    ...BANDAS_HSL.map((t, i) => deslizador("hsl_" + i, t, "centesimas")),
    seccionHtml("Color Grading 3 Vías (Sombras / Luces)"),
    deslizador("gs_b", "Sombras Frías (Cian/Azul)", "centesimas"),
    deslizador("gh_r", "Altas Luces Cálidas (Oro)", "centesimas"),
    renderBloqueCapaMonocromo(),
  ].join("");
}

function cuerpoCurvas() {
  const canal = S.curvaCanal;
  const info = curvaInfoPt && typeof curvaInfoPt === "object" ? curvaInfoPt : {};
  return [
    filaHtml(...["rgb", "r", "g", "b"].map((c) => botonHtml(c.toUpperCase(), `elegirCanalCurva('${c}')`, { activo: canal === c }))),
    `<canvas id="curveCanvas" class="curva" width="260" height="200"></canvas>`,
    `<div class="fila-curva"><span id="curvaCoords">Ent: ${escaparHtml(info.ent)} · Sal: ${escaparHtml(info.sal)}</span>` +
      `<span class="nota">Clic: +punto · 2×clic: quitar</span></div>`,
    botonHtml(IC.mira + " Selector en Imagen (clic y arrastrar ↑/↓)", "toggleSelectorCurva()", { activo: modoSelectorCurva, clase: "ancho" }),
    deslizador("curvaSat", "Perfec. Sat. (OKLCH / Rec.709)", "porcentaje"),
    seccionHtml("Curva Preestablecida"),
    listaHtml(PRESETS_CURVA, "", "if (this.value) presetCurva(this.value)", { id: "selPresetCurva" }),
    filaHtml(botonHtml("Reiniciar canal", "reiniciarCanalCurva()"), botonHtml("Todas", "reiniciarTodasCurvas()")),
  ].join("");
}

function elegirCanalCurva(c) {
  S.curvaCanal = c;
  renderPanelDerecho();
}

function cuerpoMascara() {
  const modo = S.maskModo;
  return [
    seccionHtml("Pincel sobre la Fotografía"),
    filaHtml(botonHtml(IC.pincel + " Pintar Objeto", "fijarModoPincel('pintar')", { activo: modo === "pintar" }),
      botonHtml(IC.borrar + " Borrador", "fijarModoPincel('borrar')", { activo: modo === "borrar" })),
    deslizador("maskTam", "Tamaño del Pincel", "pixeles"),
    deslizador("maskDureza", "Dureza del Borde", "porcentaje"),
    deslizador("maskFlujo", "Flujo / Opacidad", "porcentaje"),
    casillaHtml("Mostrar Superposición Roja", S.maskMostrar !== false, "fijarCasillaS('maskMostrar', this.checked)", "chkMaskMostrar"),
    casillaHtml("Invertir Máscara (afectar fondo)", S.maskInvertir === true, "fijarCasillaS('maskInvertir', this.checked)", "chkMaskInvertir"),
    botonHtml(IC.limpiar + " Limpiar Máscara Pintada", "limpiarMascara()", { clase: "ancho" }),
    seccionHtml("Ajustes Locales del Objeto Pintado"),
    deslizador("maskEv", "Exposición Local (EV)", "ev"),
    deslizador("maskSat", "Saturación OKLCH Local", "porcentaje"),
    deslizador("maskTemp", "Temperatura Local", "centesimas"),
    deslizador("maskContraste", "Contraste Local", "centesimas"),
    deslizador("maskTextura", "Textura Local (Piel / Poros)", "centesimas"),
    deslizador("maskClaridad", "Claridad Local (Ojos / Micro)", "centesimas"),
    deslizador("maskNitidez", "Nitidez Local (Detalle)", "porcentaje"),
    seccionHtml("Pintar / Teñir Color sobre Objeto"),
    deslizador("maskTinteInt", "Intensidad de Color", "porcentaje"),
    `<div class="fila-color">${colorHtml("maskTinteColor", "#d4af37", "fijarColorS('maskTinteColor', this.value)")}` +
      muestrasHtml("maskTinteColor", MUESTRAS_TINTE, "elegirColorS") + `</div>`,
  ].join("");
}

function fijarModoPincel(modo) {
  S.maskModo = modo === "borrar" ? "borrar" : "pintar";
  renderPanelDerecho();
}

Object.assign(CUERPOS_PANEL, {
  quillmere: { html: cuerpoQuillmere, iniciar: () => { inicializarMapaColorMonocromo(); inicializarRuedaMonocromo(); } },
  exposicion: { html: cuerpoExposicion },
  saturacion: { html: cuerpoSaturacion, iniciar: () => { if (!S.bnActivo) inicializarRuedaMonocromo(); } },
  curvas: { html: cuerpoCurvas, iniciar: () => iniciarEditorCurvas() },
  mascara: { html: cuerpoMascara },
});
