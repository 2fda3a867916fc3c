/* The report pieces: the truth-audit box of the telemetry panel, the shutter-life sheet with its
 * copied report and printed certificate, and the vector mask projected onto a layer. Texts from
 * files and replies go in as text nodes. */

// ---- truth audit

const AUDITORIA_EN_CURSO = "Ejecutando invariantes deterministas...";

function nodo(tag, texto, estilo) { return crearNodo(tag, { texto, estilo }); }

function bloqueAuditoria(inf) {
  const ok = inf.todo_ok === true;
  const caja = nodo("div", undefined, `border:1px solid ${ok ? "rgba(82,196,124,0.4)" : "rgba(224,82,82,0.5)"};border-radius:6px;padding:8px`);
  const cab = nodo("div", undefined, "display:flex;justify-content:space-between;gap:8px");
  cab.append(nodo("b", ok ? "✓ VERDAD VERIFICADA (0 ALUCINACIONES)" : "✕ FALLA DETECTADA", `color:${ok ? "#52c47c" : "#e05252"}`));
  const fps = esFinito(inf.fps_reales) ? inf.fps_reales.toFixed(1) : "—";
  cab.append(nodo("span", fps + " FPS · " + String(inf.arritmias_fps ?? "—") + " arritmias"));
  caja.append(cab);
  for (const c of Array.isArray(inf.checks) ? inf.checks : []) {
    if (!c || typeof c !== "object") continue;
    const fila = nodo("div", undefined, "margin-top:6px");
    fila.append(nodo("div", (c.ok === true ? "✓" : "✕") + " " + String(c.nombre ?? ""), `color:${c.ok === true ? "#d8d8e0" : "#e05252"}`));
    fila.append(nodo("div", String(c.medido ?? ""), "font-size:10px;color:var(--muted)"));
    caja.append(fila);
  }
  return caja;
}

async function ejecutarAuditoriaVeedor() {
  const box = document.getElementById("veedorAuditBox");
  if (!box) return;
  box.textContent = AUDITORIA_EN_CURSO;
  let r;
  try {
    r = await apiArchivista({ cmd: "auditar_verdad" });
  } catch (e) {
    return;  // the native side did not answer: the box keeps its running text
  }
  if (!r || r.ok !== true || !r.informe || typeof r.informe !== "object") {
    box.textContent = r && typeof r.msg === "string" && r.msg ? r.msg : "Error ejecutando auditoría";
    return;
  }
  box.replaceChildren(bloqueAuditoria(r.informe));
}

// ---- shutter sheet

function campoVidaRef() { return document.getElementById("obtVidaRef"); }

function fichaActual() {
  const ex = fotoActual.exif || {};
  const campo = campoVidaRef();
  return fichaObturador(ex, referenciaObturador(campo ? campo.value : "", ex));
}

function abrirFormObturador() {
  const ex = fotoActual.exif;
  if (!ex || !cifrasObturador(ex).tiene) {
    toast("Esta fotografía no incluye contador de obturador en sus metadatos");
    return;
  }
  ponerTexto("obtCamara", ex.camara || "Cámara verificada");
  ponerTexto("obtArchivo", fotoActual.nombre + " · " + (ex.fecha || "Sin fecha EXIF"));
  const d = document.getElementById("obtDisparos");
  if (d) d.value = cifrasObturador(ex).nTexto;
  const campo = campoVidaRef();
  if (campo) campo.value = String(cifrasObturador(ex).vida);
  recalcularFormObturador();
  abrirModal("modalObturador");
}

function recalcularFormObturador() {
  const f = fichaActual();
  ponerTexto("obtPctUsado", "Desgaste utilizado: " + f.usado + "%");
  ponerTexto("obtPctRestante", "Vida útil restante: " + f.restante + "%");
  ponerTexto("obtRestantesTxt", f.restantesTxt);
  ponerTexto("obtEstadoBadge", f.estado);
  const barra = document.getElementById("obtBarraUso");
  if (barra) barra.style.width = f.usado + "%";
  return f;
}

async function copiarInformeObturador() {
  const ex = fotoActual.exif || {};
  const texto = informeObturadorTexto(ex.camara, fotoActual.nombre, fichaActual());
  if (await copiarTexto(texto)) toast("Informe de obturador copiado al portapapeles");
}

function filaCertificado(tabla, etiqueta, valor) {
  const tr = document.createElement("tr");
  tr.append(nodo("td", etiqueta, "padding:6px 10px;border:1px solid #ccc;font-weight:bold;width:32%"),
    nodo("td", valor, "padding:6px 10px;border:1px solid #ccc"));
  tabla.append(tr);
}

function imprimirCertificadoObturador() {
  const ex = fotoActual.exif || {};
  const f = fichaActual();
  const ahora = Date.now();
  const chk = document.getElementById("obtRecambioChk");
  const notaEl = document.getElementById("obtRecambioNota");
  const nota = notaEl ? String(notaEl.value).trim() : "";
  const root = document.getElementById("certPrintRoot");
  if (!root) return;
  const cuerpo = nodo("div", undefined, "font-family:Georgia,serif;max-width:760px;margin:0 auto");
  cuerpo.append(nodo("div", "QUILLMERE STUDIO · CUARTO OSCURO DIGITAL", "letter-spacing:3px;font-size:11px;color:#555"));
  cuerpo.append(nodo("h1", "CERTIFICADO INFORMATIVO DE LECTURA DE OBTURADOR", "font-size:20px;margin:8px 0"));
  const ids = nodo("div", undefined, "font-size:12px;margin-bottom:12px");
  ids.append(nodo("b", "Código: "), codigoCertificado(f.disparos, ahora), "  ·  ", nodo("b", "Emisión: "),
    new Date(ahora).toLocaleString("es-AR"));
  cuerpo.append(ids);
  const central = nodo("div", undefined, "border:2px solid #222;padding:14px;text-align:center;margin:12px 0");
  central.append(nodo("div", "Conteo de Disparos Detectado en Archivo", "font-size:12px"),
    nodo("div", f.nTexto, "font-size:34px;font-weight:bold;margin:6px 0"),
    nodo("div", f.usado + "% utilizado · " + f.restante + "% de vida útil estimada restante (" + f.disponiblesTexto + " disparos disp. aprox.)", "font-size:12px"));
  cuerpo.append(central);
  const tabla = nodo("table", undefined, "border-collapse:collapse;width:100%;font-size:12px");
  filaCertificado(tabla, "Modelo de Cámara", ex.camara || "No especificado en EXIF");
  filaCertificado(tabla, "Archivo Analizado", fotoActual.nombre + " (" + fotoActual.formato + " · " + fotoActual.ancho + "×" + fotoActual.alto + " px)");
  filaCertificado(tabla, "Fecha de Captura (EXIF)", ex.fecha || "No registrada");
  filaCertificado(tabla, "Vida Útil de Referencia", f.vidaTexto + " ciclos estimados");
  filaCertificado(tabla, "Estado / Recambio de Obturador", chk && chk.checked
    ? "Con recambio de obturador declarado" + (nota ? " (" + nota + ")" : "")
    : "Sin recambio declarado (lectura directa del contador interno)");
  filaCertificado(tabla, "Método de Detección", "Lectura binaria directa 100% offline sobre cabecera TIFF/EXIF y MakerNote (Tag 0x00A7 / contador interno del fabricante) sin carga a servidores externos.");
  cuerpo.append(tabla);
  const aviso = nodo("div", undefined, "margin-top:16px;font-size:10px;color:#444;line-height:1.5");
  aviso.append(nodo("b", "DESCARGO DE RESPONSABILIDAD Y ALCANCE INFORMATIVO: "),
    "Quillmere Studio emite este documento con carácter meramente informativo, a partir de los metadatos hallados en la fotografía analizada. " +
    "No certifica la autenticidad física del equipo ni garantiza exactitud frente a archivos alterados o reinicios del contador por terceros, " +
    "y no asume responsabilidad técnica, mecánica, legal ni comercial alguna derivada de compraventas.");
  cuerpo.append(aviso);
  root.replaceChildren(cuerpo);
  window.print();
}

// ---- vector mask

const SVG_MASCARA_DEFECTO = '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">' +
  '<g id="v"><circle cx="128" cy="128" r="92" fill="#ffffff"/></g></svg>';

// Projects the last code-first drawing (or a centred circle) onto the shared painted mask and
// adds a brush sub-mask to the layer. The layer and the sub-mask limit are checked before the
// mask is touched; the drawing goes through a scratch canvas, so a drawing that taints a canvas
// never reaches the mask.
function capaAnadirMascaraSvg(idCapa) {
  if (!capasDe(S).some((c) => c.id === idCapa)) return;
  if (contarSubmascaras(S) >= MAX_SUBMASCARAS) { toast("Máximo 16 máscaras combinadas en total"); return; }
  const ultimo = typeof ultimoSvgCodeFirst === "string" ? ultimoSvgCodeFirst : "";
  const svg = ultimo || SVG_MASCARA_DEFECTO;
  const img = new Image();
  img.onload = () => {
    const W = maskCanvas.width, H = maskCanvas.height;
    const borrador = document.createElement("canvas");
    borrador.width = W;
    borrador.height = H;
    const lado = 0.86 * Math.min(W, H);
    let datos;
    try {
      const bctx = borrador.getContext("2d");
      bctx.drawImage(img, (W - lado) / 2, (H - lado) / 2, lado, lado);
      datos = bctx.getImageData(0, 0, W, H);
    } catch (e) {
      toast("No se pudo proyectar la máscara SVG: " + (e && e.message ? e.message : String(e)));
      return;
    }
    // S may have changed while the drawing loaded.
    const destino = capasDe(S).find((c) => c.id === idCapa);
    if (!destino || contarSubmascaras(S) >= MAX_SUBMASCARAS) return;
    maskCtx.clearRect(0, 0, W, H);
    maskCtx.putImageData(datos, 0, 0);
    maskTieneTrazos = true;
    destino.svgMaskXml = svg;
    capaAnadirSubMascara(idCapa, "pincel", 0);
    subirMascaraAGPU();
    renderGPU();
    toast("Máscara vectorial SVG proyectada sobre la capa");
  };
  img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}
