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

// Sets an element's text, when the element is in the page.
function ponerTexto(id, texto) {
  const el = document.getElementById(id);
  if (el) el.textContent = texto;
}

// The system clipboard inside the click; the older copy command when that is refused.
async function copiarTexto(texto) {
  try {
    if (navigator.clipboard && navigator.clipboard.writeText) {
      await navigator.clipboard.writeText(texto);
      return true;
    }
  } catch (e) { /* fall back below */ }
  const t = document.createElement("textarea");
  t.value = texto;
  t.style.cssText = "position:fixed;left:-9999px;top:0";
  document.body.append(t);
  t.select();
  let ok = false;
  try { ok = document.execCommand("copy"); } catch (e) { ok = false; }
  t.remove();
  return ok;
}
