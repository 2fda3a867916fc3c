/* Stand-ins for page functions whose real pieces are not in the document yet. Each one is
 * installed only when no page-level function of that name exists (declarations of the whole
 * script are hoisted, so a real piece anywhere in the bundle wins), and each one is removable:
 * delete its entry once its owner's piece lands.
 *
 */

function provisional(nombre, f) {
  if (typeof window[nombre] === "undefined") window[nombre] = f;
}


