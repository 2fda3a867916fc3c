/* The dialog shell: a backdrop shown by its class `open`. */

function abrirModal(id) {
  const el = document.getElementById(id);
  if (!el) return;
  el.classList.add("open");
  if (id === "modalExportar") actualizarCalculoExport();
}

function cerrarModal(id) {
  const el = document.getElementById(id);
  if (el) el.classList.remove("open");
}

// A form field's value, or `respaldo` when the field is not in the page.
function valorCampo(id, respaldo = "") {
  const el = document.getElementById(id);
  return el ? el.value : respaldo;
}
