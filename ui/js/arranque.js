/* Page start-up: the last statement of the document's script. Three guarded steps; a failed
 * step never stops the next, so the handshake completes even without WebGL2. */

function arrancarCuartoOscuro() {
  try {
    aplicarFoldTop();
    renderPanelDerecho();
  } catch (e) {
    toast("Error Panel: " + (e && e.message ? e.message : String(e)));
  }
  try {
    initWebGL();
  } catch (e) {
    toast("Error GPU: " + (e && e.message ? e.message : String(e)));
  }
  try {
    enviarDruvo("listo");
  } catch (e) {
    toast("Error IPC: " + (e && e.message ? e.message : String(e)));
  }
}

arrancarCuartoOscuro();
