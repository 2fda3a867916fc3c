/* How the user looks at the developed picture: zoom and pan of the artboard (wheel, loupe, hand
 * tool with the space bar), the before/after curtain (hit test, drag, animation) and the view
 * switches. None of this changes the develop state S. */

let mouseRulerPos = null;

function aplicarTransformacionVista() {
  const box = document.getElementById("artboardBox");
  if (box) box.style.transform = `translate(${panX}px, ${panY}px) scale(${zoomNivel})`;
  const b = document.getElementById("railBtnLupa");
  if (b) b.classList.toggle("active", !!modoLupa);
  actualizarCursorLienzo();
  if (S.reglasActivas) setTimeout(dibujarReglas, 10);
}

function cursorDeHerramienta() {
  if (espacioPresionado) return panDrag ? "grabbing" : "grab";
  if (modoLupa) return "zoom-in";
  if (modoSelectorCurva || modoCuentagotas) return "crosshair";
  return "default";
}

function actualizarCursorLienzo() {
  const c = cursorDeHerramienta();
  for (const id of ["glCanvas", "overlayCanvas", "canvasWrap"]) {
    const el = document.getElementById(id);
    if (el) el.style.cursor = c;
  }
}

function resetearZoomPan() {
  zoomNivel = 1;
  panX = 0;
  panY = 0;
  aplicarTransformacionVista();
}

// Zooms by a factor, about the pointer when its client position is given.
function ajustarZoom(factor, clientX, clientY) {
  let c = null;
  const wrap = document.getElementById("canvasWrap");
  if (wrap && clientX !== undefined && clientY !== undefined) {
    const r = wrap.getBoundingClientRect();
    c = { x: clientX - (r.left + r.width / 2), y: clientY - (r.top + r.height / 2) };
  }
  const z = calcularZoom(zoomNivel, panX, panY, factor, c);
  zoomNivel = z.zoom;
  panX = z.panX;
  panY = z.panY;
  aplicarTransformacionVista();
}

function toggleModoLupa() {
  modoLupa = !modoLupa;
  if (modoLupa) {
    modoCuentagotas = false;
    modoSelectorCurva = false;
    toast("Lupa activa: Clic izquierdo aumenta · Clic derecho reduce · Espacio: Manito");
  }
  aplicarTransformacionVista();
}

function toggleFlag(k) {
  const antes = !!flags.antesDespues;
  Object.assign(flags, flagsTrasCambio(flags, k));
  if (k === "antesDespues" && flags.antesDespues && !antes) {
    splitState.pos = 0.18;
    animarCortinaHacia(0.5);
    toast("Arrastrá el círculo central para comparar · Doble clic: 50%");
  } else {
    renderGPU();
  }
  if (["accesos", "exposicion", "quillmere"].includes(disciplinaActual)) renderPanelDerecho();
}

function animarCortinaHacia(dest) {
  const destino = limitarCortina(dest);
  splitState.target = destino;
  if (splitState.animId) cancelAnimationFrame(splitState.animId);
  const paso = () => {
    const resto = destino - splitState.pos;
    if (Math.abs(resto) < 0.002) {
      splitState.pos = destino;
      splitState.animId = 0;
      renderGPU();
      return;
    }
    splitState.pos += resto * 0.22;
    renderGPU();
    splitState.animId = requestAnimationFrame(paso);
  };
  splitState.animId = requestAnimationFrame(paso);
}

function cursorEnCortina(e) {
  if (!flags.antesDespues || espacioPresionado || !glCanvas) return false;
  const r = glCanvas.getBoundingClientRect();
  const f = clienteAFraccion(r, e.clientX, e.clientY);
  return !!f && puntoEnCortina(splitState, f.x, f.y, r.width, r.height);
}

// A curtain drag: the pointer's fraction along the split axis, through the panel's setter.
function arrastrarCortina(e) {
  const r = glCanvas.getBoundingClientRect();
  const f = splitState.orient === "h" ? (e.clientY - r.top) / Math.max(1, r.height) : (e.clientX - r.left) / Math.max(1, r.width);
  moverCortina(limitarCortina(f));
}

function instalarVista() {
  const wrap = document.getElementById("canvasWrap"), box = document.getElementById("artboardBox");
  if (!wrap || !box || wrap.dataset.vista) return;
  wrap.dataset.vista = "1";
  wrap.addEventListener("wheel", (e) => {
    e.preventDefault();
    ajustarZoom(e.deltaY < 0 ? FACTOR_RUEDA : 1 / FACTOR_RUEDA, e.clientX, e.clientY);
  }, { passive: false });
  wrap.addEventListener("mousedown", (e) => {
    if (e.button !== 0) return;
    if (espacioPresionado) {
      panDrag = { x: e.clientX, y: e.clientY, panX, panY };
      aplicarTransformacionVista();
    } else if (modoLupa) {
      ajustarZoom(FACTOR_LUPA, e.clientX, e.clientY);
    }
  });
  wrap.addEventListener("contextmenu", (e) => {
    if (!modoLupa && zoomNivel <= 1) return;
    e.preventDefault();
    if (modoLupa && !espacioPresionado) ajustarZoom(1 / FACTOR_LUPA, e.clientX, e.clientY);
  });
  wrap.addEventListener("mousemove", (e) => {
    if (!S.reglasActivas) return;
    const r = wrap.getBoundingClientRect();
    mouseRulerPos = { x: e.clientX - r.left, y: e.clientY - r.top };
    dibujarReglas();
  });
  box.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !cursorEnCortina(e)) return;
    e.preventDefault();
    e.stopPropagation();
    if (splitState.animId) { cancelAnimationFrame(splitState.animId); splitState.animId = 0; }
    splitState.dragging = true;
    renderGPU();
  }, true);
  box.addEventListener("dblclick", (e) => {
    if (!cursorEnCortina(e)) return;
    e.preventDefault();
    e.stopPropagation();
    animarCortinaHacia(0.5);
  }, true);
  window.addEventListener("mousemove", (e) => {
    if (panDrag) {
      panX = panDrag.panX + (e.clientX - panDrag.x);
      panY = panDrag.panY + (e.clientY - panDrag.y);
      aplicarTransformacionVista();
    }
    if (splitState.dragging) { arrastrarCortina(e); return; }
    const sobre = flags.antesDespues && cursorEnCortina(e);
    if (sobre !== !!splitState.hover) {
      splitState.hover = sobre;
      box.style.cursor = sobre ? (splitState.orient === "h" ? "ns-resize" : "ew-resize") : "";
      renderGPU();
    }
  });
  window.addEventListener("mouseup", () => {
    if (panDrag) { panDrag = null; actualizarCursorLienzo(); }
    if (splitState.dragging) { splitState.dragging = false; renderGPU(); }
  });
}

if (typeof document !== "undefined") instalarVista();
