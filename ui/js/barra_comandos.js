/* The command bar (Ctrl+K): quick actions filtered as the user types, typed orders handed to
 * the assistant, and the status strip that reports what the last order did. */

const RETARDO_FOCO_BARRA_MS = 20;
let cmdIdxSel = 0;

function abrirBarraUniversal() {
  cargarCamposConfigIA();
  actualizarBadgeIA();
  document.getElementById("cmdPaletteModal").classList.add("open");
  const inp = document.getElementById("cmdPaletteInput");
  inp.value = "";
  cmdIdxSel = 0;
  renderCmdPaletteLista();
  setTimeout(() => inp.focus(), RETARDO_FOCO_BARRA_MS);
}

function cerrarBarraUniversal() {
  const m = document.getElementById("cmdPaletteModal");
  if (m) m.classList.remove("open");
}

function itemBarra(texto, kbd, sel, alClic, negrita) {
  const it = document.createElement("div");
  it.className = "cmd-item" + (sel ? " sel" : "");
  const t = document.createElement("span");
  if (negrita) {
    const b = document.createElement("span");
    b.className = "cmd-ia";
    b.textContent = negrita;
    t.append(b, " ");
  }
  t.append(texto);
  const k = document.createElement("span");
  k.className = "cmd-kbd";
  k.textContent = kbd;
  it.append(t, k);
  it.addEventListener("click", alClic);
  return it;
}

function renderCmdPaletteLista() {
  const inp = document.getElementById("cmdPaletteInput");
  const lista = document.getElementById("cmdPaletteList");
  const items = entradasBarra(inp.value, cmdIdxSel).map((e) => (e.tipo === "ia"
    ? itemBarra("“" + e.q + "”", "Enter", true, () => ejecutarOrdenIA(inp.value), TXA.entradaIa)
    : itemBarra(e.titulo, e.kbd, e.sel, () => { cerrarBarraUniversal(); ejecutarAccionRapida(e.i); })));
  lista.replaceChildren(...items);
}

function ejecutarAccionRapida(i) {
  const a = CMD_RAPIDOS[i];
  if (a && typeof window[a.fn] === "function") window[a.fn](...a.args);
}

function onCmdPaletteKey(ev) {
  const inp = ev.currentTarget || document.getElementById("cmdPaletteInput");
  if (ev.key === "Escape") {
    ev.preventDefault();
    cerrarBarraUniversal();
  } else if (ev.key === "Enter") {
    ev.preventDefault();
    const txt = inp.value.trim();
    if (txt) ejecutarOrdenIA(txt);
    else { cerrarBarraUniversal(); ejecutarAccionRapida(cmdIdxSel); }
  } else if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
    ev.preventDefault();
    cmdIdxSel = moverSeleccionBarra(cmdIdxSel, ev.key === "ArrowDown" ? 1 : -1);
    renderCmdPaletteLista();
  }
}

// Progress and outcome of the assistant, the SVG mode and the tagging.
function mostrarEstadoBarra(texto) {
  const msg = document.getElementById("cmdTrustMsg");
  const barra = document.getElementById("cmdTrustBar");
  if (!msg || !barra) return;
  msg.textContent = texto;
  barra.classList.add("open");
}

function deshacerDesdeBarra() {
  deshacerPaso();
  cerrarBarraUniversal();
}
