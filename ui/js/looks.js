/* One-click looks on the page: "Auto", the "QUILL B&N" switch, the atelier's curations, the
 * mix filters and the "Perfil" list. Each writes S from the tables of js/puro/looks.js, redraws
 * the view and the panel and records one undo step. */

// The photo's brightness: the load-time median, else the quick histogram of the view.
function analizarLumaMediaFoto() {
  const p = typeof cachePercentilesNorm !== "undefined" ? cachePercentilesNorm : null;
  if (p && esFinito(p.med)) return p.med;
  return lumaMediaFoto(null, calcularHistogramaRapido());
}

function marcarBotonBN() {
  const b = document.getElementById("btnQuillBN");
  if (b) b.classList.toggle("active", S.bnActivo === true);
}

function redibujarLook(etiqueta) {
  renderGPU();
  renderPanelDerecho();
  registrarHistorial(etiqueta);
}

function aplicarAutoAdaptable() {
  const a = ajustesAuto(analizarLumaMediaFoto());
  Object.assign(S, a);
  redibujarLook();
  toast("Auto Adaptable aplicado (EV " + textoEvConSigno(a.ev) + ")");
}

function toggleQuillBN() {
  S.bnActivo = S.bnActivo !== true;
  marcarBotonBN();
  const sel = document.getElementById("selPerfil");
  if (sel) sel.value = S.bnActivo ? "qm_bn_adaptable" : "qm_color";
  if (S.bnActivo) activarDisciplina("saturacion");
  else renderPanelDerecho();
  renderGPU();
  registrarHistorial();
  toast(S.bnActivo ? "Quillmere Blanco y Negro activado" : "Modo Color OKLCH restaurado");
}

function aplicarCuraduriaQuillmere(id) {
  aplicarCuraduria(S, id);
  marcarBotonBN();
  redibujarLook("Curaduría " + id);
  toast("Curaduría Quillmere aplicada: " + String(id).toUpperCase());
}

function presetFiltroBN(nombre) {
  aplicarFiltroBN(S, nombre);
  redibujarLook();
}

function aplicarPerfilAdaptable(id) {
  aplicarPerfil(S, id, analizarLumaMediaFoto());
  if (esPerfilBN(id) && Object.prototype.hasOwnProperty.call(PERFILES, id)) activarDisciplina("saturacion");
  marcarBotonBN();
  redibujarLook();
  const sel = document.getElementById("selPerfil");
  const op = sel && sel.selectedIndex >= 0 ? sel.options[sel.selectedIndex] : null;
  toast("Perfil aplicado: " + (op && op.value === id ? op.textContent : id));
}
