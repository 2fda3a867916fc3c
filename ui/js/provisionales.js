/* Stand-ins for page functions whose real pieces are not in the document yet. Each one is
 * installed only when no page-level function of that name exists (declarations of the whole
 * script are hoisted, so a real piece anywhere in the bundle wins), and each one is removable:
 * delete its entry once its owner's piece lands.
 *
 *   Archive view:                 construirPanelArchivista, corvaneAbierta, archivistaState
 */

function provisional(nombre, f) {
  if (typeof window[nombre] === "undefined") window[nombre] = f;
}


// ---- archive view
provisional("construirPanelArchivista", function () {});
provisional("corvaneAbierta", function () { return false; });
provisional("archivistaState", { resumen: null, agenda: null, rostrosActuales: [], filtroPersonaId: "" });
